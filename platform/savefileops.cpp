// The files of a save as the engine looks at them and acts on them
// (savefileops.h).
#include "platform/savefileops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/pathwalk.h"

using namespace fileimpl;

namespace saveengine {

namespace {

// Fills look from statx with links not followed; the device number is rebuilt from its major and
// minor parts.
void FillLook(const struct statx& sx, Look& look) {
  look.exists = true;
  look.id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  look.id.ino = sx.stx_ino;
  // Where the file system reports no birth time, bsec and bnsec stay zero (callers reset look
  // first), so SameFile then rests on the inode and device alone.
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

}  // namespace

bool SameFile(const Ident& a, const Ident& b, bool inodesKept) {
  // Without stable inode numbers every pair counts as the same file, and the caller's content
  // check decides.
  if (!inodesKept) return true;
  // A zero device matches any device, so a recorded Ident (dev 0) matches the live file wherever
  // it is mounted now.
  return a.ino == b.ino && a.bsec == b.bsec && a.bnsec == b.bnsec && (a.dev == 0 || b.dev == 0 || a.dev == b.dev);
}

int LookAt(const Place& place, Look& look) {
  look = Look{};
  // A missing place or an unusable name gives ENOENT, while a name with nothing at it gives 0 with
  // look.exists false.
  if (!place || !PathUsable(place.name)) return ENOENT;
  struct statx sx {};
  if (::statx(place.Dir(), place.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kLookMask, &sx) != 0)
    return errno == ENOENT ? 0 : errno;
  FillLook(sx, look);
  return 0;
}

bool LookFd(int fd, Look& look) {
  look = Look{};
  struct statx sx {};
  // An empty path with AT_EMPTY_PATH looks at the descriptor itself, not at any name.
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kLookMask, &sx) != 0) return false;
  FillLook(sx, look);
  return true;
}

bool KeepsInodes(const FolderRef& folder) {
  constexpr long kMsdos = 0x4d44, kExfat = 0x2011BAB0;
  if (!folder) return true;
  if (AskHook("inodes", folder->Path()) != 0) return false;
  struct statfs fs {};
  // A folder whose file system cannot be asked counts as keeping inodes.
  if (::fstatfs(folder->Fd(), &fs) != 0) return true;
  return fs.f_type != kMsdos && fs.f_type != kExfat;
}

int Errno(int err, const std::string& path) { return FileErrorFromErrno(err, path); }

int RenameNoReplace(const Place& from, const Place& to) {
  if (::renameat2(from.Dir(), from.name.c_str(), to.Dir(), to.name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only errors meaning the flag is unsupported fall back; any other failure, EEXIST included, is
  // returned as it is.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the flag: a second name, then the first goes.
  if (::linkat(from.Dir(), from.name.c_str(), to.Dir(), to.name.c_str(), 0) == 0) {
    ::unlinkat(from.Dir(), from.name.c_str(), 0);
    return 0;
  }
  if (errno == EEXIST) return errno;
  struct stat st {};
  // Where the second name could not be made, and nothing stands at to, a plain rename moves the
  // file.
  if (::fstatat(to.Dir(), to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return Rename(from, to);
}

int Rename(const Place& from, const Place& to) {
  return ::renameat(from.Dir(), from.name.c_str(), to.Dir(), to.name.c_str()) == 0 ? 0 : errno;
}

int Unlink(const Place& place) { return ::unlinkat(place.Dir(), place.name.c_str(), 0) == 0 ? 0 : errno; }

int OpenChecked(const Place& place, int flags, const std::function<bool(const Look&)>& check) {
  if (!place) {
    errno = ENOENT;
    return -1;
  }
  // O_NOFOLLOW makes a link at the name fail to open, and O_NONBLOCK keeps a FIFO there from
  // blocking the open.
  const int fd = ::openat(place.Dir(), place.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  Look look;
  // The check runs on the opened descriptor, so it judges the very file that will be read or
  // written.
  if (!LookFd(fd, look) || !S_ISREG(look.mode) || (check && !check(look))) {
    ::close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

bool ReadChecked(const Place& place, const std::function<bool(const Look&)>& check, std::string& data) {
  const int fd = OpenChecked(place, O_RDONLY, check);
  if (fd < 0) return false;
  const bool ok = ReadAllFd(fd, data);
  ::close(fd);
  return ok;
}

int WriteInPlace(const Place& place, const std::string& data, const std::function<bool(const Look&)>& check) {
  const std::string path = place.Path();
  const int fd = OpenChecked(place, O_WRONLY, check);
  // A file that failed the check is an access error; any other failure is reported through errno.
  if (fd < 0) return errno == ESTALE ? kErrPathFileAccess : LastError(path);
  int err = 0;
  if (!WriteAll(fd, data.data(), data.size())) err = LastError(path);
  // Truncating after the write drops old bytes past the new end: an old 100-byte file given 60
  // bytes keeps bytes 0 to 59.
  if (err == 0 && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0) err = LastError(path);
  if (err == 0 && ::fsync(fd) != 0) err = LastError(path);
  // The descriptor is closed even after an earlier failure, and the first error found is the one
  // returned.
  if (::close(fd) != 0 && err == 0) err = LastError(path);
  return err;
}

void RemoveIdentified(const Place& place, const Ident& id) {
  if (!place) return;
  Look look;
  // Only the file that still matches id is unlinked; a failed look or an empty name removes
  // nothing.
  if (LookAt(place, look) == 0 && look.exists && SameFile(look.id, id)) Unlink(place);
}

int FlushFolders(const std::vector<FolderRef>& folders, FolderRef* failed) {
  std::vector<FolderRef> done;
  for (const FolderRef& f : folders) {
    // A folder reached twice is flushed once, and null entries are skipped.
    if (!f || std::any_of(done.begin(), done.end(), [&](const FolderRef& d) { return pathwalk::SameFolder(d, f); }))
      continue;
    done.push_back(f);
    // A readable descriptor is opened for the flush, because the walk's descriptor serves only for
    // searching.
    const int fd = ::openat(f->Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == EACCES) continue;  // may only be written and searched: no one of ours can flush it
      if (failed) *failed = f;
      // The first failure ends the loop, so the folders after it are not flushed.
      return Errno(errno, f->Path());
    }
    const int err = FlushOpenFolder(fd, f->Path());
    ::close(fd);
    if (err != 0) {
      if (failed) *failed = f;
      return err;
    }
  }
  return 0;
}

}  // namespace saveengine
