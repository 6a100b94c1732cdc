// The record of a save: what a save writes before it changes its first
// file, and its parser. Not for use outside platform/.
#pragma once

#include <string>
#include <vector>

#include "platform/fileattrs.h"
#include "platform/savefileops.h"

namespace saveengine {

// The record of a save (trust rules 1-4). A save of more than one file, or
// one that writes a file in place, writes it whole and flushed before it
// changes its first file: a copy at the home of each file (savehomes.h),
// each listing the whole save. Its bytes, line by line:
//   line 1. "Brenvolta save record 3" LF
//   line 2. per folder it names: "folder" SP kind SP path LF
//   line 3. per copy of the record: "copy" SP side LF
//   line 4. per file: op SP folder SP name SP folder SP file SP identity SP
//           old size SP old hash SP new size SP new hash SP side SP side SP
//           mode SP owner SP group SP count (SP attribute name SP value)* LF
//   line 5. "mac" SP 64 hex digits LF
// where:
//   a. kind is "doc", or "settings" for the settings folder wherever it is;
//      a folder's path is where it was at the save, used only to find
//      another name of a file written in place (trust rule 4);
//   b. a folder is named by its place in the list of line 2, "-" for none;
//   c. a side is folder SP name SP identity: a side file (line 4: the new
//      content, then the old file kept aside) or a copy of the record;
//   d. every name, path and value is its length in decimal, ":", and its
//      bytes;
//   e. an identity is the inode, birth seconds and birth nanoseconds (0
//      where the file system keeps no birth time), in decimal;
//   f. each file is named twice: by the name the save was given, and the
//      file that name led to (links followed; for a removal the name
//      itself); op is "replace" (an existing file renamed over), "new" (a
//      new file), "inplace" (written in place) or "remove";
//   g. sizes are decimal and hashes the BLAKE2b-256 (64 lower-case hex
//      digits) of the old content the save found and of the new one;
//   h. mode, owner, group and the extended attributes are what the new file
//      is given (replace, new);
//   i. the mac is the HMAC-SHA256 of every byte before "mac" under the key,
//      in hex.
// A record that does not end with its mac line was never written: the save
// had not begun to put its files in place. A record of an earlier format
// ("Brenvolta save record 1" or "2") is not one of these and is left alone.

constexpr size_t kRecordMax = 64 * 1024;  // trust rule 3
constexpr char kRecordHead[] = "Brenvolta save record 3\n";
constexpr size_t kMacLen = 4 + 64 + 1;  // "mac " + hex + "\n"
inline const std::string kNoHash(64, '0');

enum class RecordOp { Replace, Create, InPlace, Remove };
constexpr const char* kOpNames[] = {"replace", "new", "inplace", "remove"};

struct RecFolder {
  bool settings = false;
  std::string hint;  // the folder's path at the save
};

// A side file or a copy of the record (c): its folder (an index into the
// record's folders, -1 for none), its name, and once the record is placed
// (PlaceRecord) the name in the folder it stands in now.
struct Side {
  int folder = -1;
  std::string name;
  Ident id;
  Place place;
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
  fileattrs::Attrs attrs;    // what the new file is given (replace, new)
  // Once placed:
  Place name;                // the name, in the folder it stands in now
  Place file;                // the file it leads to now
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
