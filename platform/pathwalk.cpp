/*
 * Resolves a "/"-separated path one part at a time, keeping a stack of O_PATH folder handles so
 * that ".." returns to the folder a part was reached from. Each symbolic link it meets is either
 * refused, when the walk is for a write and MayFollowForWrite says no, or read, with its target's
 * parts put in front of those still to walk; an absolute target restarts from the root. A walk
 * ends in a Place: the open folder holding the last part and that part's name, which may be
 * missing so that a file can be made there, or, when a folder is wanted, that folder with an empty
 * name. Walk, Follow, OpenFolder and LinkedFile each feed Start's result, or a given place, into
 * Run, which reports errno values and refusals in a Walked.
 */
#include "platform/pathwalk.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/files_internal.h"

namespace pathwalk {

namespace {

// Counts both the links read and the parts looked at again after a swap; a part looked at again
// past the limit fails with its open's own error, not ELOOP.
constexpr int kMaxLinks = 40;
constexpr char kAccessAcl[] = "system.posix_acl_access";

FolderRef Root() {
  const int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? nullptr : std::make_shared<Folder>(fd, "/");
}

// The parts of a path, without empty ones.
std::deque<std::string> Parts(const std::string& path) {
  std::deque<std::string> parts;
  size_t at = 0;
  // Repeated and trailing slashes give no part: "/a//b/" splits into a and b, and "/" into none.
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

bool ReadLinkAt(int dir, const std::string& name, std::string& target) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlinkat(dir, name.c_str(), buf, sizeof buf);
  // A result that fills the buffer may be cut short, and an empty target leaves nothing to walk;
  // both fail with ENAMETOOLONG, so a caller may read target[0].
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) {
    if (n >= 0) errno = ENAMETOOLONG;
    return false;
  }
  target.assign(buf, static_cast<size_t>(n));
  return true;
}

// Whether group gid is user uid's own private group: the user's primary
// group, named as the user, with no other member (listed in it, or having
// it as primary group).
bool PrivateGroup(uid_t uid, gid_t gid) {
  // The setpwent/getpwent_r enumeration is one stream per process, so calls are serialized; an
  // entry too big for 16384 bytes fails its lookup and the group counts as not private.
  static std::mutex mutex;
  std::lock_guard<std::mutex> guard(mutex);
  std::vector<char> buf(16384);
  struct passwd pw {}, *pwp = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &pwp) != 0 || !pwp || pw.pw_gid != gid) return false;
  const std::string user = pw.pw_name;
  std::vector<char> gbuf(16384);
  struct group gr {}, *grp = nullptr;
  if (::getgrgid_r(gid, &gr, gbuf.data(), gbuf.size(), &grp) != 0 || !grp || user != gr.gr_name) return false;
  // Any listed member other than the user makes the group shared.
  for (char** m = gr.gr_mem; m && *m; ++m)
    if (user != *m) return false;
  bool alone = true;
  ::setpwent();
  struct passwd other {}, *op = nullptr;
  std::vector<char> obuf(16384);
  // An account with gid as its primary group shares it even when it is not listed as a member.
  while (::getpwent_r(&other, obuf.data(), obuf.size(), &op) == 0 && op) {
    if (other.pw_gid == gid && other.pw_uid != uid) {
      alone = false;
      break;
    }
  }
  ::endpwent();
  return alone;
}

// The access list of a folder, read through a path to the very folder.
bool ReadAccessAcl(const Folder& folder, std::string& acl) {
  char buf[4096];
  // Where /proc is mounted this reaches the folder the walk opened, not whatever stands at its
  // path now; a list over 4096 bytes fails to read, and the mode decides instead.
  const ssize_t n = ::getxattr(folder.FdPath().c_str(), kAccessAcl, buf, sizeof buf);
  if (n <= 0) return false;
  acl.assign(buf, static_cast<size_t>(n));
  return true;
}

// Whether anyone but the folder's owner may write in it, by its access list
// where it has one, else by its mode; the owner's private group counts as
// the owner's.
bool OthersMayWrite(const Folder& folder, const struct stat& st) {
  constexpr uint16_t kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20;
  constexpr uint16_t kWrite = 2;
  constexpr size_t kHeader = 4, kEntry = 8;
  std::string acl;
  // The list is a 4-byte header, then 8-byte entries, each a little-endian 16-bit tag, a 16-bit
  // permission and a 32-bit id; a size that fits no such layout falls back to the mode.
  if (ReadAccessAcl(folder, acl) && acl.size() >= kHeader && (acl.size() - kHeader) % kEntry == 0) {
    const auto u16 = [&](size_t at) {
      return static_cast<uint16_t>(static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1]) << 8);
    };
    const auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16; };
    uint16_t mask = 7;
    for (size_t at = kHeader; at < acl.size(); at += kEntry)
      if (u16(at) == kMask) mask = u16(at + 2);
    for (size_t at = kHeader; at < acl.size(); at += kEntry) {
      const uint16_t tag = u16(at), perm = u16(at + 2);
      const uint32_t id = u32(at + 4);
      if (tag == kOther && (perm & kWrite)) return true;
      // The mask limits every entry but the other entry: a named user with 7 under a mask of 5
      // gives 7 & 5 & 2 = 0, no write. The owner's own entry is never looked at.
      if (!(perm & mask & kWrite)) continue;
      if (tag == kUser && id != st.st_uid) return true;
      if (tag == kGroupObj && !PrivateGroup(st.st_uid, st.st_gid)) return true;
      if (tag == kGroup && !PrivateGroup(st.st_uid, id)) return true;
    }
    return false;
  }
  if (st.st_mode & S_IWOTH) return true;
  return (st.st_mode & S_IWGRP) && !PrivateGroup(st.st_uid, st.st_gid);
}

// The folder above the one at the end of the stack: the one it was opened
// from, or (for the folder a walk started in) its ".." opened anew.
bool Up(std::vector<FolderRef>& stack) {
  if (stack.size() > 1) {
    stack.pop_back();
    return true;
  }
  const FolderRef& here = stack.back();
  if (here->Path() == "/") return true;
  const int fd = ::openat(here->Fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // The fresh handle's path drops the last part: "/a/b" goes up to "/a".
  stack.back() = std::make_shared<Folder>(fd, fileimpl::FolderOf(here->Path()));
  return true;
}

// Walks parts from the folder at the end of stack.
Walked Run(std::vector<FolderRef> stack, std::deque<std::string> todo, Links links, bool followLast,
           bool wantFolder) {
  Walked w;
  int hops = 0;
  size_t spliced = 0;  // parts that came from link targets, still ahead
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    const bool fromLink = spliced > 0;
    if (spliced > 0) --spliced;
    // A folder walk has no last part, so every part, a final link included, must lead to a folder.
    const bool last = todo.empty() && !wantFolder;
    const FolderRef here = stack.back();
    // A final "." or ".." names no file, so it is EISDIR rather than a place.
    if (part == "." || part == "..") {
      if (part == ".." && !Up(stack)) return w.err = errno, w;
      if (last) return w.err = EISDIR, w;
      continue;
    }
    struct stat st {};
    if (::fstatat(here->Fd(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Only a missing final part becomes a place, one a file can be created at, with the error
      // left 0.
      if (errno == ENOENT && last) w.place = Place{here, part};
      else w.err = errno;
      return w;
    }
    if (S_ISLNK(st.st_mode) && (!last || followLast)) {
      if (links == Links::ForWrite) {
        const Refusal r = MayFollowForWrite(st.st_uid, *here);
        if (r != Refusal::None) {
          w.refusal = r;
          w.link = fileimpl::InFolder(here->Path(), part);
          // Set only when the refused link is the file's own name as given, not the end of a
          // link's target.
          w.lastLink = last && !fromLink;
          if (last) w.place = Place{here, part};
          return w;
        }
      }
      std::string target;
      if (++hops > kMaxLinks) return w.err = ELOOP, w;
      if (!ReadLinkAt(here->Fd(), part, target)) return w.err = errno, w;
      std::deque<std::string> more = Parts(target);
      // The folders walked so far are dropped, so a later ".." cannot climb back into them.
      if (target[0] == '/') {
        stack.clear();
        if (FolderRef root = Root()) stack.push_back(root);
        else return w.err = errno, w;
      }
      if (more.empty() && last) return w.err = EISDIR, w;
      spliced += more.size();
      todo.insert(todo.begin(), more.begin(), more.end());
      continue;
    }
    if (last) {
      w.place = Place{here, part};
      return w;
    }
    if (!S_ISDIR(st.st_mode)) return w.err = ENOTDIR, w;
    // O_NOFOLLOW and the fstat check below catch an entry replaced by a link or a non-folder since
    // fstatat looked at it.
    int fd = ::openat(here->Fd(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !S_ISDIR(opened.st_mode))) {
      ::close(fd);
      fd = -1;
      errno = ENOTDIR;
    }
    if (fd < 0) {
      // Swapped for something else since it was looked at: looked at again.
      if ((errno == ENOTDIR || errno == ELOOP || errno == ENOENT) && ++hops <= kMaxLinks) {
        todo.push_front(part);
        // A part put back that came from a link target must still count as one, or lastLink could
        // be wrong.
        if (fromLink) ++spliced;
        continue;
      }
      return w.err = errno, w;
    }
    stack.push_back(std::make_shared<Folder>(fd, fileimpl::InFolder(here->Path(), part)));
  }
  // Reached only when there were no parts at all, as for the path "/".
  if (!wantFolder) return w.err = EISDIR, w;
  w.place = Place{stack.back(), std::string()};
  return w;
}

// The folders a walk of path starts from, and its parts: from the root, a
// relative path's from the working folder's.
bool Start(const std::string& path, std::vector<FolderRef>& stack, std::deque<std::string>& parts, int& err) {
  if (!fileimpl::PathUsable(path)) return err = ENOENT, false;
  std::string full = path;
  // A relative path is joined to the working folder and walked from the root, so each folder of
  // the working folder's own path is checked as well.
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return err = errno, false;
    full = fileimpl::InFolder(cwd, path);
  }
  FolderRef root = Root();
  if (!root) return err = errno, false;
  stack = {root};
  parts = Parts(full);
  return true;
}

}  // namespace

Folder::Folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

std::string Folder::FdPath() const {
  // /proc is checked once per process; without it the recorded path is given, naming whatever
  // stands there when it is used.
  static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
  return procMounted ? "/proc/self/fd/" + std::to_string(fd_) : path_;
}

bool SameFolder(const FolderRef& a, const FolderRef& b) {
  if (!a || !b) return a == b;
  return a == b || a->Is(*b);
}

std::string Place::Path() const { return folder ? fileimpl::InFolder(folder->Path(), name) : std::string(); }

Refusal MayFollowForWrite(uid_t linkOwner, const Folder& folder) {
  struct stat st {};
  // A folder that cannot be looked at refuses the link.
  if (::fstat(folder.Fd(), &st) != 0) return Refusal::OtherUsers;
  const uid_t me = ::geteuid();
  // A link made by this user, by root or by the folder's owner may be followed. Example: such a
  // link in a sticky, world-writable folder passes; in a 0777 folder without the sticky bit it is
  // NotSticky.
  if (linkOwner != me && linkOwner != 0 && linkOwner != st.st_uid) return Refusal::OtherUsers;
  if (st.st_mode & S_ISVTX) return Refusal::None;
  return OthersMayWrite(folder, st) ? Refusal::NotSticky : Refusal::None;
}

Walked Walk(const std::string& path, Links links, bool followLast) {
  Walked w;
  std::vector<FolderRef> stack;
  std::deque<std::string> parts;
  if (!Start(path, stack, parts, w.err)) return w;
  // A trailing slash names a folder, never a file; Start's checks come first, so an unusable path
  // is still ENOENT.
  if (path.size() > 1 && path.back() == '/') return w.err = EISDIR, w;
  return Run(std::move(stack), std::move(parts), links, followLast, false);
}

Walked Follow(const Place& place, Links links) {
  if (!place) {
    Walked w;
    w.err = ENOENT;
    return w;
  }
  // Only the place's name is walked, its final link followed, starting from the place's folder; a
  // ".." above it opens a fresh handle.
  return Run({place.folder}, {place.name}, links, true, false);
}

FolderRef OpenFolder(const std::string& path, Links links, int* err, Walked* refused) {
  Walked w;
  std::vector<FolderRef> stack;
  std::deque<std::string> parts;
  if (Start(path, stack, parts, w.err)) w = Run(std::move(stack), std::move(parts), links, true, true);
  if (err) *err = w.err;
  if (refused) *refused = w;
  // A refusal yields no folder though the error is 0; refused tells which link stopped it.
  return w.err == 0 && w.refusal == Refusal::None ? w.place.folder : nullptr;
}

std::string LinkedFile(const std::string& path) {
  const Walked w = Walk(path, Links::Any);
  // A failed walk gives the path back unchanged; a missing final file still has a place, the path
  // where it would stand.
  return w.place ? w.place.Path() : path;
}

}  // namespace pathwalk
