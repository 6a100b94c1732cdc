// Where the side files and records of a save stand, and how a record is
// found and placed (savehomes.h).
#include "platform/savehomes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/pathwalk.h"
#include "platform/savekey.h"
#include "platform/winfolder.h"

using namespace fileimpl;

namespace saveengine {

// ---- Hashes ----

// Long names are shortened by their FNV-1a hash (Fnv1a); contents are told
// apart by their BLAKE2b-256 (savekey::ContentHash).

std::string Hex16(uint64_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kDigits[v & 15];
  return s;
}

std::string Hex(uint64_t v) {
  std::string s = Hex16(v);
  const size_t first = s.find_first_not_of('0');
  return first == std::string::npos ? "0" : s.substr(first);
}

// ---- Side-file names ----
//
// Each file of a save has a home its side files are named after (files.h):
// "." + name part + "~brv" + six letters or digits, and for a record the
// same + ".save". A name part is the home's name, or for a name longer than
// 200 bytes its first 200 bytes, "-" and the hash of the whole name: two
// names of one save never share a part, and every side-file name stays
// within what the file system takes. The six letters or digits are derived
// from the key, the home's name and a slot number: a record is looked for
// at the few names of its slots, never by listing a folder, and the next
// save finds what a killed one left the same way.

std::string NamePart(const std::string& name) {
  if (name.size() <= kPlainNameMax) return name;
  return name.substr(0, kPlainNameMax) + "-" + Hex16(Fnv1a(name));
}

std::string SidePrefix(const std::string& home) { return "." + NamePart(NameOf(home)) + kMark; }

bool IsRandomAt(const std::string& s, size_t at) {
  if (s.size() < at + kRandomLen) return false;
  for (size_t i = at; i < at + kRandomLen; ++i) {
    const char c = s[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Whether a name is one of a side file of the engine's: a temporary file
// ("." + part + "~brv" + six letters or digits) or a record (the same +
// ".save"), of any home.
bool IsSideName(const std::string& entry, bool record) {
  const size_t tail = kRandomLen + (record ? kRecordExtLen : 0);
  const size_t mark = entry.size() >= tail + 4 ? entry.size() - tail - 4 : std::string::npos;
  return mark != std::string::npos && mark >= 2 && entry[0] == '.' && entry.compare(mark, 4, kMark) == 0 &&
         IsRandomAt(entry, mark + 4) && (!record || entry.compare(entry.size() - kRecordExtLen, kRecordExtLen, kRecordExt) == 0);
}

// Whether a folder entry is a record named after home (by any slot).
bool IsRecordName(const std::string& entry, const std::string& home) {
  const std::string prefix = SidePrefix(home);
  return entry.size() == prefix.size() + kRandomLen + kRecordExtLen && entry.compare(0, prefix.size(), prefix) == 0 &&
         IsSideName(entry, true);
}

std::string RandomPart() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kNameChars)) - 2);
  std::string s;
  for (size_t i = 0; i < kRandomLen; ++i) s += kNameChars[pick(rng)];
  return s;
}

// The name of slot k of a side file at home, derived from the key. Its six
// letters or digits are kept once worked out, since each save and open
// looks at the same few names again.
std::string SlotPath(const std::string& key, const std::string& home, bool record, int k) {
  static std::mutex mutex;
  static std::map<std::string, std::string> parts;  // by key and what is named
  const std::string what = key + (record ? "record " : "temp ") + std::to_string(k) + " " + NameOf(home);
  std::string part;
  {
    std::lock_guard<std::mutex> guard(mutex);
    const auto known = parts.find(what);
    if (known != parts.end()) part = known->second;
  }
  if (part.empty()) {
    const std::string mac = savekey::Mac(key, what.substr(key.size()));
    for (size_t i = 0; i < kRandomLen; ++i)
      part += kNameChars[static_cast<unsigned char>(mac[i]) % (sizeof(kNameChars) - 1)];
    std::lock_guard<std::mutex> guard(mutex);
    if (parts.size() >= 1024) parts.clear();
    parts[what] = part;
  }
  return InFolder(FolderOf(home), SidePrefix(home) + part + (record ? kRecordExt : ""));
}

// The i-th name a side file at home may take: its slots, then (for a
// temporary file, should others hold every slot) random names; without a
// key only random names. Empty past the last.
std::string SideName(const std::string& key, const std::string& home, bool record, int i) {
  const int slots = key.empty() ? 0 : record ? kRecordSlots : kTempSlots;
  if (i < slots) return SlotPath(key, home, record, i);
  if (record || i >= slots + 100) return std::string();
  return InFolder(FolderOf(home), SidePrefix(home) + RandomPart());
}

// The home of a file saved in place in the settings folder: named after the
// file's name and a hash of its canonical path, so that two documents of
// one name never share it.
std::string SettingsHomeOf(const std::string& file, const std::string& settings) {
  return InFolder(settings, NameOf(file).substr(0, 100) + "-" + Hex16(Fnv1a(file)));
}

// The home of the records of a file written in place, found through any of
// its names: named after the file's inode and birth time, in the settings
// folder (or beside the file where that folder takes nothing).
std::string IdentityHomeIn(const std::string& folder, const Ident& id) {
  return InFolder(folder, "brv-" + Hex(id.ino) + "-" + Hex(id.bsec) + "." + Hex(id.bnsec));
}


std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Whether b is the companion of a in one save: the style file of an
// arrangement file, or the program file of the same name with the other
// extension (either way round), in the same folder.
bool IsCompanion(const std::string& a, const std::string& b) {
  if (FolderOf(a) != FolderOf(b)) return false;
  const std::string na = NameOf(a), nb = NameOf(b);
  if (na.size() < 5 || nb.size() != na.size() || na.compare(0, na.size() - 4, nb, 0, nb.size() - 4) != 0)
    return false;
  const std::string ea = Lower(na.substr(na.size() - 4)), eb = Lower(nb.substr(nb.size() - 4));
  return (ea == ".arr" && eb == ".sty") || (ea == ".sty" && eb == ".arr") || (ea == ".prg" && eb == ".pgg") ||
         (ea == ".pgg" && eb == ".prg");
}


// Makes a new side file at home, private to this user, open for writing;
// its path and identity come back. A name someone holds is passed over; a
// record takes one of its slots or none (EEXIST).
int CreateSideFile(const std::string& key, const std::string& home, bool record, std::string& path, Ident& id,
                   int& fd) {
  fd = -1;
  int err = EEXIST;
  for (int i = 0; !(path = SideName(key, home, record, i)).empty(); ++i) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      Look look;
      if (!LookFd(fd, look)) {
        err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        fd = -1;
        break;
      }
      id = look.id;
      return 0;
    }
    err = errno;
    if (err != EEXIST) break;
  }
  path.clear();
  return err;
}

// Writes data whole into a new private temporary file at home, flushed; the
// file stays open (fd) so that its attributes can be given just before it
// takes its place.
int WriteTemp(const std::string& key, const std::string& home, const std::string& data, std::string& temp, Ident& id,
              int& fd) {
  if (const int e = CreateSideFile(key, home, false, temp, id, fd)) return FileErrorFromErrno(e, home);
  int err = 0;
  if (!WriteAll(fd, data.data(), data.size())) err = LastError(home);
  if (err == 0 && ::fsync(fd) != 0) err = LastError(home);
  if (err != 0) {
    ::close(fd);
    fd = -1;
    ::unlink(temp.c_str());
    temp.clear();
  }
  return err;
}

// ---- Looking for records ----

// The settings folder as the file system knows it (kept once found, for
// as long as the settings folder is the same).
std::string SettingsFolder() {
  static std::mutex mutex;
  static std::string asked, found;
  const std::string settings = WinFolderPath();
  if (settings.empty()) return settings;
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (settings == asked) return found;
  }
  char buf[PATH_MAX];
  if (!::realpath(settings.c_str(), buf)) return settings;
  std::lock_guard<std::mutex> guard(mutex);
  asked = settings;
  found = buf;
  return found;
}

Subject SubjectOf(const std::string& path) {
  Subject s;
  s.name = CanonicalPath(path);
  s.real = CanonicalPath(RealFileOf(path));
  LookAt(s.real, s.realLook);
  s.settings = SettingsFolder();
  return s;
}

// The homes a record about the subject may stand at: beside the name and
// beside the real file, their homes in the settings folder, and the real
// file's identity homes (so that a record of a write in place is found
// through any name of the file).
std::vector<std::string> HomesOf(const Subject& s) {
  std::vector<std::string> homes;
  const auto add = [&](const std::string& home) {
    if (std::find(homes.begin(), homes.end(), home) == homes.end()) homes.push_back(home);
  };
  for (const std::string& file : {s.real, s.name}) {
    add(file);
    if (!s.settings.empty()) add(SettingsHomeOf(file, s.settings));
  }
  if (s.realLook.exists && S_ISREG(s.realLook.mode)) {
    for (const std::string& file : {s.real, s.name}) add(IdentityHomeIn(FolderOf(file), s.realLook.id));
    if (!s.settings.empty()) add(IdentityHomeIn(s.settings, s.realLook.id));
  }
  return homes;
}

// The files at the record slots of the subject's homes.
std::vector<std::string> RecordsAtHomes(const Subject& s, const std::string& key) {
  std::vector<std::string> found;
  for (const std::string& home : HomesOf(s)) {
    for (int k = 0; k < kRecordSlots; ++k) {
      const std::string p = SlotPath(key, home, true, k);
      Look look;
      if (LookAt(p, look) == 0 && look.exists) found.push_back(p);
    }
  }
  return found;
}

Found ReadRecordAt(const std::string& path, const std::string& key, const std::string& settings) {
  Found f;
  f.path = path;
  if (LookAt(path, f.look) != 0 || !f.look.exists || !S_ISREG(f.look.mode) || f.look.uid != ::geteuid() ||
      f.look.nlink != 1 || (f.look.mode & 077) != 0 || f.look.size > static_cast<long long>(kRecordMax))
    return f;
  const Ident id = f.look.id;
  const int fd = OpenChecked(path, O_RDONLY, [&](const Look& l) { return l.id == id; });
  if (fd < 0) return f;
  std::string bytes;
  char buf[8192];
  bool ok = true;
  while (bytes.size() <= kRecordMax) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok || bytes.size() > kRecordMax || !StartsAsRecord(bytes)) return f;
  switch (ParseRecord(bytes, key, f.record)) {
    case Parsed::CutShort:
      f.kind = Found::Torn;
      return f;
    case Parsed::NotOurs:
      return f;
    case Parsed::Ok:
      break;
  }
  // A record lists its own copies: one read under another inode or birth
  // time (a copy brought back, one written by hand) is not the one written.
  const bool inSettings = FolderOf(path) == settings;
  const bool stable = KeepsInodes(FolderOf(path));
  for (size_t i = 0; i < f.record.copies.size() && f.copy < 0; ++i) {
    const Side& c = f.record.copies[i];
    if (f.record.folders[static_cast<size_t>(c.folder)].settings == inSettings && c.name == NameOf(path) &&
        (!stable || c.id.Recorded(f.look.id)))
      f.copy = static_cast<int>(i);
  }
  f.kind = f.copy >= 0 ? Found::Whole : Found::NotOurs;
  return f;
}

// Places a record of ours found at copyFolder: finds which folder each of
// its folders is now, fills in every path, and tells whether it is about
// this subject and names nothing else. Its names are the name asked for,
// other names of the same file, and the companions of those beside them;
// each name leads to the file recorded for it; its side files stand beside
// their files or in the settings folder, and its copies at their homes.
bool PlaceRecord(Record& r, int copy, const std::string& copyFolder, const Subject& s) {
  std::vector<std::string> at(r.folders.size());
  const auto place = [&](int folder, const std::string& path) {
    std::string& now = at[static_cast<size_t>(folder)];
    if (now.empty()) now = path;
    return now == path;
  };
  if (!place(r.copies[static_cast<size_t>(copy)].folder, copyFolder)) return false;
  for (size_t i = 0; i < r.folders.size(); ++i)
    if (r.folders[i].settings && (s.settings.empty() || !place(static_cast<int>(i), s.settings))) return false;
  // Another name of the file asked for (a file written in place, reached
  // through a name in another folder): the folder where the save found it,
  // as long as that name there still leads to the same file.
  for (const RecordEntry& e : r.entries) {
    if (!at[static_cast<size_t>(e.nameFolder)].empty() || e.op != RecordOp::InPlace || !s.realLook.exists) continue;
    const std::string hint = r.folders[static_cast<size_t>(e.nameFolder)].hint;
    Look there;
    if (LookAt(InFolder(hint, e.nameName), there) == 0 && there.exists && there.id.SameInode(s.realLook.id))
      place(e.nameFolder, hint);
  }
  // Else the folder of the names is that of the name asked for, known by
  // that name or its companion among them.
  const std::string nameFolder = FolderOf(s.name);
  for (const RecordEntry& e : r.entries) {
    const std::string asName = InFolder(nameFolder, e.nameName);
    if (at[static_cast<size_t>(e.nameFolder)].empty() && (asName == s.name || IsCompanion(s.name, asName)))
      place(e.nameFolder, nameFolder);
  }
  // Each name leads to its file, which places the file's folder.
  std::set<std::string> files;
  for (RecordEntry& e : r.entries) {
    if (at[static_cast<size_t>(e.nameFolder)].empty()) return false;
    e.name = InFolder(at[static_cast<size_t>(e.nameFolder)], e.nameName);
    const std::string leads = e.op == RecordOp::Remove ? e.name : CanonicalPath(RealFileOf(e.name));
    if (NameOf(leads) != e.fileName || !place(e.folder, FolderOf(leads))) return false;
    e.path = leads;
    if (!files.insert(e.path).second) return false;
  }
  for (const std::string& folder : at)
    if (folder.empty()) return false;
  // Side files beside their files or in the settings folder; copies at a
  // file's folder or the settings folder; all under the engine's names.
  for (RecordEntry& e : r.entries) {
    for (Side* side : {&e.temp, &e.aside}) {
      if (side->folder < 0) continue;
      if ((side->folder != e.folder && !r.folders[static_cast<size_t>(side->folder)].settings) ||
          !IsSideName(side->name, false))
        return false;
      side->path = InFolder(at[static_cast<size_t>(side->folder)], side->name);
    }
    e.stable = KeepsInodes(FolderOf(e.path));
  }
  for (Side& c : r.copies) {
    const bool atFile = std::any_of(r.entries.begin(), r.entries.end(), [&](const RecordEntry& e) { return e.folder == c.folder; });
    if ((!atFile && !r.folders[static_cast<size_t>(c.folder)].settings) || !IsSideName(c.name, true)) return false;
    c.path = InFolder(at[static_cast<size_t>(c.folder)], c.name);
  }
  // The scope: the name asked for, or another name of its file, and the
  // companions of those.
  std::vector<const RecordEntry*> anchors;
  for (const RecordEntry& e : r.entries) {
    bool anchor = e.name == s.name;
    if (!anchor && e.op != RecordOp::Remove && s.realLook.exists) {
      Look other;
      anchor = LookAt(e.path, other) == 0 && other.exists && other.id.SameInode(s.realLook.id);
    }
    if (anchor) anchors.push_back(&e);
  }
  if (anchors.empty()) return false;
  return std::all_of(r.entries.begin(), r.entries.end(), [&](const RecordEntry& e) {
    return std::any_of(anchors.begin(), anchors.end(),
                       [&](const RecordEntry* a) { return a == &e || IsCompanion(a->name, e.name); });
  });
}


}  // namespace saveengine
