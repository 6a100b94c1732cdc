// The save (WriteWholeFiles, files.h): the files of one save written
// together, under the save lock (savelock.h), after the resolve of what
// killed saves of them left (saveresolve.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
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
#include "platform/winfolder.h"

using namespace fileimpl;
using namespace saveengine;
using fileattrs::Attrs;

namespace {

// One file of a save on its way: where it goes, what stands there now, and
// what the save has done to it so far.
struct SaveStep {
  const WholeFile* file = nullptr;
  std::string name;       // the path as given, its folder canonical
  std::string real;       // the file the path names, links followed (canonical); for a removal the name
  std::string home;       // its side files are named after this: the file, or its name in the settings folder
  Look old;               // what stands there now
  bool existed = false;
  bool inPlace = false;   // rewritten in place (below)
  std::string temp;       // the new content at the file's home, private until it takes its place
  Ident tempId;
  int tempFd = -1;
  std::string aside;      // the old file (a second name, or a copy), or the removed one
  Ident asideId;
  int asideFd = -1;       // a copy's
  Attrs attrs;            // what the new file is given: the old one's, or a new file's
  bool haveOld = false;   // oldBytes holds the old content
  std::string oldBytes;
  bool touched = false;   // the file itself was changed (put in place or removed)
  std::string refused;    // the folder that refused the step, when one did
};

// Extended attributes beyond this many bytes do not fit a record: such a
// file is written in place, which keeps them.
constexpr size_t kAttrBudget = 16 * 1024;

int ReadOld(SaveStep& s) {
  if (s.haveOld) return 0;
  const Ident id = s.old.id;
  if (!ReadChecked(s.real, [&](const Look& l) { return l.id == id; }, s.oldBytes))
    return errno == ESTALE ? kErrPathFileAccess : LastError(s.real);
  s.haveOld = true;
  return 0;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Removes what a step made beside its file (only what it made).
void DiscardSideFiles(SaveStep& s) {
  CloseFd(s.tempFd);
  CloseFd(s.asideFd);
  RemoveIdentified(s.temp, s.tempId);
  RemoveIdentified(s.aside, s.asideId);
  s.temp.clear();
  s.aside.clear();
}

// Removes what killed saves of a file left at one of its homes, found at
// the names their slots give (no folder is listed): temporary files, and
// records of ours that a resolve found stale or that were cut short. Never
// a file a kept record names, never a record that is not ours, and nothing
// of another user or with another name but a second name of the file
// itself.
void RemoveLeftovers(const std::string& key, const std::string& home, const Look& file, const Resolver& resolver,
                     const std::string& settings, bool temps) {
  for (int k = 0; temps && k < kTempSlots; ++k) {
    const std::string path = SlotPath(key, home, false, k);
    Look look;
    if (LookAt(path, look) != 0 || !look.exists || !S_ISREG(look.mode) || resolver.Keeps(path)) continue;
    const bool secondName = file.exists && look.id.SameInode(file.id);
    if (!secondName && (look.uid != ::geteuid() || look.nlink != 1)) continue;
    ::unlink(path.c_str());
  }
  for (int k = 0; k < kRecordSlots; ++k) {
    const std::string path = SlotPath(key, home, true, k);
    if (resolver.Keeps(path)) continue;
    if (ReadRecordAt(path, key, settings).kind != Found::NotOurs) ::unlink(path.c_str());
  }
}

void RemoveLeftoversOf(const std::string& key, const std::string& file, const Resolver& resolver) {
  if (key.empty()) return;
  Look look;
  LookAt(file, look);
  const std::string settings = SettingsFolder();
  RemoveLeftovers(key, file, look, resolver, settings, true);
  if (!settings.empty()) RemoveLeftovers(key, SettingsHomeOf(file, settings), look, resolver, settings, true);
  // An identity home holds records only.
  if (look.exists) {
    RemoveLeftovers(key, IdentityHomeIn(FolderOf(file), look.id), look, resolver, settings, false);
    if (!settings.empty()) RemoveLeftovers(key, IdentityHomeIn(settings, look.id), look, resolver, settings, false);
  }
}

// Whether a folder's sticky bit keeps this process from renaming or
// removing a file of another user in it.
bool StickyRefuses(const std::string& folder, const Look& file) {
  struct stat st {};
  const uid_t me = ::geteuid();
  return me != 0 && ::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) && st.st_uid != me && file.uid != me;
}

// A name a removed file can be taken aside to: a free slot (or random name).
std::string FreeSideName(const std::string& key, const std::string& home) {
  std::string name;
  for (int i = 0; !(name = SideName(key, home, false, i)).empty(); ++i) {
    Look look;
    if (LookAt(name, look) == 0 && !look.exists) return name;
  }
  return std::string();
}

// A removal takes away the name itself, as a delete does: a symbolic link
// goes, not the file it points to. Refused, as a delete is, for a folder,
// for a file that may not be written, and when its folder may not be
// written (or keeps another user's file by its sticky bit).
int PrepareRemoval(const std::string& key, SaveStep& s, const Resolver& resolver) {
  s.home = s.real;
  RemoveLeftoversOf(key, s.real, resolver);
  if (const int err = LookAt(s.real, s.old)) return Errno(err, s.real);
  s.existed = s.old.exists;
  if (!s.existed) return 0;
  struct stat st {};
  if (::stat(s.real.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kErrPathFileAccess;
    if (::faccessat(AT_FDCWD, s.real.c_str(), W_OK, AT_EACCESS) != 0) return LastError(s.real);
  }
  const std::string folder = FolderOf(s.real);
  int err = AskHook("temp", folder);
  if (err == 0 && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) err = LastError(folder);
  if (err == 0 && StickyRefuses(folder, s.old)) err = kErrPathFileAccess;
  if (err == kErrPathFileAccess) s.refused = folder;
  if (err != 0) return err;
  // What is removed keeps its content in the record where it is a file, so
  // that it is known where inode numbers are not kept.
  if (S_ISREG(s.old.mode) && (err = ReadOld(s)) != 0) return err;
  s.aside = FreeSideName(key, s.real);
  if (s.aside.empty()) return kErrPathFileAccess;
  s.asideId = s.old.id;
  return 0;
}

// The folder of a file takes no new file: the file is saved in place, its
// old bytes kept in the settings folder (made when missing).
int KeepOldInSettingsFolder(const std::string& key, SaveStep& s) {
  s.inPlace = true;
  if (const int err = ReadOld(s)) return err;
  const std::string settings = WinFolder();
  s.home = SettingsHomeOf(s.real, SettingsFolder());
  int err = AskHook("temp", settings);
  if (err == 0) err = WriteTemp(key, s.home, s.oldBytes, s.aside, s.asideId, s.asideFd);
  if (err == 0) err = WriteTemp(key, s.home, s.file->data, s.temp, s.tempId, s.tempFd);
  if (err != 0) s.refused = settings;
  return err;
}

// Looks at the file of a step and prepares its new content and the old one
// aside. Nothing the user sees changes here.
int PrepareStep(const std::string& key, SaveStep& s, const Resolver& resolver) {
  const WholeFile& f = *s.file;
  if (!PathUsable(f.path)) return kErrBadFileName;
  if (f.remove) return PrepareRemoval(key, s, resolver);
  s.home = s.real;
  // What a killed save left goes before the file is looked at, so that a
  // second name it left does not count as one of the file's own.
  RemoveLeftoversOf(key, s.real, resolver);
  if (const int err = LookAt(s.real, s.old)) return Errno(err, s.real);
  s.existed = s.old.exists;
  if (s.existed) {
    // Only a regular file is replaced; a read-only one is refused as a write
    // in place would be, though its folder may allow a rename over it.
    if (!S_ISREG(s.old.mode)) return kErrPathFileAccess;
    if (::faccessat(AT_FDCWD, s.real.c_str(), W_OK, AT_EACCESS) != 0) return LastError(s.real);
  }

  // A file with more than one name is written in place, so that every name
  // keeps seeing it.
  s.inPlace = s.existed && s.old.nlink > 1;
  const std::string folder = FolderOf(s.real);
  int err = AskHook("temp", folder);
  if (err == 0 && !s.inPlace) {
    err = WriteTemp(key, s.real, f.data, s.temp, s.tempId, s.tempFd);
    // The new file is to have what the old one had: its owner and group,
    // mode and extended attributes (a new file, what a plain create would
    // give it). Where they cannot all be given (another user's file in a
    // shared folder, which a rename would also take from its owner or a
    // sticky folder keeps from being renamed over; attributes the file
    // system or the process refuses, or too many to record), the file is
    // written in place, which keeps them; the new content stays beside, as
    // for any write in place.
    if (err == 0 && s.existed) {
      const bool kept = fileattrs::ReadAttrs(s.real, s.attrs) && s.attrs.XattrBytes() <= kAttrBudget &&
                        fileattrs::GiveWhilePrivate(s.tempFd, s.attrs);
      if (!kept) s.inPlace = true;
    } else if (err == 0 && !fileattrs::NewFileAttrs(s.tempFd, folder, s.attrs)) {
      s.attrs.xattrs.clear();
    }
  }
  // The old file is kept aside until the save is over: a second name for
  // it where the file system has them, else a copy of its bytes. A file
  // rewritten in place always needs the copy.
  if (err == 0 && s.existed && !s.inPlace) {
    std::string name;
    for (int i = 0; !(name = SideName(key, s.real, false, i)).empty(); ++i) {
      if (::link(s.real.c_str(), name.c_str()) == 0) {
        s.aside = name;
        s.asideId = s.old.id;
        break;
      }
      if (errno != EEXIST) break;
    }
    if (s.aside.empty()) {
      err = ReadOld(s);
      if (err == 0) err = WriteTemp(key, s.real, s.oldBytes, s.aside, s.asideId, s.asideFd);
    }
  }
  if (err == 0 && s.inPlace) {
    err = ReadOld(s);
    if (err == 0) err = WriteTemp(key, s.real, s.oldBytes, s.aside, s.asideId, s.asideFd);
    if (err == 0 && s.temp.empty()) err = WriteTemp(key, s.real, f.data, s.temp, s.tempId, s.tempFd);
  }
  if (err != kErrPathFileAccess) return err;
  // The file may be written but its folder takes no new file.
  DiscardSideFiles(s);
  if (!s.existed) {
    s.refused = folder;
    return err;
  }
  return KeepOldInSettingsFolder(key, s);
}

// Builds a record: the folders it names, by their place in its list.
class RecordBuilder {
 public:
  explicit RecordBuilder(std::string settings) : settings_(std::move(settings)) {}
  int Folder(const std::string& folder) {
    for (size_t i = 0; i < folders_.size(); ++i)
      if (paths_[i] == folder) return static_cast<int>(i);
    RecFolder f;
    f.settings = !settings_.empty() && folder == settings_;
    f.hint = folder;
    folders_.push_back(f);
    paths_.push_back(folder);
    return static_cast<int>(folders_.size()) - 1;
  }
  Side SideAt(const std::string& path, const Ident& id) {
    Side s;
    if (path.empty()) return s;
    s.folder = Folder(FolderOf(path));
    s.name = NameOf(path);
    s.id = Ident{0, id.ino, id.bsec, id.bnsec};
    s.path = path;
    return s;
  }
  // What the record says of a prepared step.
  RecordEntry EntryOf(const SaveStep& s) {
    RecordEntry e;
    const WholeFile& f = *s.file;
    e.op = f.remove ? RecordOp::Remove : s.inPlace ? RecordOp::InPlace : s.existed ? RecordOp::Replace : RecordOp::Create;
    e.nameFolder = Folder(FolderOf(s.name));
    e.nameName = NameOf(s.name);
    e.folder = Folder(FolderOf(s.real));
    e.fileName = NameOf(s.real);
    if (s.existed) e.old = Ident{0, s.old.id.ino, s.old.id.bsec, s.old.id.bnsec};
    if (s.haveOld) {
      e.oldSize = static_cast<long long>(s.oldBytes.size());
      e.oldHash = savekey::ContentHash(s.oldBytes);
    }
    if (!f.remove) {
      e.size = static_cast<long long>(f.data.size());
      e.hash = savekey::ContentHash(f.data);
    }
    e.temp = SideAt(s.temp, s.tempId);
    e.aside = SideAt(s.aside, s.asideId);
    if (e.op == RecordOp::Replace || e.op == RecordOp::Create) e.attrs = s.attrs;
    e.path = s.real;
    return e;
  }
  std::vector<RecFolder> Folders() const { return folders_; }

 private:
  std::string settings_;
  std::vector<RecFolder> folders_;
  std::vector<std::string> paths_;
};

// A record copy being written.
struct PendingCopy {
  std::string path;
  Ident id;
  int fd = -1;
  bool identity = false;  // at an identity home
};

void DropCopies(std::vector<PendingCopy>& copies) {
  for (PendingCopy& c : copies) {
    CloseFd(c.fd);
    RemoveIdentified(c.path, c.id);
  }
  copies.clear();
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
// aside are flushed before, and those of the records after. record takes
// what was written; failed the step whose record failed.
int WriteRecords(const std::string& key, std::vector<SaveStep>& steps, Record& record, size_t& failed) {
  std::vector<size_t> of;
  for (size_t i = 0; i < steps.size(); ++i)
    if (!(steps[i].file->remove && !steps[i].existed)) of.push_back(i);
  const bool needed = of.size() > 1 || std::any_of(of.begin(), of.end(), [&](size_t i) { return steps[i].inPlace; });
  if (!needed || key.empty()) return 0;
  for (const size_t i : of) {
    failed = i;
    if (steps[i].existed && !steps[i].file->remove)
      if (const int err = ReadOld(steps[i])) return err;
  }
  // The new contents and the old files aside are on the disk before the
  // record says they are.
  std::set<std::string> sideFolders;
  for (const SaveStep& s : steps) {
    if (!s.temp.empty()) sideFolders.insert(FolderOf(s.temp));
    if (!s.aside.empty()) sideFolders.insert(FolderOf(s.aside));
  }
  SyncFolders(sideFolders);
  // A settings folder that takes a new file but then no bytes (a full disk)
  // is given up for the identity copies, which then stand beside the files.
  const std::string settings = SettingsFolder();
  bool useSettings = !settings.empty() && DirExists(settings);
  for (;;) {
    std::vector<PendingCopy> copies;
    // A copy at home: 0, or the errno of the failure (EEXIST: every slot
    // there is held).
    const auto make = [&](const std::string& home, bool identity) {
      PendingCopy c;
      c.identity = identity;
      const int err = CreateSideFile(key, home, true, c.path, c.id, c.fd);
      if (err == 0) copies.push_back(c);
      return err;
    };
    RecordBuilder builder(settings);
    Record r;
    for (const size_t i : of) {
      failed = i;
      SaveStep& s = steps[i];
      int err = make(s.home, false);
      if (err == EEXIST && useSettings && FolderOf(s.home) != settings && AskHook("temp", settings) == 0)
        err = make(SettingsHomeOf(s.real, settings), false);
      if (err == EEXIST) err = 0;  // no copy for this file: the others list the save
      if (err == 0 && s.inPlace) {
        const bool there = useSettings && AskHook("temp", settings) == 0 &&
                           make(IdentityHomeIn(settings, s.old.id), true) == 0;
        if (!there) err = make(IdentityHomeIn(FolderOf(s.real), s.old.id), true);
        if (err == EEXIST) err = 0;
      }
      if (err != 0) {
        DropCopies(copies);
        return FileErrorFromErrno(err, s.home);
      }
      r.entries.push_back(builder.EntryOf(s));
    }
    if (copies.empty()) return 0;
    for (const PendingCopy& c : copies) r.copies.push_back(builder.SideAt(c.path, c.id));
    r.folders = builder.Folders();
    const std::string bytes = RecordBytes(r, key);
    if (bytes.size() > kRecordMax) {
      DropCopies(copies);
      return kErrBadFileName;
    }
    // The identity copies first: once any copy is whole, one that every name
    // of a file written in place finds is whole too.
    std::stable_partition(copies.begin(), copies.end(), [](const PendingCopy& c) { return c.identity; });
    std::set<std::string> folders;
    int err = 0;
    bool settingsRefused = false;
    for (PendingCopy& c : copies) {
      err = AskHook("record", c.path);
      if (err == 0 && !WriteAll(c.fd, bytes.data(), bytes.size())) err = LastError(c.path);
      if (err == 0 && ::fsync(c.fd) != 0) err = LastError(c.path);
      if (::close(c.fd) != 0 && err == 0) err = LastError(c.path);
      c.fd = -1;
      if (err != 0) {
        settingsRefused = c.identity && FolderOf(c.path) == settings;
        break;
      }
      folders.insert(FolderOf(c.path));
    }
    if (err != 0) {
      DropCopies(copies);
      if (settingsRefused && useSettings) {
        useSettings = false;
        continue;
      }
      return err;
    }
    SyncFolders(folders);
    record = std::move(r);
    return 0;
  }
}

// Puts a prepared step in place: a new content takes the old file's
// attributes just before its rename.
int CommitStep(SaveStep& s) {
  const WholeFile& f = *s.file;
  if (f.remove) {
    if (const int fault = AskHook("kill", f.path)) return fault;
    if (!s.existed) return 0;
    if (const int err = RenameNoReplace(s.real, s.aside)) return Errno(err, s.real);
    s.touched = true;
    return 0;
  }
  if (const int fault = AskHook("rename", f.path)) return fault;
  if (s.inPlace) {
    s.touched = true;  // a write that fails half-way is undone too
    const Ident id = s.old.id;
    return WriteInPlace(s.real, f.data, [&](const Look& l) { return l.id == id; });
  }
  if (const int err = fileattrs::GiveAttrs(s.tempFd, s.attrs)) return Errno(err, s.real);
  CloseFd(s.tempFd);
  if (::rename(s.temp.c_str(), s.real.c_str()) != 0) return LastError(s.real);
  s.temp.clear();
  s.touched = true;
  return 0;
}

// Puts back what a step changed; false when that failed.
bool UndoStep(SaveStep& s) {
  if (!s.touched) return true;
  bool undone = true;
  if (s.inPlace) {
    const Ident id = s.old.id;
    undone = WriteInPlace(s.real, s.oldBytes, [&](const Look& l) { return l.id == id; }) == 0;
  } else if (s.file->remove) {
    undone = RenameNoReplace(s.aside, s.real) == 0;
    if (undone) s.aside.clear();
  } else if (s.existed) {
    // A copy of the old bytes is given the old file's attributes first.
    if (s.asideFd >= 0) undone = fileattrs::GiveAttrs(s.asideFd, s.attrs) == 0;
    undone = undone && ::rename(s.aside.c_str(), s.real.c_str()) == 0;
    if (undone) {
      CloseFd(s.asideFd);
      s.aside.clear();
    }
  } else {
    RemoveIdentified(s.real, s.tempId);
  }
  s.touched = false;
  return undone;
}

bool NamesAnyOf(const Record& r, const std::vector<SaveStep>& steps) {
  return std::any_of(r.entries.begin(), r.entries.end(), [&](const RecordEntry& e) {
    return std::any_of(steps.begin(), steps.end(), [&](const SaveStep& s) { return s.real == e.path; });
  });
}


}  // namespace

int WriteWholeFiles(const std::vector<WholeFile>& files, std::string* failedPath, SaveNotice* unresolved) {
  // Where each file is: its links followed, but never one another user
  // made (MayFollow), which refuses the save before anything changes.
  std::vector<SaveStep> steps(files.size());
  std::vector<std::string> folders;
  for (size_t i = 0; i < files.size(); ++i) {
    SaveStep& s = steps[i];
    s.file = &files[i];
    if (!PathUsable(files[i].path)) continue;
    s.name = CanonicalPath(files[i].path);
    bool followed = true;
    s.real = files[i].remove ? s.name : CanonicalPath(RealFileOf(files[i].path, followed));
    if (!followed) {
      if (failedPath) *failedPath = files[i].path;
      return kErrForeignLink;
    }
    folders.push_back(FolderOf(s.real));
  }

  // One save at a time in a folder: the folders of the files are locked for
  // the whole save, the resolve of killed saves included.
  FolderLocks locks;
  std::string busy;
  if (locks.Take(folders, busy) != 0) {
    if (failedPath) {
      *failedPath = files.empty() ? busy : files.front().path;
      for (size_t i = 0; i < files.size() && i < folders.size(); ++i)
        if (folders[i] == busy) {
          *failedPath = files[i].path;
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
  // What was put in place (or back) is on the disk before the record goes.
  std::set<std::string> fileFolders;
  for (const SaveStep& s : steps)
    if (s.touched) fileFolders.insert(FolderOf(s.real));
  bool undone = true;
  if (err != 0) {
    for (size_t i = steps.size(); i-- > 0;) undone = UndoStep(steps[i]) && undone;
    if (failedPath) *failedPath = steps[failed].refused.empty() ? files[failed].path : steps[failed].refused;
  }
  SyncFolders(fileFolders);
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
      CloseFd(s.tempFd);
      CloseFd(s.asideFd);
      if (!s.touched && !s.file->remove) {
        RemoveIdentified(s.temp, s.tempId);
        s.temp.clear();
      }
    }
    return err;
  }
  // The record goes first, its folders flushed, so that a save stopped (or
  // a power lost) past this point leaves only leftovers; then what was kept
  // aside or not used.
  std::set<std::string> recordFolders;
  for (const Side& c : record.copies) {
    RemoveSide(nullptr, c);
    recordFolders.insert(FolderOf(c.path));
  }
  SyncFolders(recordFolders);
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
