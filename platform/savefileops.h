// The files of a save as the save engine (savefiles.cpp, saveresolve.cpp)
// looks at them and acts on them: what stands at a path, and the renames,
// reads, writes and removals of files that must be the ones examined. Not
// for use outside platform/.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace saveengine {

// A file as the file system knows it: its device, inode and birth time
// (zero where the file system keeps none). An inode number may be reused by
// a later file; the birth time tells them apart. A record keeps the inode
// and birth time only: the device number changes when a stick is mounted
// again.
struct Ident {
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint64_t bsec = 0;
  uint64_t bnsec = 0;
  bool Known() const { return ino != 0; }
  bool SameInode(const Ident& o) const { return dev == o.dev && ino == o.ino; }
  bool operator==(const Ident& o) const { return SameInode(o) && bsec == o.bsec && bnsec == o.bnsec; }
  bool operator!=(const Ident& o) const { return !(*this == o); }
  // Whether a file found now is the one recorded (a record's identity has
  // no device).
  bool Recorded(const Ident& now) const { return ino == now.ino && bsec == now.bsec && bnsec == now.bnsec; }
};

// What stands at a path, links not followed.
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
int LookAt(const std::string& path, Look& look);
bool LookFd(int fd, Look& look);
// Whether the file system of a folder keeps a file's inode number for good
// (not FAT or exFAT); the fault hook's "inodes" stands for one that does not.
bool KeepsInodes(const std::string& folder);
// The error number of an errno value of a failed call on path.
int Errno(int err, const std::string& path);

// Renames from over nothing: fails (EEXIST) where something stands at to.
int RenameNoReplace(const std::string& from, const std::string& to);
// Opens a regular file (links not followed) that passes check; -1 with
// errno set otherwise (ESTALE for a file that fails it).
int OpenChecked(const std::string& path, int flags, const std::function<bool(const Look&)>& check);
// The whole content of a regular file that passes check.
bool ReadChecked(const std::string& path, const std::function<bool(const Look&)>& check, std::string& data);
// Rewrites an existing regular file in place (links not followed), the
// file passing check: data from its start, cut to its size, flushed.
int WriteInPlace(const std::string& path, const std::string& data, const std::function<bool(const Look&)>& check);
// Deletes a side file, only when it is the one identified (as it stands now).
void RemoveIdentified(const std::string& path, const Ident& id);
// Flushes each folder once (the fault hook is asked "sync" with each).
void SyncFolders(const std::set<std::string>& folders);

}  // namespace saveengine
