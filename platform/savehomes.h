// Where the side files and records of a save stand, and how the records
// about a file are found and placed. Not for use outside platform/.
#pragma once

#include <string>
#include <vector>

#include "platform/savefileops.h"
#include "platform/saverecord.h"

namespace saveengine {

constexpr char kMark[] = "~brv";
constexpr size_t kRandomLen = 6;
constexpr char kRecordExt[] = ".save";
constexpr size_t kRecordExtLen = 5;
constexpr size_t kPlainNameMax = 200;
constexpr int kTempSlots = 4;    // new contents and old files aside
constexpr int kRecordSlots = 4;  // records
constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";


// Whether a folder entry is a record named after home (by any slot).
bool IsRecordName(const std::string& entry, const std::string& home);
// The name of slot k of a side file at home, derived from the key.
std::string SlotPath(const std::string& key, const std::string& home, bool record, int k);
// The i-th name a side file at home may take: its slots, then (for a
// temporary file, should others hold every slot) random names; without a
// key only random names. Empty past the last.
std::string SideName(const std::string& key, const std::string& home, bool record, int i);
// The home of a file saved in place in the settings folder.
std::string SettingsHomeOf(const std::string& file, const std::string& settings);
// The identity home of a file written in place, in folder.
std::string IdentityHomeIn(const std::string& folder, const Ident& id);

// Makes a new side file at home, private to this user, open for writing;
// its path and identity come back. A name someone holds is passed over; a
// record takes one of its slots or none (EEXIST).
int CreateSideFile(const std::string& key, const std::string& home, bool record, std::string& path, Ident& id,
                   int& fd);
// Writes data whole into a new private temporary file at home, flushed; the
// file stays open (fd).
int WriteTemp(const std::string& key, const std::string& home, const std::string& data, std::string& temp, Ident& id,
              int& fd);

// What a resolve is about: the name it was asked for and the file that
// name leads to (both canonical), and the settings folder.
struct Subject {
  std::string name;
  std::string real;
  Look realLook;
  std::string settings;  // canonical; empty when there is none
};

// The settings folder as the file system knows it.
std::string SettingsFolder();
Subject SubjectOf(const std::string& path);
// The homes a record about the subject may stand at.
std::vector<std::string> HomesOf(const Subject& s);
// The files at the record slots of the subject's homes.
std::vector<std::string> RecordsAtHomes(const Subject& s, const std::string& key);

// A record file as found: not ours (left alone), whole and ours, or a
// private file of this user's that starts as a record but is cut short
// (the record a killed save was writing: a leftover).
struct Found {
  enum Kind { NotOurs, Torn, Whole } kind = NotOurs;
  std::string path;
  Look look;
  Record record;
  int copy = -1;  // the copy read, of those the record lists
};

Found ReadRecordAt(const std::string& path, const std::string& key, const std::string& settings);
// Places a record of ours found at copyFolder, and tells whether it is
// about this subject and names nothing else.
bool PlaceRecord(Record& r, int copy, const std::string& copyFolder, const Subject& s);

}  // namespace saveengine
