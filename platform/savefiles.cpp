// The save (WriteWholeFiles, files.h): the files of one save written
// together, under the save lock (savelock.h), after the resolve of what
// killed saves of them left (saveresolve.h). Each file is reached by one
// walk (pathwalk.h, trust rule 8) and everything the save does to it is
// done relative to the folder that walk opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/fileattrs.h"
#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/pathwalk.h"
#include "platform/savefileops.h"
#include "platform/savehomes.h"
#include "platform/savekey.h"
#include "platform/savelock.h"
#include "platform/saverecord.h"
#include "platform/saveresolve.h"
#include "platform/savetrust.h"
#include "platform/winfolder.h"

using namespace fileimpl;
using namespace saveengine;
using fileattrs::Attrs;

namespace {

// How a file of a save is written, decided once for each file (KindOf).
enum class Kind {
  Create,       // a new file: its content renamed into place, where nothing stands
  Replace,      // its new content renamed over it, the old file kept aside (a second name, or a copy)
  InPlace,      // written in place, its old bytes and its new content kept beside it first
  InPlaceKept,  // written in place, its old bytes and its new content kept in the settings folder
  Remove,       // taken aside by a rename, and deleted once the save is done
  Gone,         // a removal of what is not there: nothing to do
};

// What decides how a file is written: what stands there, and whether its
// folder took the new content beside it, with everything the old file had.
struct Facts {
  bool remove = false;
  bool exists = false;
  nlink_t names = 0;
  bool folderTakesNew = true;  // the folder took a new file (not refused for want of permission)
  bool attrsKept = true;       // the new file could be given the old one's owner, group and attributes
};

// A file is written in place where a new file could not take its place
// with everything it had: it has more than one name (so that every name
// keeps seeing it), or the new file cannot be given its owner, group or
// attributes (another user's file this user may write in a shared folder;
// attributes the file system refuses, or too many to record). Where its
// folder takes no new file at all, its old bytes and new content are kept
// in the settings folder.
Kind KindOf(const Facts& f) {
  if (f.remove) return f.exists ? Kind::Remove : Kind::Gone;
  if (!f.exists) return Kind::Create;
  if (!f.folderTakesNew) return Kind::InPlaceKept;
  if (f.names > 1 || !f.attrsKept) return Kind::InPlace;
  return Kind::Replace;
}

bool WrittenInPlace(Kind k) { return k == Kind::InPlace || k == Kind::InPlaceKept; }

// A side file a step made, open while it is needed.
struct Made {
  Place place;
  Ident id;
  int fd = -1;
};

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// One file of a save on its way: where it goes, what stands there now, and
// what the save has done to it so far.
struct SaveStep {
  const WholeFile* file = nullptr;
  Kind kind = Kind::Create;
  Place name;           // the name given, in the folder the walk opened
  Place real;           // the file it leads to; for a removal the name itself
  int walkErr = 0;      // the errno of a path that could not be walked, said when the step is prepared
  Place home;           // its side files are named after this: the file, or its home in the settings folder
  Look old;             // what stands there now
  Made temp;            // the new content, private until it takes its place
  Made aside;           // the old file (a second name, or a copy), or the removed one
  Attrs attrs;          // what the new file is given: the old one's, or a new file's
  bool haveOld = false;
  std::string oldBytes;
  bool touched = false;  // the file itself was changed (put in place or removed)
  std::string refused;   // the folder that refused the step, when one did
};

// Extended attributes beyond this many bytes do not fit a record: such a
// file is written in place, which keeps them.
constexpr size_t kAttrBudget = 16 * 1024;

// The error number of a path that could not be walked: a folder on the
// way missing or not a folder is "path not found"; a path that names a
// folder, or loops, is no file that may be written.
int WalkError(int err) {
  if (err == ENOENT || err == ENOTDIR) return kErrPathNotFound;
  if (err == EISDIR || err == ELOOP) return kErrPathFileAccess;
  return FileErrorFromErrno(err);
}

// The error a link refused for a write gives: the file's own name another
// user's link (as it always was said), a link on the way to it another
// user's, or a link in a folder that lacks the sticky bit.
int RefusalError(const pathwalk::Walked& w) {
  if (w.refusal == pathwalk::Refusal::NotSticky) return kErrLinkNotSticky;
  return w.lastLink ? kErrForeignLink : kErrForeignLinkOnWay;
}

int ReadOld(SaveStep& s) {
  if (s.haveOld) return 0;
  const Ident id = s.old.id;
  if (!ReadChecked(s.real, [&](const Look& l) { return SameFile(l.id, id); }, s.oldBytes))
    return errno == ESTALE ? kErrPathFileAccess : LastError(s.real.Path());
  s.haveOld = true;
  return 0;
}

void Discard(Made& m) {
  CloseFd(m.fd);
  RemoveIdentified(m.place, m.id);
  m = Made{};
}

// Removes what a step made beside its file (only what it made).
void DiscardSideFiles(SaveStep& s) {
  Discard(s.temp);
  Discard(s.aside);
}

int WriteSide(const std::string& key, const Place& home, const std::string& data, Made& m) {
  return WriteTemp(key, home, data, m.place, m.id, m.fd);
}

// Removes what killed saves of a file left at one of its homes, found at
// the names their slots give (no folder is listed): temporary files, and
// records of ours that a resolve found stale or that were cut short. Never
// a file a kept record names, never a record that is not ours, and nothing
// of another user or with another name but a second name of the file
// itself.
void RemoveLeftovers(const std::string& key, const Place& home, const Look& file, const Resolver& resolver,
                     const FolderRef& settings, bool temps) {
  for (int k = 0; temps && k < kTempSlots; ++k) {
    const Place slot = SlotOf(key, home, false, k);
    Look look;
    if (LookAt(slot, look) != 0 || !look.exists || !S_ISREG(look.mode) || resolver.Keeps(slot.Path())) continue;
    const bool secondName = file.exists && SameFile(look.id, file.id);
    if (!secondName && (look.uid != ::geteuid() || look.nlink != 1)) continue;
    Unlink(slot);
  }
  for (int k = 0; k < kRecordSlots; ++k) {
    const Place slot = SlotOf(key, home, true, k);
    if (resolver.Keeps(slot.Path())) continue;
    if (ReadRecordAt(slot, key, settings).kind != Found::NotOurs) Unlink(slot);
  }
}

void RemoveLeftoversOf(const std::string& key, const Place& file, const Resolver& resolver) {
  if (key.empty()) return;
  Look look;
  LookAt(file, look);
  const FolderRef settings = SettingsFolder();
  RemoveLeftovers(key, file, look, resolver, settings, true);
  if (settings) RemoveLeftovers(key, SettingsHomeOf(file, settings), look, resolver, settings, true);
  // An identity home holds records only.
  if (look.exists) {
    RemoveLeftovers(key, IdentityHomeIn(file.folder, look.id), look, resolver, settings, false);
    if (settings) RemoveLeftovers(key, IdentityHomeIn(settings, look.id), look, resolver, settings, false);
  }
}

// Whether a folder's sticky bit keeps this process from renaming or
// removing a file of another user in it.
bool StickyRefuses(const FolderRef& folder, const Look& file) {
  struct stat st {};
  const uid_t me = ::geteuid();
  return me != 0 && ::fstat(folder->Fd(), &st) == 0 && (st.st_mode & S_ISVTX) && st.st_uid != me && file.uid != me;
}

// A name a removed file can be taken aside to: a free slot (or random name).
Place FreeSideName(const std::string& key, const Place& home) {
  Place name;
  for (int i = 0; (name = SideName(key, home, false, i)); ++i) {
    Look look;
    if (LookAt(name, look) == 0 && !look.exists) return name;
  }
  return Place{};
}

// A removal takes away the name itself, as a delete does: a symbolic link
// goes, not the file it points to. Refused, as a delete is, for a folder,
// for a file that may not be written, and when its folder may not be
// written (or keeps another user's file by its sticky bit).
int PrepareRemoval(const std::string& key, SaveStep& s) {
  struct stat st {};
  if (::fstatat(s.real.Dir(), s.real.name.c_str(), &st, 0) == 0) {
    if (S_ISDIR(st.st_mode)) return kErrPathFileAccess;
    if (::faccessat(s.real.Dir(), s.real.name.c_str(), W_OK, AT_EACCESS) != 0) return LastError(s.real.Path());
  }
  const FolderRef& folder = s.real.folder;
  int err = AskHook("temp", folder->Path());
  if (err == 0 && ::faccessat(folder->Fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) err = LastError(folder->Path());
  if (err == 0 && StickyRefuses(folder, s.old)) err = kErrPathFileAccess;
  if (err == kErrPathFileAccess) s.refused = folder->Path();
  if (err != 0) return err;
  // What is removed keeps its content in the record where it is a file, so
  // that it is known where inode numbers are not kept.
  if (S_ISREG(s.old.mode) && (err = ReadOld(s)) != 0) return err;
  s.aside.place = FreeSideName(key, s.real);
  if (!s.aside.place) return kErrPathFileAccess;
  s.aside.id = s.old.id;
  return 0;
}

// Keeps the old file aside until the save is over: a second name for it
// where the file system has them (the very file, checked), else a copy of
// its bytes.
int KeepOldAside(const std::string& key, SaveStep& s) {
  Place name;
  for (int i = 0; (name = SideName(key, s.real, false, i)); ++i) {
    if (::linkat(s.real.Dir(), s.real.name.c_str(), name.Dir(), name.name.c_str(), 0) == 0) {
      Look linked;
      if (LookAt(name, linked) == 0 && linked.exists && SameFile(linked.id, s.old.id)) {
        s.aside.place = name;
        s.aside.id = s.old.id;
        return 0;
      }
      RemoveIdentified(name, linked.id);  // another file took the name meanwhile
      break;
    }
    if (errno != EEXIST) break;
  }
  if (const int err = ReadOld(s)) return err;
  return WriteSide(key, s.real, s.oldBytes, s.aside);
}

// The old file's bytes, kept at home beside the new content, for a file
// written in place.
int KeepOldBytes(const std::string& key, SaveStep& s) {
  if (const int err = ReadOld(s)) return err;
  if (const int err = WriteSide(key, s.home, s.oldBytes, s.aside)) return err;
  return s.temp.place ? 0 : WriteSide(key, s.home, s.file->data, s.temp);
}

// The folder of a file takes no new file: the file is saved in place, its
// old bytes and new content kept in the settings folder (made when
// missing).
int KeepInSettingsFolder(const std::string& key, SaveStep& s) {
  if (const int err = ReadOld(s)) return err;
  const std::string settingsPath = WinFolder();
  const FolderRef settings = SettingsFolder();
  int err = settings ? AskHook("temp", settingsPath) : kErrPathFileAccess;
  if (err == 0) {
    s.home = SettingsHomeOf(s.real, settings);
    err = KeepOldBytes(key, s);
  }
  if (err != 0) s.refused = settingsPath;
  return err;
}

// Looks at the file of a step, decides how it is written (KindOf) and
// prepares its new content and the old one aside. Nothing the user sees
// changes here.
int PrepareStep(const std::string& key, SaveStep& s, const Resolver& resolver) {
  const WholeFile& f = *s.file;
  if (!PathUsable(f.path)) return kErrBadFileName;
  if (s.walkErr != 0) return WalkError(s.walkErr);
  s.home = s.real;
  // What a killed save left goes before the file is looked at, so that a
  // second name it left does not count as one of the file's own.
  RemoveLeftoversOf(key, s.real, resolver);
  if (const int err = LookAt(s.real, s.old)) return Errno(err, s.real.Path());
  Facts facts;
  facts.remove = f.remove;
  facts.exists = s.old.exists;
  facts.names = s.old.nlink;
  if (f.remove) {
    s.kind = KindOf(facts);
    return s.kind == Kind::Gone ? 0 : PrepareRemoval(key, s);
  }
  if (s.old.exists) {
    // Only a regular file is replaced; a read-only one is refused as a write
    // in place would be, though its folder may allow a rename over it.
    if (!S_ISREG(s.old.mode)) return kErrPathFileAccess;
    if (::faccessat(s.real.Dir(), s.real.name.c_str(), W_OK, AT_EACCESS) != 0) return LastError(s.real.Path());
  }
  const std::string folder = s.real.folder->Path();
  // The new content beside the file, where its folder takes it; then
  // whether it can have everything the old file had: its owner and group,
  // mode and extended attributes (a new file: what a plain create would
  // give it).
  int err = AskHook("temp", folder);
  if (err == 0) err = WriteSide(key, s.real, f.data, s.temp);
  if (err == kErrPathFileAccess) {
    facts.folderTakesNew = false;
  } else if (err != 0) {
    return err;
  } else if (s.old.exists && s.old.nlink == 1) {
    const std::string file = InFolder(s.real.folder->FdPath(), s.real.name);
    facts.attrsKept = fileattrs::ReadAttrs(file, s.attrs) && s.attrs.XattrBytes() <= kAttrBudget &&
                      fileattrs::GiveWhilePrivate(s.temp.fd, s.attrs);
  }
  for (int decided = 0; decided < 2; ++decided) {
    s.kind = KindOf(facts);
    switch (s.kind) {
      case Kind::Create:
        if (!facts.folderTakesNew) {
          s.refused = folder;
          return kErrPathFileAccess;
        }
        if (!fileattrs::NewFileAttrs(s.temp.fd, s.real.folder->FdPath(), s.attrs)) s.attrs.xattrs.clear();
        return 0;
      case Kind::Replace:
        err = KeepOldAside(key, s);
        break;
      case Kind::InPlace:
        err = KeepOldBytes(key, s);
        break;
      case Kind::InPlaceKept:
        return KeepInSettingsFolder(key, s);
      case Kind::Remove:
      case Kind::Gone:
        return 0;
    }
    // A folder that refuses a side file for want of permission takes no
    // new file: decided again with that known.
    if (err != kErrPathFileAccess || !facts.folderTakesNew) return err;
    DiscardSideFiles(s);
    facts.folderTakesNew = false;
  }
  return err;
}

// Builds a record: the folders it names, by their place in its list.
class RecordBuilder {
 public:
  explicit RecordBuilder(FolderRef settings) : settings_(std::move(settings)) {}
  int Folder(const FolderRef& folder) {
    for (size_t i = 0; i < refs_.size(); ++i)
      if (pathwalk::SameFolder(refs_[i], folder)) return static_cast<int>(i);
    RecFolder f;
    f.settings = pathwalk::SameFolder(folder, settings_);
    f.hint = folder->Path();
    folders_.push_back(f);
    refs_.push_back(folder);
    return static_cast<int>(folders_.size()) - 1;
  }
  Side SideAt(const Place& place, const Ident& id) {
    Side s;
    if (!place) return s;
    s.folder = Folder(place.folder);
    s.name = place.name;
    s.id = id.Recorded();
    s.place = place;
    return s;
  }
  // What the record says of a prepared step.
  RecordEntry EntryOf(const SaveStep& s) {
    RecordEntry e;
    const WholeFile& f = *s.file;
    e.op = s.kind == Kind::Remove ? RecordOp::Remove
           : WrittenInPlace(s.kind) ? RecordOp::InPlace
           : s.kind == Kind::Replace ? RecordOp::Replace
                                     : RecordOp::Create;
    e.nameFolder = Folder(s.name.folder);
    e.nameName = s.name.name;
    e.folder = Folder(s.real.folder);
    e.fileName = s.real.name;
    if (s.old.exists) e.old = s.old.id.Recorded();
    if (s.haveOld) {
      e.oldSize = static_cast<long long>(s.oldBytes.size());
      e.oldHash = savekey::ContentHash(s.oldBytes);
    }
    if (!f.remove) {
      e.size = static_cast<long long>(f.data.size());
      e.hash = savekey::ContentHash(f.data);
    }
    e.temp = SideAt(s.temp.place, s.temp.id);
    e.aside = SideAt(s.aside.place, s.aside.id);
    if (e.op == RecordOp::Replace || e.op == RecordOp::Create) e.attrs = s.attrs;
    e.file = s.real;
    return e;
  }
  std::vector<RecFolder> Folders() const { return folders_; }

 private:
  FolderRef settings_;
  std::vector<RecFolder> folders_;
  std::vector<FolderRef> refs_;
};

// A record copy being written.
struct PendingCopy {
  Made made;
  bool identity = false;  // at an identity home
};

void DropCopies(std::vector<PendingCopy>& copies) {
  for (PendingCopy& c : copies) Discard(c.made);
  copies.clear();
}

// The step a folder that failed its flush belongs to: the first whose
// file, side files or home stand there.
size_t StepOfFolder(const std::vector<SaveStep>& steps, const FolderRef& folder, size_t otherwise) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const SaveStep& s = steps[i];
    for (const Place* p : {&s.real, &s.home, &s.temp.place, &s.aside.place})
      if (*p && pathwalk::SameFolder(p->folder, folder)) return i;
  }
  return otherwise;
}

// Writes the record of a save, when the save needs one (a single file put
// in place by one rename is whole either way) and there is a key: a copy at
// the home of each file, and for a file written in place one more at its
// identity home, in the settings folder (beside the file where that folder
// takes nothing). A home whose record slots another holds gives way to the
// file's home in the settings folder, or has no copy; a save none of whose
// copies could be made goes on without a record. Every copy is made first,
// so that each lists them all with their identities, then each is written
// whole and flushed; the folders of the new contents and of the old files
// aside are flushed before, and those of the records after, and a flush
// that fails fails the save. record takes what was written; failed the
// step whose record failed.
int WriteRecords(const std::string& key, std::vector<SaveStep>& steps, Record& record, size_t& failed) {
  std::vector<size_t> of;
  for (size_t i = 0; i < steps.size(); ++i)
    if (steps[i].kind != Kind::Gone) of.push_back(i);
  const bool needed =
      of.size() > 1 || std::any_of(of.begin(), of.end(), [&](size_t i) { return WrittenInPlace(steps[i].kind); });
  if (!needed || key.empty()) return 0;
  for (const size_t i : of) {
    failed = i;
    if (steps[i].old.exists && steps[i].kind != Kind::Remove)
      if (const int err = ReadOld(steps[i])) return err;
  }
  // The new contents and the old files aside are on the disk before the
  // record says they are.
  std::vector<FolderRef> sideFolders;
  for (const SaveStep& s : steps)
    for (const Made* m : {&s.temp, &s.aside})
      if (m->place) sideFolders.push_back(m->place.folder);
  FolderRef flushFailed;
  if (const int err = FlushFolders(sideFolders, &flushFailed)) {
    failed = StepOfFolder(steps, flushFailed, failed);
    return err;
  }
  // A settings folder that takes a new file but then no bytes (a full disk)
  // is given up for the identity copies, which then stand beside the files.
  const FolderRef settings = SettingsFolder();
  const std::string settingsPath = settings ? settings->Path() : std::string();
  bool useSettings = settings != nullptr;
  for (;;) {
    std::vector<PendingCopy> copies;
    // A copy at home: 0, or the errno of the failure (EEXIST: every slot
    // there is held).
    const auto make = [&](const Place& home, bool identity) {
      PendingCopy c;
      c.identity = identity;
      const int err = CreateSideFile(key, home, true, c.made.place, c.made.id, c.made.fd);
      if (err == 0) copies.push_back(c);
      return err;
    };
    RecordBuilder builder(settings);
    Record r;
    for (const size_t i : of) {
      failed = i;
      SaveStep& s = steps[i];
      int err = make(s.home, false);
      if (err == EEXIST && useSettings && !pathwalk::SameFolder(s.home.folder, settings) &&
          AskHook("temp", settingsPath) == 0)
        err = make(SettingsHomeOf(s.real, settings), false);
      if (err == EEXIST) err = 0;  // no copy for this file: the others list the save
      if (err == 0 && WrittenInPlace(s.kind)) {
        const bool there = useSettings && AskHook("temp", settingsPath) == 0 &&
                           make(IdentityHomeIn(settings, s.old.id), true) == 0;
        if (!there) err = make(IdentityHomeIn(s.real.folder, s.old.id), true);
        if (err == EEXIST) err = 0;
      }
      if (err != 0) {
        DropCopies(copies);
        return FileErrorFromErrno(err, s.home.Path());
      }
      r.entries.push_back(builder.EntryOf(s));
    }
    if (copies.empty()) return 0;
    for (const PendingCopy& c : copies) r.copies.push_back(builder.SideAt(c.made.place, c.made.id));
    r.folders = builder.Folders();
    const std::string bytes = RecordBytes(r, key);
    if (bytes.size() > kRecordMax) {
      DropCopies(copies);
      return kErrBadFileName;
    }
    // The identity copies first: once any copy is whole, one that every name
    // of a file written in place finds is whole too.
    std::stable_partition(copies.begin(), copies.end(), [](const PendingCopy& c) { return c.identity; });
    std::vector<FolderRef> folders;
    int err = 0;
    bool settingsRefused = false;
    for (PendingCopy& c : copies) {
      const std::string path = c.made.place.Path();
      err = AskHook("record", path);
      if (err == 0 && !WriteAll(c.made.fd, bytes.data(), bytes.size())) err = LastError(path);
      if (err == 0 && ::fsync(c.made.fd) != 0) err = LastError(path);
      if (::close(c.made.fd) != 0 && err == 0) err = LastError(path);
      c.made.fd = -1;
      if (err != 0) {
        settingsRefused = c.identity && pathwalk::SameFolder(c.made.place.folder, settings);
        break;
      }
      folders.push_back(c.made.place.folder);
    }
    if (err == 0 && (err = FlushFolders(folders, &flushFailed)) != 0)
      failed = StepOfFolder(steps, flushFailed, failed);
    if (err != 0) {
      DropCopies(copies);
      if (settingsRefused && useSettings) {
        useSettings = false;
        continue;
      }
      return err;
    }
    record = std::move(r);
    return 0;
  }
}

// Puts a prepared step in place: a new content takes the old file's
// attributes just before its rename.
int CommitStep(SaveStep& s) {
  const WholeFile& f = *s.file;
  switch (s.kind) {
    case Kind::Gone:
      return AskHook("kill", f.path);
    case Kind::Remove:
      if (const int fault = AskHook("kill", f.path)) return fault;
      if (const int err = RenameNoReplace(s.real, s.aside.place)) return Errno(err, s.real.Path());
      s.touched = true;
      return 0;
    case Kind::InPlace:
    case Kind::InPlaceKept: {
      if (const int fault = AskHook("rename", f.path)) return fault;
      s.touched = true;  // a write that fails half-way is undone too
      const Ident id = s.old.id;
      return WriteInPlace(s.real, f.data, [&](const Look& l) { return SameFile(l.id, id); });
    }
    case Kind::Create:
    case Kind::Replace:
      if (const int fault = AskHook("rename", f.path)) return fault;
      if (const int err = fileattrs::GiveAttrs(s.temp.fd, s.attrs)) return Errno(err, s.real.Path());
      CloseFd(s.temp.fd);
      if (const int err = Rename(s.temp.place, s.real)) return Errno(err, s.real.Path());
      s.temp.place = Place{};
      s.touched = true;
      return 0;
  }
  return 0;
}

// Puts back what a step changed; false when that failed.
bool UndoStep(SaveStep& s) {
  if (!s.touched) return true;
  bool undone = true;
  switch (s.kind) {
    case Kind::InPlace:
    case Kind::InPlaceKept: {
      const Ident id = s.old.id;
      undone = WriteInPlace(s.real, s.oldBytes, [&](const Look& l) { return SameFile(l.id, id); }) == 0;
      break;
    }
    case Kind::Remove:
      undone = RenameNoReplace(s.aside.place, s.real) == 0;
      if (undone) s.aside.place = Place{};
      break;
    case Kind::Replace:
      // A copy of the old bytes is given the old file's attributes first.
      if (s.aside.fd >= 0) undone = fileattrs::GiveAttrs(s.aside.fd, s.attrs) == 0;
      undone = undone && Rename(s.aside.place, s.real) == 0;
      if (undone) {
        CloseFd(s.aside.fd);
        s.aside.place = Place{};
      }
      break;
    case Kind::Create:
      RemoveIdentified(s.real, s.temp.id);
      break;
    case Kind::Gone:
      break;
  }
  s.touched = false;
  return undone;
}

bool NamesAnyOf(const Record& r, const std::vector<SaveStep>& steps) {
  return std::any_of(r.entries.begin(), r.entries.end(), [&](const RecordEntry& e) {
    return std::any_of(steps.begin(), steps.end(), [&](const SaveStep& s) { return s.real == e.file; });
  });
}

}  // namespace

int WriteWholeFiles(const std::vector<WholeFile>& files, std::string* failedPath, SaveNotice* unresolved,
                    std::string* refusedLink) {
  // Where each file is: one walk of its path, its links followed only
  // where trust rule 8 allows; any other link refuses the save before
  // anything changes.
  std::vector<SaveStep> steps(files.size());
  std::vector<std::string> folders;
  for (size_t i = 0; i < files.size(); ++i) {
    SaveStep& s = steps[i];
    s.file = &files[i];
    if (!PathUsable(files[i].path)) continue;
    pathwalk::Walked w = pathwalk::Walk(files[i].path, pathwalk::Links::ForWrite, false);
    if (w.refusal == pathwalk::Refusal::None && w.place && !files[i].remove) {
      s.name = w.place;
      w = pathwalk::Follow(s.name, pathwalk::Links::ForWrite);
    }
    if (w.refusal != pathwalk::Refusal::None) {
      if (failedPath) *failedPath = files[i].path;
      if (refusedLink) *refusedLink = w.link;
      return RefusalError(w);
    }
    s.walkErr = w.err;
    if (!w.place) continue;
    if (!s.name) s.name = w.place;
    s.real = w.place;
    folders.push_back(s.real.folder->Path());
  }

  // One save at a time in a folder: the folders of the files are locked for
  // the whole save, the resolve of killed saves included.
  FolderLocks locks;
  std::string busy;
  if (locks.Take(folders, busy) != 0) {
    if (failedPath) {
      *failedPath = files.empty() ? busy : files.front().path;
      for (const SaveStep& s : steps)
        if (s.real && s.real.folder->Path() == busy) {
          *failedPath = s.file->path;
          break;
        }
    }
    return kErrSaveInUse;
  }

  // Killed saves of these files are finished or rolled back first. One that
  // can be neither is left as it stands and told to the caller: this save
  // puts its own files in place all the same, which leaves that record
  // stale.
  Resolver resolver;
  for (const WholeFile& f : files) {
    std::string failed, copy;
    if (!PathUsable(f.path)) continue;
    const int err = resolver.Run(f.path, failed, copy);
    if (err != 0 && unresolved && unresolved->err == 0) *unresolved = SaveNotice{err, failed.empty() ? f.path : failed, copy};
  }

  // The key names side files and signs the record; it is made here when
  // there is none yet, once the save is about to write.
  std::string key;
  int err = 0;
  size_t failed = 0;
  for (size_t i = 0; i < steps.size() && err == 0; ++i) {
    failed = i;
    if (!files[i].remove && (err = AskHook("write", files[i].path)) != 0) break;
    if (key.empty()) key = savekey::Key(true);
    err = PrepareStep(key, steps[i], resolver);
  }
  Record record;
  if (err == 0) err = WriteRecords(key, steps, record, failed);
  for (size_t i = 0; i < steps.size() && err == 0; ++i) {
    err = CommitStep(steps[i]);
    failed = i;
  }
  // What was put in place is on the disk before the record goes: a flush
  // that fails fails the save, which puts every file back.
  std::vector<FolderRef> fileFolders;
  for (const SaveStep& s : steps)
    if (s.touched) fileFolders.push_back(s.real.folder);
  if (err == 0) {
    FolderRef flushFailed;
    if ((err = FlushFolders(fileFolders, &flushFailed)) != 0) failed = StepOfFolder(steps, flushFailed, failed);
  }
  bool undone = true;
  if (err != 0) {
    for (size_t i = steps.size(); i-- > 0;) undone = UndoStep(steps[i]) && undone;
    if (failedPath) *failedPath = steps[failed].refused.empty() ? files[failed].path : steps[failed].refused;
    FlushFolders(fileFolders);  // what was put back, as far as it goes: the save has failed either way
  }
  if (err == 0) {
    // Every file holds its new content: the save is done. (A stopping point
    // for tests: the answer is not used.)
    for (const WholeFile& f : files) AskHook("done", f.path);
  }
  if (!undone) {
    // A file that could not be put back keeps the record and what was kept
    // aside, for the next open or save to put it back; the new contents not
    // yet in place go, so that the save is rolled back, never finished.
    for (SaveStep& s : steps) {
      CloseFd(s.temp.fd);
      CloseFd(s.aside.fd);
      if (!s.touched && !s.file->remove) Discard(s.temp);
    }
    return err;
  }
  // The record goes first, its folders flushed, so that a save stopped (or
  // a power lost) past this point leaves only leftovers; then what was kept
  // aside or not used. The save stands flushed by now: should this last
  // flush fail, a record a power loss brings back finds its files done.
  std::vector<FolderRef> recordFolders;
  for (const Side& c : record.copies) {
    RemoveSide(nullptr, c);
    recordFolders.push_back(c.place.folder);
  }
  FlushFolders(recordFolders);
  for (SaveStep& s : steps) DiscardSideFiles(s);
  if (err == 0) {
    // Records of earlier saves of these files that were found stale, or
    // that could not be resolved, are of no use now that the files hold
    // this save: were one applied later, it would undo this save.
    for (const Record& r : resolver.Stale()) RemoveRecordAndSides(r);
    for (const Record& r : resolver.Kept())
      if (NamesAnyOf(r, steps)) RemoveRecordAndSides(r);
  }
  return err;
}

int WriteWholeFileAtomic(const std::string& path, const std::string& data) {
  return WriteWholeFiles({WholeFile{path, data}});
}
