// The record of a save: what a save writes before it changes its first
// file, and its parser. Not for use outside platform/.
#pragma once

#include <string>
#include <vector>

#include "platform/fileattrs.h"
#include "platform/savefileops.h"

namespace saveengine {

// Its bytes (files.h):
//   "Brenvolta save record 3\n"
//   per folder it names: "folder" SP kind SP path LF
//   per copy of the record: "copy" SP folder SP name SP identity LF
//   per file: op SP folder SP name SP folder SP file SP identity SP old
//     size SP old hash SP new size SP new hash SP temp folder SP temp SP
//     identity SP aside folder SP aside SP identity SP mode SP owner SP
//     group SP count (SP attribute name SP value)* LF
//   "mac" SP 64 hex digits LF
// kind is "doc" or "settings" (the settings folder, wherever it is); a
// folder's path is where it was at the save, a hint only; a folder is named
// by its place in that list ("-" for none); a name, path or value is its
// length in decimal, ":" and its bytes; an identity is the inode, birth
// seconds and birth nanoseconds in decimal; hashes are BLAKE2b-256 (64 hex
// digits); the mac is the HMAC-SHA256 of every byte before "mac" under the
// key. Each file is named twice: by the name the save was given (its
// folder and name), and the file that name led to (links followed).

constexpr size_t kRecordMax = 64 * 1024;
constexpr char kRecordHead[] = "Brenvolta save record 3\n";
constexpr size_t kMacLen = 4 + 64 + 1;  // "mac " + hex + "\n"
inline const std::string kNoHash(64, '0');

enum class RecordOp { Replace, Create, InPlace, Remove };
constexpr const char* kOpNames[] = {"replace", "new", "inplace", "remove"};

struct RecFolder {
  bool settings = false;
  std::string hint;  // the folder's path at the save
};

// A side file or a copy of the record: its folder (an index into the
// record's folders, -1 for none), its name, and the path that leads to it
// now once the record is placed (Placed).
struct Side {
  int folder = -1;
  std::string name;
  Ident id;
  std::string path;
};

struct RecordEntry {
  RecordOp op = RecordOp::Replace;
  int nameFolder = -1;       // the name the save was given
  std::string nameName;
  int folder = -1;           // the file it led to (for a removal, the name itself)
  std::string fileName;
  Ident old;                 // the file as it stood (replace, inplace, remove)
  long long oldSize = 0;     // its content (replace, inplace, and a regular file removed)
  std::string oldHash = kNoHash;
  long long size = 0;        // the new content (replace, new, inplace)
  std::string hash = kNoHash;
  Side temp;                 // the new content (replace, new, inplace)
  Side aside;                // the old file kept aside (replace: a second name or a copy; inplace: a copy;
                             // remove: the file itself)
  fileattrs::Attrs attrs;            // what the new file is given (replace, new)
  // Once placed:
  std::string name;          // the name's path now
  std::string path;          // the file's path now
  bool stable = true;        // its folder keeps inode numbers
};

struct Record {
  std::vector<RecFolder> folders;
  std::vector<Side> copies;
  std::vector<RecordEntry> entries;
};

// A name within a folder: not empty, no "/" nor NUL, not "." or "..".
bool CleanName(const std::string& n);
// An absolute path without empty, "." or ".." parts.
bool CleanPath(const std::string& p);

std::string HexBytes(const std::string& raw);
// The bytes of a record, its mac under key included.
std::string RecordBytes(const Record& r, const std::string& key);
// Whether bytes start as a record starts (or are the start of that).
bool StartsAsRecord(const std::string& bytes);
// What a file that starts as a record holds.
enum class Parsed {
  CutShort,  // no whole mac line at its end: the record a killed save was writing
  NotOurs,   // whole, but not under the key, or not a record the engine writes
  Ok,
};

// Reads a record back. With a key, one whose mac is not the key's is not
// ours; without a key the mac is not checked: such a record can only be
// said to be there, never acted on.
Parsed ParseRecord(const std::string& bytes, const std::string& key, Record& r);

}  // namespace saveengine
