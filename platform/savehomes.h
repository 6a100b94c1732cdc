// Where the side files and records of a save stand, and how the records
// about a file are found and placed. Not for use outside platform/.
//
// Each file of a save has a home its side files are named after: the file
// itself, so that they stand beside it, or, for a file written in place
// because its folder takes no new file, the name "<file name, at most 100
// bytes>-<16 hex digits>" in the settings folder, the digits being the
// 64-bit FNV-1a hash of the file's path as the walk reached it (so that two
// files of one name never share it). A file written in place also has an
// identity home, "brv-<inode>-<birth seconds>.<birth nanoseconds>" (hex) in
// the settings folder, or beside the file where the settings folder takes
// nothing, through which any name of the file finds its record. At a home
// named N, with P the name part of N (N itself, or for a name longer than
// 200 bytes its first 200 bytes, "-" and the 16 hex digits of the FNV-1a
// hash of N, so that the files of one save never share a part and every
// name fits):
// - temporary files (new contents, old files aside) are "." + P + "~brv" +
//   six letters or digits, and a record the same + ".save";
// - the six are derived from the user's save key, N and a slot number (4
//   slots for temporary files, 4 for records): a record is looked for at
//   the few names of its slots (trust rule 2), never by listing a folder,
//   and the next save finds what a killed one left the same way. A slot
//   someone holds is passed over; a temporary file whose slots are all held
//   takes a random name.
#pragma once

#include <string>
#include <vector>

#include "platform/savefileops.h"
#include "platform/saverecord.h"

namespace saveengine {

constexpr int kTempSlots = 4;    // new contents and old files aside
constexpr int kRecordSlots = 4;  // records

// Whether a folder entry is a record named after the home named home (by
// any slot).
bool IsRecordName(const std::string& entry, const std::string& home);
// The name of slot k of a side file at home, derived from the key.
Place SlotOf(const std::string& key, const Place& home, bool record, int k);
// The i-th name a side file at home may take: its slots, then (for a
// temporary file, should others hold every slot) random names; without a
// key only random names. An empty place past the last.
Place SideName(const std::string& key, const Place& home, bool record, int i);
// The home of a file written in place whose old bytes are kept in the
// settings folder.
Place SettingsHomeOf(const Place& file, const FolderRef& settings);
// The identity home of a file written in place, in folder.
Place IdentityHomeIn(const FolderRef& folder, const Ident& id);

// Makes a new side file at home, private to this user (mode 0600), open for
// writing; where it stands and its identity come back. A name someone holds
// is passed over; a record takes one of its slots or none (EEXIST). 0 or
// the errno.
int CreateSideFile(const std::string& key, const Place& home, bool record, Place& made, Ident& id, int& fd);
// Writes data whole into a new private temporary file at home, flushed; the
// file stays open (fd), so that its attributes can be given just before it
// takes its place. 0 or the error number.
int WriteTemp(const std::string& key, const Place& home, const std::string& data, Place& temp, Ident& id, int& fd);

// The settings folder as a walk for a write opens it; null where it cannot
// be had (none is set, it is missing, or a link on its way may not be
// followed).
FolderRef SettingsFolder();

// What a resolve is about: the name it was asked for and the file that
// name leads to (links followed where trust rule 8 allows; else the link
// itself), and the settings folder.
struct Subject {
  Place name;
  Place real;
  Look realLook;
  FolderRef settings;
};
// Empty (no name) where the path cannot be walked for a write.
Subject SubjectOf(const std::string& path);
// The homes a record about the subject may stand at: beside the name and
// beside the real file, their homes in the settings folder, and the real
// file's identity homes (so that a record of a write in place is found
// through any name of the file).
std::vector<Place> HomesOf(const Subject& s);
// What stands at the record slots of the subject's homes.
std::vector<Place> RecordsAtHomes(const Subject& s, const std::string& key);

// A record file as found: not ours (left alone), whole and ours, or a
// private file of this user's that starts as a record but is cut short
// (the record a killed save was writing: a leftover).
struct Found {
  enum Kind { NotOurs, Torn, Whole } kind = NotOurs;
  Place place;
  Look look;
  Record record;
  int copy = -1;  // the copy read, of those the record lists
};
// Reads the record at place, under trust rules 1 and 3.
Found ReadRecordAt(const Place& place, const std::string& key, const FolderRef& settings);
// Places a record of ours found in copyFolder (trust rule 4): finds which
// folder each of its folders is now, fills in where each file and side
// file stands, and tells whether it is about this subject and names
// nothing else.
bool PlaceRecord(Record& r, int copy, const FolderRef& copyFolder, const Subject& s);

}  // namespace saveengine
