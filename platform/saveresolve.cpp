// The resolve of killed saves (saveresolve.h): where a recorded save
// stands, and its finish or roll-back.
#include "platform/saveresolve.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "platform/fileattrs.h"
#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/savekey.h"
#include "platform/savelock.h"

using namespace fileimpl;
using fileattrs::Attrs;

namespace saveengine {

// ---- A write in place stopped part way ----

// Whether a file written in place holds what a write of fresh over old,
// stopped anywhere (or, after a power loss, kept in part), leaves: every
// byte the old one or the new one at its place, and a length between the
// two.
bool IsTornWrite(const std::string& file, const std::string& old, const std::string& fresh) {
  if (file.size() > std::max(fresh.size(), old.size()) || file.size() < std::min(fresh.size(), old.size())) return false;
  for (size_t i = 0; i < file.size(); ++i) {
    const bool isNew = i < fresh.size() && file[i] == fresh[i];
    const bool isOld = i < old.size() && file[i] == old[i];
    if (!isNew && !isOld) return false;
  }
  return true;
}

// ---- Where a recorded save stands ----

// One file of a recorded save as it stands now.
struct EntryState {
  enum Where {
    Before,   // as the save found it
    After,    // as the save made it
    Torn,     // written in place part way: each byte old or new
    Damaged,  // written in place, then left neither old, new nor a mix (a power loss's zeros or stale blocks)
  } where = Before;
  bool tempThere = false;
  bool asideThere = false;
  bool newAtHand = false;  // its new content is in place, or whole in its temporary file
};

// What a record's files show.
enum class Standing {
  Consistent,  // every file stands as the recorded save left it
  Changed,     // some file is not what the save made or found: the record is stale
  Error,       // a file could not be looked at
};

bool HoldsContent(const std::string& data, long long size, const std::string& hash) {
  return static_cast<long long>(data.size()) == size && savekey::ContentHash(data) == hash;
}

// Whether a file found now is the recorded one, where the file system keeps
// inode numbers (elsewhere its content tells).
bool IsRecordedFile(const Ident& recorded, bool stable, const Look& now) { return !stable || recorded.Recorded(now.id); }

// Whether what stands at a side file's place is that side file: this
// user's regular file, the one recorded. The old file kept aside by a
// second name is its owner's; what a removal took aside is whatever stood
// at the name.
bool IsSide(const RecordEntry& e, const Side& side, const Look& l) {
  const bool stable = KeepsInodes(FolderOf(side.path));
  if (!IsRecordedFile(side.id, stable, l)) return false;
  if (e.op == RecordOp::Remove && &side == &e.aside) return true;
  if (!S_ISREG(l.mode)) return false;
  if (l.uid == ::geteuid()) return true;
  return e.op == RecordOp::Replace && &side == &e.aside && stable && e.aside.id.Recorded(e.old) &&
         l.uid == e.attrs.uid;
}

bool ReadSide(const RecordEntry& e, const Side& side, std::string& data) {
  return ReadChecked(side.path, [&](const Look& l) { return IsSide(e, side, l); }, data);
}

// Looks at a side file: there (and the one recorded), missing, or changed.
Standing LookSide(const RecordEntry& e, const Side& side, bool& there, int& err) {
  there = false;
  if (side.folder < 0) return Standing::Consistent;
  Look look;
  if ((err = LookAt(side.path, look)) != 0) return Standing::Error;
  if (!look.exists) return Standing::Consistent;
  if (!IsSide(e, side, look)) return Standing::Changed;
  there = true;
  return Standing::Consistent;
}

Standing Examine(const RecordEntry& e, EntryState& st, int& err) {
  st = EntryState{};
  err = 0;
  Standing side = LookSide(e, e.temp, st.tempThere, err);
  if (side != Standing::Consistent) return side;
  side = LookSide(e, e.aside, st.asideThere, err);
  if (side != Standing::Consistent) return side;
  Look file;
  if ((err = LookAt(e.path, file)) != 0) return Standing::Error;
  const auto readFile = [&](std::string& data) {
    return ReadChecked(e.path, [&](const Look& l) { return l.id == file.id; }, data);
  };
  const auto tempHoldsNew = [&] {
    std::string data;
    return st.tempThere && ReadSide(e, e.temp, data) && HoldsContent(data, e.size, e.hash);
  };
  std::string data;
  switch (e.op) {
    case RecordOp::Replace:
      if (!file.exists || !S_ISREG(file.mode)) return Standing::Changed;
      if (!readFile(data)) return (err = EIO), Standing::Error;
      if ((IsRecordedFile(e.old, e.stable, file) || IsRecordedFile(e.aside.id, e.stable, file)) &&
          HoldsContent(data, e.oldSize, e.oldHash))
        st.where = EntryState::Before;  // the old file (or its copy put back)
      else if (IsRecordedFile(e.temp.id, e.stable, file) && HoldsContent(data, e.size, e.hash) && !st.tempThere)
        st.where = EntryState::After;
      else
        return Standing::Changed;
      st.newAtHand = st.where == EntryState::After || tempHoldsNew();
      return Standing::Consistent;
    case RecordOp::Create:
      if (!file.exists) {
        st.where = EntryState::Before;
      } else if (S_ISREG(file.mode) && IsRecordedFile(e.temp.id, e.stable, file) && !st.tempThere &&
                 readFile(data) && HoldsContent(data, e.size, e.hash)) {
        st.where = EntryState::After;
      } else {
        return Standing::Changed;
      }
      st.newAtHand = st.where == EntryState::After || tempHoldsNew();
      return Standing::Consistent;
    case RecordOp::InPlace: {
      if (!file.exists || !S_ISREG(file.mode) || !IsRecordedFile(e.old, e.stable, file)) return Standing::Changed;
      if (!readFile(data)) return (err = EIO), Standing::Error;
      if (HoldsContent(data, e.size, e.hash)) {
        st.where = EntryState::After;
      } else if (HoldsContent(data, e.oldSize, e.oldHash)) {
        st.where = EntryState::Before;
      } else {
        // Neither: a write of ours stopped part way, one a power loss left
        // damaged, or a rewrite since. The old bytes kept aside and the new
        // ones beside tell; without the old ones the file cannot be put
        // back, which is said as such.
        std::string old, fresh;
        const bool freshWhole = st.tempThere && ReadSide(e, e.temp, fresh) && HoldsContent(fresh, e.size, e.hash);
        const bool oldWhole = st.asideThere && ReadSide(e, e.aside, old) && HoldsContent(old, e.oldSize, e.oldHash);
        const long long len = static_cast<long long>(data.size());
        if (freshWhole && !st.asideThere)
          st.where = EntryState::Torn;
        else if (freshWhole && oldWhole && IsTornWrite(data, old, fresh))
          st.where = EntryState::Torn;
        else if (oldWhole && e.stable && len >= std::min(e.oldSize, e.size) && len <= std::max(e.oldSize, e.size))
          st.where = EntryState::Damaged;  // the very file, of a length the write could leave
        else
          return Standing::Changed;
      }
      st.newAtHand = st.where == EntryState::After;
      return Standing::Consistent;
    }
    case RecordOp::Remove:
      if (file.exists && IsRecordedFile(e.old, e.stable, file) && !st.asideThere &&
          (e.stable || !S_ISREG(file.mode) || (readFile(data) && HoldsContent(data, e.oldSize, e.oldHash))))
        st.where = EntryState::Before;
      else if (!file.exists)
        st.where = EntryState::After;
      else
        return Standing::Changed;
      st.newAtHand = true;
      return Standing::Consistent;
  }
  return Standing::Changed;
}

// Asks the fault hook before each step of a resolve.
int AskResolve(const std::string& path) { return AskHook("resolve", path); }


// Whether what stands at place is the file want; anything else that landed
// there (what another user put at a side file's name just before the
// rename) is taken out again.
int CheckLanded(const std::string& place, const Ident& want) {
  Look now;
  if (LookAt(place, now) != 0) return kErrSideChanged;
  if (now.exists && now.id.SameInode(want)) return 0;
  if (now.exists && !S_ISDIR(now.mode)) ::unlink(place.c_str());
  return kErrSideChanged;
}

// Puts a side file in its file's place by a rename: the side file is
// opened and checked first (this user's regular file, the one recorded,
// holding size and hash), given attrs when there are any, renamed (over
// what stands there when replace, else only where nothing does), and what
// then stands at the file's place is checked to be that very file. Should
// anything else have landed, it is taken out, and back (when given) goes
// back in its place.
int PutSideInPlace(const RecordEntry& e, const Side& side, long long size, const std::string& hash,
                   const Attrs* attrs, bool replace, const Side* back) {
  const int fd = OpenChecked(side.path, O_RDONLY, [&](const Look& l) { return IsSide(e, side, l); });
  if (fd < 0) return errno == ESTALE || errno == ELOOP || errno == ENOENT ? kErrSideChanged : Errno(errno, side.path);
  Look held;
  std::string data;
  int err = LookFd(fd, held) && ReadAllFd(fd, data) && HoldsContent(data, size, hash) ? 0 : kErrSideChanged;
  if (err == 0 && attrs)
    if (const int a = fileattrs::GiveAttrs(fd, *attrs)) err = Errno(a, e.path);
  ::close(fd);
  if (err != 0) return err;
  const int moved = replace ? (::rename(side.path.c_str(), e.path.c_str()) == 0 ? 0 : errno)
                            : RenameNoReplace(side.path, e.path);
  if (moved != 0) return Errno(moved, e.path);
  err = CheckLanded(e.path, held.id);
  if (err != 0 && back) PutSideInPlace(e, *back, e.oldSize, e.oldHash, nullptr, false, nullptr);
  return err;
}

// Finishes (finish) or rolls back a consistent recorded save; 0, or the
// error number with failed naming the file. acted tells whether it changed
// any file before it failed.
int ApplyRecord(const Record& r, const std::vector<EntryState>& states, bool finish, std::string& failed, bool& acted) {
  acted = false;
  if (!finish) {
    // Every file the roll-back must put back needs its old copy: without
    // it, nothing is changed, and that is said.
    for (size_t i = 0; i < r.entries.size(); ++i) {
      const RecordEntry& e = r.entries[i];
      const EntryState& s = states[i];
      const bool putBack = (e.op == RecordOp::Replace && s.where == EntryState::After) ||
                           (e.op == RecordOp::InPlace && s.where != EntryState::Before) ||
                           (e.op == RecordOp::Remove && s.where == EntryState::After);
      if (putBack && !s.asideThere) {
        failed = e.path;
        return kErrOldCopyGone;
      }
    }
  }
  const auto fail = [&](int err, const RecordEntry& e) {
    failed = e.path;
    return err;
  };
  // What stands at the file's place now is still what was examined.
  const auto still = [](const RecordEntry& e, const Ident& id) {
    Look look;
    return LookAt(e.path, look) == 0 && look.exists && IsRecordedFile(id, e.stable, look);
  };
  if (finish) {
    for (size_t i = 0; i < r.entries.size(); ++i) {
      const RecordEntry& e = r.entries[i];
      if (states[i].where != EntryState::Before) continue;
      if (const int fault = AskResolve(e.path)) return fail(fault, e);
      switch (e.op) {
        case RecordOp::Replace:
          if (const int err = PutSideInPlace(e, e.temp, e.size, e.hash, &e.attrs, true, &e.aside)) return fail(err, e);
          break;
        case RecordOp::Create:
          if (const int err = PutSideInPlace(e, e.temp, e.size, e.hash, &e.attrs, false, nullptr)) return fail(err, e);
          break;
        case RecordOp::Remove:
          if (!still(e, e.old)) return fail(kErrSideChanged, e);
          if (::unlink(e.path.c_str()) != 0 && errno != ENOENT) return fail(Errno(errno, e.path), e);
          break;
        case RecordOp::InPlace:
          break;  // holds its new content, or the save is not finished
      }
      acted = true;
    }
  } else {
    for (size_t i = r.entries.size(); i-- > 0;) {
      const RecordEntry& e = r.entries[i];
      const EntryState& s = states[i];
      if (s.where == EntryState::Before) continue;
      if (const int fault = AskResolve(e.path)) return fail(fault, e);
      switch (e.op) {
        case RecordOp::Replace: {
          // The old file itself (a second name kept aside) has its
          // attributes; a copy of its bytes is given them.
          const bool copy = !e.stable || !e.aside.id.Recorded(e.old);
          if (const int err = PutSideInPlace(e, e.aside, e.oldSize, e.oldHash, copy ? &e.attrs : nullptr, true, nullptr))
            return fail(err, e);
          break;
        }
        case RecordOp::Create:
          if (!still(e, e.temp.id)) return fail(kErrSideChanged, e);
          if (::unlink(e.path.c_str()) != 0 && errno != ENOENT) return fail(Errno(errno, e.path), e);
          break;
        case RecordOp::InPlace: {
          // The old bytes go back into the same file, so every name keeps it.
          std::string old;
          if (!ReadSide(e, e.aside, old) || !HoldsContent(old, e.oldSize, e.oldHash)) return fail(kErrOldCopyGone, e);
          if (const int err = WriteInPlace(e.path, old, [&](const Look& l) { return IsRecordedFile(e.old, e.stable, l); }))
            return fail(err, e);
          break;
        }
        case RecordOp::Remove: {
          Look aside;
          if (LookAt(e.aside.path, aside) != 0 || !aside.exists || !IsSide(e, e.aside, aside))
            return fail(kErrSideChanged, e);
          if (const int err = RenameNoReplace(e.aside.path, e.path)) return fail(Errno(err, e.path), e);
          if (const int err = CheckLanded(e.path, aside.id)) return fail(err, e);
          break;
        }
      }
      acted = true;
    }
  }
  return 0;
}

// Removes a side file or a copy of a record, only where it is the one
// recorded.
void RemoveSide(const RecordEntry* e, const Side& side) {
  if (side.folder < 0 || side.path.empty()) return;
  Look look;
  if (LookAt(side.path, look) != 0 || !look.exists) return;
  const bool ours = e ? IsSide(*e, side, look)
                      : S_ISREG(look.mode) && look.uid == ::geteuid() &&
                            IsRecordedFile(side.id, KeepsInodes(FolderOf(side.path)), look);
  if (ours) ::unlink(side.path.c_str());
}

// Removes a record's copies (their folders flushed, so that a resolved or
// finished save does not come back after a power loss), then the side
// files it names: each only where it is the one recorded.
void RemoveRecordAndSides(const Record& r) {
  std::set<std::string> folders;
  for (const RecordEntry& e : r.entries) folders.insert(FolderOf(e.path));
  SyncFolders(folders);
  folders.clear();
  for (const Side& c : r.copies) {
    RemoveSide(nullptr, c);
    folders.insert(FolderOf(c.path));
  }
  SyncFolders(folders);
  for (const RecordEntry& e : r.entries) {
    RemoveSide(&e, e.temp);
    RemoveSide(&e, e.aside);
  }
}

// The old content of a file that a write in place left damaged, kept under
// a name of its own beside the copy the save kept: "<file>.old" (or
// ".old2" and on, where that name is taken), a second name of that copy or
// a copy of its bytes. No save removes it; the user does. Its path comes
// back (the copy's own where none could be made).
std::string KeepOldCopy(const RecordEntry& e) {
  Look aside;
  std::string old;
  if (LookAt(e.aside.path, aside) != 0 || !aside.exists || !ReadSide(e, e.aside, old)) return e.aside.path;
  for (int n = 1; n < 100; ++n) {
    const std::string name = NameOf(e.path) + ".old" + (n > 1 ? std::to_string(n) : std::string());
    const std::string path = InFolder(FolderOf(e.aside.path), name);
    Look there;
    if (LookAt(path, there) != 0) break;
    if (there.exists) {
      if (there.id.SameInode(aside.id)) return path;
      continue;
    }
    if (::link(e.aside.path.c_str(), path.c_str()) == 0) return path;
    if (errno == EEXIST) continue;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    const bool ok = WriteAll(fd, old.data(), old.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) {
      SyncFolders({FolderOf(path)});
      return path;
    }
    ::unlink(path.c_str());
    break;
  }
  return e.aside.path;
}


int Resolver::Run(const std::string& path, std::string& failed, std::string& oldCopy) {
  const std::string key = savekey::Key(false);
  Subject s = SubjectOf(path);
  if (key.empty()) return LookWithoutKey(s, failed);
  std::vector<std::string> candidates = RecordsAtHomes(s, key);
  // Only a record of ours about this file is waited for: the folders it
  // may change are locked (the subject's and those of the files it
  // names), then everything is looked at again.
  std::vector<std::string> folders = {FolderOf(s.real), FolderOf(s.name)};
  bool ours = false;
  for (const std::string& c : candidates) {
    Found f = ReadRecordAt(c, key, s.settings);
    if (f.kind != Found::Whole || !PlaceRecord(f.record, f.copy, FolderOf(c), s)) continue;
    ours = true;
    for (const RecordEntry& e : f.record.entries) folders.push_back(FolderOf(e.path));
  }
  if (!ours) return 0;
  FolderLocks locks;
  std::string busy;
  if (locks.Take(folders, busy) != 0) {
    failed = path;
    return kErrSaveInUse;
  }
  int result = 0;
  for (const std::string& c : RecordsAtHomes(s, key)) {
    if (done_.count(c)) continue;
    Found f = ReadRecordAt(c, key, s.settings);
    if (f.kind != Found::Whole) continue;
    s = SubjectOf(path);  // an earlier record may have moved the file
    if (!PlaceRecord(f.record, f.copy, FolderOf(c), s)) continue;
    for (const Side& copy : f.record.copies) done_.insert(copy.path);
    std::vector<EntryState> states(f.record.entries.size());
    Standing standing = Standing::Consistent;
    int err = 0;
    std::string file;
    for (size_t i = 0; i < states.size() && standing == Standing::Consistent; ++i) {
      standing = Examine(f.record.entries[i], states[i], err);
      if (standing == Standing::Error) {
        file = f.record.entries[i].path;
        err = Errno(err, file);
      }
    }
    if (standing == Standing::Changed) {
      stale_.push_back(std::move(f.record));  // a later save's files: never applied
      continue;
    }
    std::string copy;
    if (standing == Standing::Consistent) {
      const auto damaged = std::find_if(states.begin(), states.end(),
                                        [](const EntryState& st) { return st.where == EntryState::Damaged; });
      if (damaged != states.end()) {
        // Neither finished nor rolled back: the old content is kept where
        // the user finds it, and the record stays until a save of the file.
        const RecordEntry& e = f.record.entries[static_cast<size_t>(damaged - states.begin())];
        copy = KeepOldCopy(e);
        file = e.path;
        err = kErrDamaged;
      } else {
        const bool finish =
            std::all_of(states.begin(), states.end(), [](const EntryState& st) { return st.newAtHand; });
        bool acted = false;
        err = ApplyRecord(f.record, states, finish, file, acted);
        // A new content that is no longer the one recorded (someone
        // changed it meanwhile) is not put in place: the save is rolled
        // back instead, where nothing was changed yet.
        if (err == kErrSideChanged && finish && !acted) err = ApplyRecord(f.record, states, false, file, acted);
        if (err == 0) {
          RemoveRecordAndSides(f.record);
          continue;
        }
      }
    }
    Keep(f.record);
    kept_.push_back(std::move(f.record));
    if (result == 0) {
      result = err;
      failed = file;
      oldCopy = copy;
    }
  }
  return result;
}

void Resolver::Keep(const Record& r) {
  for (const Side& c : r.copies) keep_.insert(c.path);
  for (const RecordEntry& e : r.entries) {
    if (e.temp.folder >= 0) keep_.insert(e.temp.path);
    if (e.aside.folder >= 0) keep_.insert(e.aside.path);
  }
}


// Without a key no record can be checked, so none is acted on. One that
// looks like one of ours about this file (a private file of this user,
// whole but for its mac, naming this file) is said, naming the first file
// of its save, and its side files stay; where the folder cannot even be
// listed, that is said, naming the folder.
int Resolver::LookWithoutKey(const Subject& s, std::string& failed) {
  std::map<std::string, std::vector<std::string>> homesByFolder;
  for (const std::string& home : HomesOf(s)) homesByFolder[FolderOf(home)].push_back(home);
  for (const auto& [folder, homes] : homesByFolder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
      if (folder == FolderOf(s.real) && errno == EACCES) {
        failed = folder;  // one box for every file of the folder an open reads
        return kErrNotLookedFor;
      }
      continue;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (std::any_of(homes.begin(), homes.end(), [&](const std::string& h) { return IsRecordName(name, h); }))
        names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
      const std::string p = InFolder(folder, name);
      Found f = ReadRecordAt(p, std::string(), s.settings);
      if (f.kind == Found::Whole && PlaceRecord(f.record, f.copy, folder, s)) {
        failed = f.record.entries.front().name;  // the same for each file of the save
        return kErrUnchecked;
      }
    }
  }
  return 0;
}

}  // namespace saveengine

using namespace saveengine;

int ResolveKilledSave(const std::string& path, std::string* failedPath, std::string* oldCopy) {
  if (!PathUsable(path)) return 0;
  Resolver resolver;
  std::string failed, copy;
  const int err = resolver.Run(path, failed, copy);
  if (err != 0 && failedPath) *failedPath = failed;
  if (err != 0 && oldCopy) *oldCopy = copy;
  return err;
}
