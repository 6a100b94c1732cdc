/*
 * Replaces fsync so that, for a folder's descriptor, a set spy is told the folder's path (read
 * through /proc/self/fd, empty if that fails) and may fail the call with its answer as errno.
 * Every other fsync goes straight to the system, and the mutex keeps SetSpy from swapping the spy
 * mid-call.
 */
#include "tests/platform/flushspy.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <utility>

namespace {

std::mutex gMutex;
flushspy::Spy gSpy;

}  // namespace

namespace flushspy {

void SetSpy(Spy spy) {
  std::lock_guard<std::mutex> guard(gMutex);
  gSpy = std::move(spy);
}

}  // namespace flushspy

// The program's own fsync, found before the C library's.
extern "C" int fsync(int fd) {
  {
    std::lock_guard<std::mutex> guard(gMutex);
    struct stat st {};
    if (gSpy && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      char path[PATH_MAX];
      const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
      const int err = gSpy(n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string());
      if (err != 0) {
        errno = err;
        return -1;
      }
    }
  }
  // Goes to the kernel directly, since calling fsync by name would reach this function again.
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
