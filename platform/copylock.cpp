#include "platform/copylock.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files_internal.h"

namespace {

// Whether st is this user's and no one else may open it.
bool Private(const struct stat& st) {
  return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Opens path as a folder of this user's own that no one else may open (the
// last name not a link); -1 when it is not one.
int OpenPrivateFolder(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !Private(st)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string TempFolder() {
  const char* tmp = ::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

enum class Got { Taken, Held, None };

// A new private file takes name in the folder dir, in place of what stands
// there (which someone else may hold open).
bool ReplaceWithPrivate(int dir, const std::string& name) {
  unsigned char random[8];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
  std::string temp = "." + name + "~";
  for (const unsigned char c : random) temp += "0123456789abcdef"[c & 15];
  const int fd = ::openat(dir, temp.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    ::unlinkat(dir, temp.c_str(), 0);
    return false;
  }
  return true;
}

// Locks the file name in the open folder dir, made (0600) where it is
// missing and mayMake. Only this user's private regular file is locked;
// anything else at the name is replaced where mayMake, else passed over.
// The lock counts only while the name still stands for the file locked (a
// copy that ends removes the runtime folder's file while it holds it).
Got LockIn(int dir, const std::string& name, bool mayMake, int& out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct stat st {};
    int fd = -1;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !mayMake) return Got::None;
      fd = ::openat(dir, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return Got::None;
      }
    } else if (S_ISREG(st.st_mode)) {
      // Never a pipe or a device: those are not opened at all.
      fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;
    }
    const bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Private(st);
    if (!usable) {
      if (fd >= 0) ::close(fd);
      if (!mayMake || !ReplaceWithPrivate(dir, name)) return Got::None;
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool held = errno == EWOULDBLOCK;
      ::close(fd);
      return held ? Got::Held : Got::None;
    }
    struct stat now {};
    if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino) {
      out = fd;
      return Got::Taken;
    }
    ::close(fd);
  }
  return Got::None;
}

}  // namespace

std::string UserRuntimeFolder() {
  if (const char* run = ::getenv("XDG_RUNTIME_DIR")) {
    std::string folder = run;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const int fd = OpenPrivateFolder(folder);
    if (fd >= 0) {
      ::close(fd);
      return folder;
    }
  }
  const std::string folder = TempFolder() + "/brenvolta-" + std::to_string(::geteuid());
  ::mkdir(folder.c_str(), 0700);  // where it stands, it is looked at below
  const int fd = OpenPrivateFolder(folder);
  if (fd < 0) return std::string();
  ::close(fd);
  return folder;
}

std::string RuntimeLockName(const std::string& lockFile) {
  // The folder by its real path where it stands, so that every spelling of
  // one folder gives one name.
  std::string folder = fileimpl::FolderOf(lockFile);
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    folder = real;
    ::free(real);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fileimpl::Fnv1a(folder)));
  return std::string("Brenvolta-") + hex + ".lock";
}

CopyLock::~CopyLock() {
  Release();
}

CopyLock::Result CopyLock::Take(const std::string& lockFile, bool mayWrite) {
  if (taken_ && lockFile == lockFile_) return Taken;
  Release();
  if (!fileimpl::PathUsable(lockFile)) return Taken;

  const std::string run = UserRuntimeFolder();
  if (!run.empty()) runFolder_ = OpenPrivateFolder(run);
  if (runFolder_ >= 0) {
    runName_ = RuntimeLockName(lockFile);
    if (LockIn(runFolder_, runName_, true, runFd_) == Got::Held) {
      Release();
      return Held;
    }
  }

  const int folder = ::open(fileimpl::FolderOf(lockFile).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    const Got got = LockIn(folder, fileimpl::NameOf(lockFile), mayWrite, fileFd_);
    ::close(folder);
    if (got == Got::Held) {
      Release();
      return Held;
    }
  }
  lockFile_ = lockFile;
  taken_ = true;
  return Taken;
}

void CopyLock::Release() {
  if (runFd_ >= 0) {
    // Removed while still held, and only while the name is still this
    // file's: a copy that opened it meanwhile finds its name gone once it
    // has the lock, and makes a new one.
    struct stat mine {};
    struct stat now {};
    if (::fstat(runFd_, &mine) == 0 &&
        ::fstatat(runFolder_, runName_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == now.st_dev && mine.st_ino == now.st_ino)
      ::unlinkat(runFolder_, runName_.c_str(), 0);
    ::close(runFd_);
    runFd_ = -1;
  }
  if (runFolder_ >= 0) ::close(runFolder_);
  runFolder_ = -1;
  if (fileFd_ >= 0) ::close(fileFd_);
  fileFd_ = -1;
  runName_.clear();
  lockFile_.clear();
  taken_ = false;
}
