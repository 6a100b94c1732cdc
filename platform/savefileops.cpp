// The files of a save as the engine looks at them and acts on them
// (savefileops.h).
#include "platform/savefileops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/files_internal.h"

using namespace fileimpl;

namespace saveengine {

void FillLook(const struct statx& sx, Look& look) {
  look.exists = true;
  look.id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  look.id.ino = sx.stx_ino;
  if (sx.stx_mask & STATX_BTIME) {
    look.id.bsec = static_cast<uint64_t>(sx.stx_btime.tv_sec);
    look.id.bnsec = sx.stx_btime.tv_nsec;
  }
  look.mode = sx.stx_mode;
  look.uid = sx.stx_uid;
  look.gid = sx.stx_gid;
  look.nlink = sx.stx_nlink;
  look.size = static_cast<long long>(sx.stx_size);
}

constexpr unsigned kLookMask = STATX_BASIC_STATS | STATX_BTIME;

// 0 with look filled (look.exists false when nothing stands there), or the
// errno of a failure to look.
int LookAt(const std::string& path, Look& look) {
  look = Look{};
  if (!PathUsable(path)) return ENOENT;
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kLookMask, &sx) != 0)
    return errno == ENOENT ? 0 : errno;
  FillLook(sx, look);
  return 0;
}

bool LookFd(int fd, Look& look) {
  look = Look{};
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kLookMask, &sx) != 0) return false;
  FillLook(sx, look);
  return true;
}

// Whether the file system of a folder keeps a file's inode number for good.
// FAT and exFAT give inode numbers out afresh when a file is looked up
// again (after a remount, or once the kernel forgot it), so there a file
// is known by its content only. The fault hook's "inodes" stands for such
// a file system in tests.
bool KeepsInodes(const std::string& folder) {
  constexpr long kMsdos = 0x4d44, kExfat = 0x2011BAB0;
  if (AskHook("inodes", folder) != 0) return false;
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) return true;
  return fs.f_type != kMsdos && fs.f_type != kExfat;
}

int Errno(int err, const std::string& path) { return FileErrorFromErrno(err, path); }

// Renames from over nothing: fails (EEXIST) where something stands at to.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the flag: a second name, then the first goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return errno;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Opens a regular file (links not followed) that passes check; -1 with
// errno set otherwise (ESTALE for a file that fails it).
int OpenChecked(const std::string& path, int flags, const std::function<bool(const Look&)>& check) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  Look look;
  if (!LookFd(fd, look) || !S_ISREG(look.mode) || (check && !check(look))) {
    ::close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

// The whole content of a regular file that passes check.
bool ReadChecked(const std::string& path, const std::function<bool(const Look&)>& check, std::string& data) {
  const int fd = OpenChecked(path, O_RDONLY, check);
  if (fd < 0) return false;
  const bool ok = ReadAllFd(fd, data);
  ::close(fd);
  return ok;
}

// Rewrites an existing regular file in place (links not followed), the
// file passing check: data from its start, cut to its size, flushed.
int WriteInPlace(const std::string& path, const std::string& data, const std::function<bool(const Look&)>& check) {
  const int fd = OpenChecked(path, O_WRONLY, check);
  if (fd < 0) return errno == ESTALE ? kErrPathFileAccess : LastError(path);
  int err = 0;
  if (!WriteAll(fd, data.data(), data.size())) err = LastError(path);
  if (err == 0 && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0) err = LastError(path);
  if (err == 0 && ::fsync(fd) != 0) err = LastError(path);
  if (::close(fd) != 0 && err == 0) err = LastError(path);
  return err;
}

// Deletes a side file, only when it is the one identified (as it stands now).
void RemoveIdentified(const std::string& path, const Ident& id) {
  if (path.empty()) return;
  Look look;
  if (LookAt(path, look) == 0 && look.exists && look.id == id) ::unlink(path.c_str());
}

// Flushes each folder once (the fault hook is asked "sync" with each).
void SyncFolders(const std::set<std::string>& folders) {
  for (const std::string& f : folders) {
    AskHook("sync", f);
    SyncFolder(f);
  }
}

}  // namespace saveengine
