// The files of a save as the save engine looks at them and acts on them:
// what stands at a name, and the renames, reads, writes, removals and
// flushes of files that must be the ones examined, each done relative to
// the folder a walk opened (pathwalk.h), never through a link. Not for use
// outside platform/.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pathwalk.h"

namespace saveengine {

using pathwalk::FolderRef;
using pathwalk::Place;

// A file as the file system knows it: its device, inode and birth time
// (zero where the file system keeps none). An inode number may be reused by
// a later file; the birth time tells them apart. A record keeps the inode
// and birth time only (dev 0): the device number changes when a stick is
// mounted again.
struct Ident {
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint64_t bsec = 0;
  uint64_t bnsec = 0;
  bool Known() const { return ino != 0; }
  // As a record keeps it.
  Ident Recorded() const { return Ident{0, ino, bsec, bnsec}; }
};

// The one test of "the same file" (trust rule 5): the same inode and birth
// time, and the same device where both know theirs. Where the file system
// keeps no stable inode numbers (inodesKept false) identity tells nothing
// and this is true: the content decides, which every caller then checks.
bool SameFile(const Ident& a, const Ident& b, bool inodesKept = true);

// What stands at a name, links not followed.
struct Look {
  bool exists = false;
  Ident id;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t nlink = 0;
  long long size = 0;
};

// 0 with look filled (look.exists false when nothing stands there), or the
// errno of a failure to look.
int LookAt(const Place& place, Look& look);
bool LookFd(int fd, Look& look);
// Whether the file system of a folder keeps a file's inode number for good.
// FAT and exFAT give inode numbers out afresh when a file is looked up
// again (after a remount, or once the kernel forgot it), so there a file
// is known by its content only. The fault hook's "inodes" (asked with the
// folder's path) stands for such a file system in tests.
bool KeepsInodes(const FolderRef& folder);
// The error number of an errno value of a failed call on path.
int Errno(int err, const std::string& path);

// Renames from over nothing: fails (EEXIST) where something stands at to.
int RenameNoReplace(const Place& from, const Place& to);
// Renames from over whatever stands at to (a name, never followed).
int Rename(const Place& from, const Place& to);
// Removes a name (a file or a link, never followed); 0 or the errno.
int Unlink(const Place& place);
// Opens a regular file (links not followed) that passes check; -1 with
// errno set otherwise (ESTALE for a file that fails it).
int OpenChecked(const Place& place, int flags, const std::function<bool(const Look&)>& check);
// The whole content of a regular file that passes check.
bool ReadChecked(const Place& place, const std::function<bool(const Look&)>& check, std::string& data);
// Rewrites an existing regular file in place (links not followed), the
// file passing check: data from its start, cut to its size, flushed.
int WriteInPlace(const Place& place, const std::string& data, const std::function<bool(const Look&)>& check);
// Deletes a side file, only when it is the one identified (as it stands now).
void RemoveIdentified(const Place& place, const Ident& id);

// Flushes each folder once, so that the renames and removals in it
// survive a crash; the fault hook is asked "sync" with each folder's path
// once its flush succeeded, and a non-zero answer stands for a flush that
// failed. A folder this user may not open for reading (one that may only
// be written and searched) cannot be flushed by anyone but root, and is
// passed over; a file system that keeps no flush of folders (EINVAL) too.
// 0, or the errno of the first that failed, failed then naming it.
int FlushFolders(const std::vector<FolderRef>& folders, FolderRef* failed = nullptr);

}  // namespace saveengine
