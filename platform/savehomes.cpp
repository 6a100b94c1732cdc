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
#include "platform/savetrust.h"
#include "platform/savekey.h"
#include "platform/winfolder.h"

using namespace fileimpl;

namespace saveengine {

namespace {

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

constexpr char kMark[] = "~brv";
constexpr size_t kRandomLen = 6;
constexpr char kRecordExt[] = ".save";
constexpr size_t kRecordExtLen = 5;
constexpr size_t kPlainNameMax = 200;
constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string NamePart(const std::string& name) {
  if (name.size() <= kPlainNameMax) return name;
  return name.substr(0, kPlainNameMax) + "-" + Hex16(Fnv1a(name));
}

std::string SidePrefix(const std::string& home) { return "." + NamePart(home) + kMark; }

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

std::string RandomPart() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kNameChars)) - 2);
  std::string s;
  for (size_t i = 0; i < kRandomLen; ++i) s += kNameChars[pick(rng)];
  return s;
}

// The name of slot k at a home named home. Its six letters or digits are
// kept once worked out, since each save and open looks at the same few
// names again.
std::string SlotName(const std::string& key, const std::string& home, bool record, int k) {
  static std::mutex mutex;
  static std::map<std::string, std::string> parts;  // by key and what is named
  const std::string what = key + (record ? "record " : "temp ") + std::to_string(k) + " " + home;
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
  return SidePrefix(home) + part + (record ? kRecordExt : "");
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Whether b is the companion of a in one save: the style file of an
// arrangement file, or the program file of the same name with the other
// extension (either way round), in the same folder.
bool IsCompanion(const Place& a, const Place& b) {
  if (!pathwalk::SameFolder(a.folder, b.folder)) return false;
  const std::string& na = a.name;
  const std::string& nb = b.name;
  if (na.size() < 5 || nb.size() != na.size() || na.compare(0, na.size() - 4, nb, 0, nb.size() - 4) != 0)
    return false;
  const std::string ea = Lower(na.substr(na.size() - 4)), eb = Lower(nb.substr(nb.size() - 4));
  return (ea == ".arr" && eb == ".sty") || (ea == ".sty" && eb == ".arr") || (ea == ".prg" && eb == ".pgg") ||
         (ea == ".pgg" && eb == ".prg");
}

}  // namespace

bool IsRecordName(const std::string& entry, const std::string& home) {
  const std::string prefix = SidePrefix(home);
  return entry.size() == prefix.size() + kRandomLen + kRecordExtLen && entry.compare(0, prefix.size(), prefix) == 0 &&
         IsSideName(entry, true);
}

Place SlotOf(const std::string& key, const Place& home, bool record, int k) {
  return Place{home.folder, SlotName(key, home.name, record, k)};
}

Place SideName(const std::string& key, const Place& home, bool record, int i) {
  const int slots = key.empty() ? 0 : record ? kRecordSlots : kTempSlots;
  if (i < slots) return SlotOf(key, home, record, i);
  if (record || i >= slots + 100) return Place{};
  return Place{home.folder, SidePrefix(home.name) + RandomPart()};
}

Place SettingsHomeOf(const Place& file, const FolderRef& settings) {
  return Place{settings, file.name.substr(0, 100) + "-" + Hex16(Fnv1a(file.Path()))};
}

Place IdentityHomeIn(const FolderRef& folder, const Ident& id) {
  return Place{folder, "brv-" + Hex(id.ino) + "-" + Hex(id.bsec) + "." + Hex(id.bnsec)};
}

int CreateSideFile(const std::string& key, const Place& home, bool record, Place& made, Ident& id, int& fd) {
  fd = -1;
  int err = EEXIST;
  for (int i = 0; (made = SideName(key, home, record, i)); ++i) {
    fd = ::openat(made.Dir(), made.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      Look look;
      if (!LookFd(fd, look)) {
        err = errno;
        ::close(fd);
        Unlink(made);
        fd = -1;
        break;
      }
      id = look.id;
      return 0;
    }
    err = errno;
    if (err != EEXIST) break;
  }
  made = Place{};
  return err;
}

int WriteTemp(const std::string& key, const Place& home, const std::string& data, Place& temp, Ident& id, int& fd) {
  const std::string path = home.Path();
  if (const int e = CreateSideFile(key, home, false, temp, id, fd)) return FileErrorFromErrno(e, path);
  int err = 0;
  if (!WriteAll(fd, data.data(), data.size())) err = LastError(path);
  if (err == 0 && ::fsync(fd) != 0) err = LastError(path);
  if (err != 0) {
    ::close(fd);
    fd = -1;
    Unlink(temp);
    temp = Place{};
  }
  return err;
}

FolderRef SettingsFolder() {
  const std::string settings = WinFolderPath();
  if (settings.empty()) return nullptr;
  return pathwalk::OpenFolder(settings, pathwalk::Links::ForWrite);
}

Subject SubjectOf(const std::string& path) {
  Subject s;
  const pathwalk::Walked name = pathwalk::Walk(path, pathwalk::Links::ForWrite, false);
  if (!name.place || name.refusal != pathwalk::Refusal::None) return s;
  s.name = name.place;
  // A link that may not be followed for a write is the file itself.
  const pathwalk::Walked real = pathwalk::Follow(s.name, pathwalk::Links::ForWrite);
  s.real = real.place ? real.place : s.name;
  LookAt(s.real, s.realLook);
  s.settings = SettingsFolder();
  return s;
}

std::vector<Place> HomesOf(const Subject& s) {
  std::vector<Place> homes;
  const auto add = [&](const Place& home) {
    if (home && std::find(homes.begin(), homes.end(), home) == homes.end()) homes.push_back(home);
  };
  for (const Place& file : {s.real, s.name}) {
    add(file);
    if (s.settings) add(SettingsHomeOf(file, s.settings));
  }
  if (s.realLook.exists && S_ISREG(s.realLook.mode)) {
    for (const Place& file : {s.real, s.name}) add(IdentityHomeIn(file.folder, s.realLook.id));
    if (s.settings) add(IdentityHomeIn(s.settings, s.realLook.id));
  }
  return homes;
}

std::vector<Place> RecordsAtHomes(const Subject& s, const std::string& key) {
  std::vector<Place> found;
  for (const Place& home : HomesOf(s)) {
    for (int k = 0; k < kRecordSlots; ++k) {
      const Place p = SlotOf(key, home, true, k);
      Look look;
      if (LookAt(p, look) == 0 && look.exists) found.push_back(p);
    }
  }
  return found;
}

Found ReadRecordAt(const Place& place, const std::string& key, const FolderRef& settings) {
  Found f;
  f.place = place;
  // Trust rule 3: this user's private regular file with one name, within
  // the size a record may have.
  if (LookAt(place, f.look) != 0 || !f.look.exists || !S_ISREG(f.look.mode) || f.look.uid != ::geteuid() ||
      f.look.nlink != 1 || (f.look.mode & 077) != 0 || f.look.size > static_cast<long long>(kRecordMax))
    return f;
  const Ident id = f.look.id;
  const int fd = OpenChecked(place, O_RDONLY, [&](const Look& l) { return SameFile(l.id, id); });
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
  switch (ParseRecord(bytes, key, f.record)) {  // trust rule 1
    case Parsed::CutShort:
      f.kind = Found::Torn;
      return f;
    case Parsed::NotOurs:
      return f;
    case Parsed::Ok:
      break;
  }
  // Trust rule 3: a record lists its own copies; one read under another
  // inode or birth time (a copy brought back, one written by hand) is not
  // the one written.
  const bool inSettings = pathwalk::SameFolder(place.folder, settings);
  const bool stable = KeepsInodes(place.folder);
  for (size_t i = 0; i < f.record.copies.size() && f.copy < 0; ++i) {
    const Side& c = f.record.copies[i];
    if (f.record.folders[static_cast<size_t>(c.folder)].settings == inSettings && c.name == place.name &&
        SameFile(c.id, f.look.id, stable))
      f.copy = static_cast<int>(i);
  }
  f.kind = f.copy >= 0 ? Found::Whole : Found::NotOurs;
  return f;
}

bool PlaceRecord(Record& r, int copy, const FolderRef& copyFolder, const Subject& s) {
  std::vector<FolderRef> at(r.folders.size());
  const auto place = [&](int folder, const FolderRef& now) {
    FolderRef& there = at[static_cast<size_t>(folder)];
    if (!there) there = now;
    return pathwalk::SameFolder(there, now);
  };
  if (!place(r.copies[static_cast<size_t>(copy)].folder, copyFolder)) return false;
  for (size_t i = 0; i < r.folders.size(); ++i)
    if (r.folders[i].settings && (!s.settings || !place(static_cast<int>(i), s.settings))) return false;
  // Another name of the file asked for (a file written in place, reached
  // through a name in another folder): the folder where the save found it,
  // as long as that name there still leads to the same file.
  for (const RecordEntry& e : r.entries) {
    if (at[static_cast<size_t>(e.nameFolder)] || e.op != RecordOp::InPlace || !s.realLook.exists) continue;
    const FolderRef hint =
        pathwalk::OpenFolder(r.folders[static_cast<size_t>(e.nameFolder)].hint, pathwalk::Links::ForWrite);
    Look there;
    if (hint && LookAt(Place{hint, e.nameName}, there) == 0 && there.exists && SameFile(there.id, s.realLook.id))
      place(e.nameFolder, hint);
  }
  // Else the folder of the names is that of the name asked for, known by
  // that name or its companion among them.
  for (const RecordEntry& e : r.entries) {
    const Place asName{s.name.folder, e.nameName};
    if (!at[static_cast<size_t>(e.nameFolder)] && (asName == s.name || IsCompanion(s.name, asName)))
      place(e.nameFolder, s.name.folder);
  }
  // Each name leads to its file (trust rule 8 for the links on the way),
  // which places the file's folder.
  std::vector<Place> files;
  for (RecordEntry& e : r.entries) {
    const FolderRef& nameFolder = at[static_cast<size_t>(e.nameFolder)];
    if (!nameFolder) return false;
    e.name = Place{nameFolder, e.nameName};
    Place leads = e.name;
    if (e.op != RecordOp::Remove) {
      const pathwalk::Walked w = pathwalk::Follow(e.name, pathwalk::Links::ForWrite);
      if (!w.place) return false;
      leads = w.place;
    }
    if (leads.name != e.fileName || !place(e.folder, leads.folder)) return false;
    e.file = leads;
    if (std::find(files.begin(), files.end(), e.file) != files.end()) return false;
    files.push_back(e.file);
  }
  for (const FolderRef& folder : at)
    if (!folder) return false;
  // Side files beside their files or in the settings folder; copies at a
  // file's folder or the settings folder; all under the engine's names.
  for (RecordEntry& e : r.entries) {
    for (Side* side : {&e.temp, &e.aside}) {
      if (side->folder < 0) continue;
      if ((side->folder != e.folder && !r.folders[static_cast<size_t>(side->folder)].settings) ||
          !IsSideName(side->name, false))
        return false;
      side->place = Place{at[static_cast<size_t>(side->folder)], side->name};
    }
    e.stable = KeepsInodes(e.file.folder);
  }
  for (Side& c : r.copies) {
    const bool atFile =
        std::any_of(r.entries.begin(), r.entries.end(), [&](const RecordEntry& e) { return e.folder == c.folder; });
    if ((!atFile && !r.folders[static_cast<size_t>(c.folder)].settings) || !IsSideName(c.name, true)) return false;
    c.place = Place{at[static_cast<size_t>(c.folder)], c.name};
  }
  // The scope: the name asked for, or another name of its file, and the
  // companions of those.
  std::vector<const RecordEntry*> anchors;
  for (const RecordEntry& e : r.entries) {
    bool anchor = e.name == s.name;
    if (!anchor && e.op != RecordOp::Remove && s.realLook.exists) {
      Look other;
      anchor = LookAt(e.file, other) == 0 && other.exists && SameFile(other.id, s.realLook.id);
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
