// The one walk of a path that the save engine, its resolve and the save
// lock make: each folder of the path is opened in turn, relative to the one
// before and without following a link, and a symbolic link met on the way
// is followed only where the caller's rule allows. The walk hands back the
// folder that holds the last name (opened once, held open) and that name,
// so that what is then done there is done relative to that folder: no swap
// of a folder on the way, between the walk and the act, can send it
// elsewhere. Not for use outside platform/.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace pathwalk {

// A folder a walk opened (O_PATH: only searching it is needed), held open
// while anything names it, with the path the walk reached it by: absolute,
// without ".", ".." or links, as the file system knows it then.
class Folder {
 public:
  Folder(int fd, std::string path);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  // Whether two folders are one (the same device and inode).
  bool Is(const Folder& other) const { return dev_ == other.dev_ && ino_ == other.ino_; }
  // A path that leads to this very folder, for the calls that take only a
  // path (through the process's open descriptor, where /proc is mounted;
  // else the folder's path).
  std::string FdPath() const;

 private:
  int fd_;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};
using FolderRef = std::shared_ptr<const Folder>;

bool SameFolder(const FolderRef& a, const FolderRef& b);

// A name in a folder a walk opened. Empty (no folder) where none was had.
struct Place {
  FolderRef folder;
  std::string name;
  explicit operator bool() const { return folder != nullptr; }
  int Dir() const { return folder->Fd(); }
  // The folder's path and the name; empty for an empty place.
  std::string Path() const;
  bool operator==(const Place& o) const { return SameFolder(folder, o.folder) && name == o.name; }
  bool operator!=(const Place& o) const { return !(*this == o); }
};

// Which symbolic links a walk follows.
enum class Links {
  Any,       // every link: reads, and the lookup of the folders a read locks
  ForWrite,  // only those the link rule allows (below)
};

// Why a link was not followed for a write.
enum class Refusal {
  None,
  OtherUsers,  // neither the user, root nor the owner of its folder made it
  NotSticky,   // it stands in a folder others may write, which lacks the sticky bit
};

// The link rule for a write: a link in folder (open) owned by linkOwner
// is followed only when the user, root or the folder's owner made it, and
// no one else can have moved it to its name: the folder is writable by no
// one but its owner (by its mode and its access list; a group that is the
// owner's private group, the owner's primary group named as the owner and
// with no other member, counts as the owner's), or carries the sticky bit
// (the kernel's rule for such folders).
Refusal MayFollowForWrite(uid_t linkOwner, const Folder& folder);

struct Walked {
  // The last name in the folder that holds it. A last name that is a link
  // the rule refused is that link itself; a walk that failed, or was
  // refused on a folder on the way, has no place.
  Place place;
  int err = 0;  // the errno of a walk that failed: a folder missing, not a folder, not searchable, too many links
  Refusal refusal = Refusal::None;
  std::string link;     // the link refused, by the path the walk reached it by
  bool lastLink = false;  // the link refused was the last name of the path as given
};

// Walks path (a relative one from the working folder) to its last name.
// followLast false leaves a link at the last name as it is (the name
// itself); a path that ends in a folder ("/", "x/..", "x/") is EISDIR.
// Links followed: at most 40.
Walked Walk(const std::string& path, Links links, bool followLast = true);
// The same from a place already walked to: where its name is a link, the
// walk goes on through it; else the place itself.
Walked Follow(const Place& place, Links links);
// A folder by its path, every part of it walked; null where it cannot be
// had (err then says why, and a refused link is in refused).
FolderRef OpenFolder(const std::string& path, Links links, int* err = nullptr, Walked* refused = nullptr);

// The file a path names through any links (what a read opens): its path as
// the walk reached it, or the path itself where the walk failed.
std::string LinkedFile(const std::string& path);

}  // namespace pathwalk
