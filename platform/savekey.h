// The user's save key: what lets the save engine (savefiles.cpp) tell a
// record of its own from anything else that stands beside a document. Key,
// Mac and ContentHash are for the save engine inside platform/; the start
// asks KeyAtStart whether there is a key to be had.
//
// The key is 32 random bytes in the file "Brenvolta.key" of the settings
// folder (WinFolderPath), mode 0600, made once: written whole beside its
// name and then given the name only where none stands yet, so that two
// copies starting at once end with the one key. It is used only where it
// is this user's regular file, readable by no one else, of 32 bytes, in a
// settings folder of this user's (or root's) that no one else may write:
// the folder's owner alone, by its mode and access list (a group that is
// the private group of the owner or of this user counts as theirs), or the
// sticky bit, which keeps others from moving the key. It is never shown,
// and never replaced.
#pragma once

#include <string>

namespace savekey {

constexpr char kKeyFileName[] = "Brenvolta.key";

// The key of the settings folder in use; with make, made there when there
// is none yet (unless SetSaveKeyMayBeMade turned that off). Empty where
// none can be had (see KeyFault). The start makes it (KeyAtStart); a save
// that writes a record makes it when it has gone since; an open only reads
// it, so that an open writes nothing in the settings folder.
std::string Key(bool make);

// Why there is no key to be had.
enum class KeyFault {
  None,          // the key is there and may be used
  NotMade,       // there is none, and none may be made (SetSaveKeyMayBeMade(false), or no make)
  CannotMake,    // there is none, and making it failed (err says why)
  OthersFile,    // what stands at its name belongs to another user
  OpenToOthers,  // this user's file, but others may read or write it
  NotAKey,       // not a regular file of 32 bytes (a link, a folder, a pipe, another length)
  SharedFolder,  // others may write in the settings folder, or it is another user's
};
struct KeyState {
  KeyFault fault = KeyFault::None;
  int err = 0;       // for CannotMake: the error number of the step that failed
  std::string path;  // the key's file
};
// The start's look at the key: with make, made when there is none yet,
// as a save would make it. Says why there is none to be had.
KeyState KeyAtStart(bool make);

// HMAC-SHA256 of bytes under key: 32 raw bytes.
std::string Mac(const std::string& key, const std::string& bytes);

// The BLAKE2b-256 hash of bytes (what tells one content from another, fast
// enough to hash every file a save writes), as 64 lower-case hex digits.
std::string ContentHash(const char* data, size_t size);
inline std::string ContentHash(const std::string& data) { return ContentHash(data.data(), data.size()); }

}  // namespace savekey
