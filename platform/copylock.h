// The one-copy lock: what keeps a second copy of the program off a settings
// folder while one runs there, and what no other user can take.
//
// flock needs only read access, so a lock is worth something only where no
// one but this user can open its file. The copy takes, in this order and
// for its whole run:
// - a lock file in this user's runtime folder (UserRuntimeFolder), named
//   after the settings folder, made there and removed again at the end, so
//   that the check holds where the settings folder takes no file;
// - the lock file in the settings folder, made there with mode 0600 where
//   the folder may be written, and taken where it stands otherwise.
// Either is used only where it is this user's regular file that no one
// else may open. One that others may open (a file of mode 0644 an earlier
// version made, another user's file) is never taken, since someone else may
// hold it open: where the folder may be written a new private file takes
// its name. Every copy takes the two in the same order, so that of two
// copies starting at once one always sees the other. Where neither place
// can be had the copy starts unchecked rather than not at all.
#pragma once

#include <string>

class CopyLock {
 public:
  CopyLock() = default;
  ~CopyLock();
  CopyLock(const CopyLock&) = delete;
  CopyLock& operator=(const CopyLock&) = delete;

  enum Result {
    Taken,  // this copy holds what could be had
    Held,   // another copy of this user's holds it
  };
  // Takes the lock of the settings folder whose lock file is lockFile;
  // mayWrite says whether files may be made in that folder. A copy that
  // holds it already for the same file keeps it.
  Result Take(const std::string& lockFile, bool mayWrite);
  // Lets go of both; the runtime folder's file is removed.
  void Release();
  bool IsHeld() const { return taken_; }

 private:
  std::string lockFile_;
  bool taken_ = false;
  int runFolder_ = -1;  // the runtime folder, opened
  std::string runName_;
  int runFd_ = -1;   // the lock file there
  int fileFd_ = -1;  // the lock file of the settings folder
};

// A folder only this user can reach, for the files of a run: XDG_RUNTIME_DIR
// where it is this user's own folder (not a link) that no one else may
// open, else "brenvolta-UID" in the temporary folder (TMPDIR, or /tmp),
// made private there and used only where it is so. Empty when neither is.
std::string UserRuntimeFolder();
// The name, in that folder, of the lock of the settings folder that
// lockFile stands in.
std::string RuntimeLockName(const std::string& lockFile);
