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
#include "platform/savetrust.h"

using namespace fileimpl;
using fileattrs::Attrs;

namespace saveengine {

namespace {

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

// Whether what stands at a side file's place is that side file (trust
// rules 5 and 7): this user's regular file, the one recorded. The old file kept aside by a
// second name is its owner's; what a removal took aside is whatever stood
// at the name.
bool IsSide(const RecordEntry& e, const Side& side, const Look& l) {
  const bool stable = KeepsInodes(side.place.folder);
  if (!SameFile(side.id, l.id, stable)) return false;
  if (e.op == RecordOp::Remove && &side == &e.aside) return true;
  if (!S_ISREG(l.mode)) return false;
  if (l.uid == ::geteuid()) return true;
  return e.op == RecordOp::Replace && &side == &e.aside && stable && SameFile(e.aside.id, e.old) &&
         l.uid == e.attrs.uid;
}

bool ReadSide(const RecordEntry& e, const Side& side, std::string& data) {
  return ReadChecked(side.place, [&](const Look& l) { return IsSide(e, side, l); }, data);
}

// Looks at a side file: there (and the one recorded), missing, or changed.
Standing LookSide(const RecordEntry& e, const Side& side, bool& there, int& err) {
  there = false;
  if (side.folder < 0) return Standing::Consistent;
  Look look;
  if ((err = LookAt(side.place, look)) != 0) return Standing::Error;
  if (!look.exists) return Standing::Consistent;
  if (!IsSide(e, side, look)) return Standing::Changed;
  there = true;
  return Standing::Consistent;
}

// Where one file of a recorded save stands (trust rule 6).
Standing Examine(const RecordEntry& e, EntryState& st, int& err) {
  st = EntryState{};
  err = 0;
  Standing side = LookSide(e, e.temp, st.tempThere, err);
  if (side != Standing::Consistent) return side;
  side = LookSide(e, e.aside, st.asideThere, err);
  if (side != Standing::Consistent) return side;
  Look file;
  if ((err = LookAt(e.file, file)) != 0) return Standing::Error;
  const auto readFile = [&](std::string& data) {
    return ReadChecked(e.file, [&](const Look& l) { return SameFile(l.id, file.id); }, data);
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
      if ((SameFile(e.old, file.id, e.stable) || SameFile(e.aside.id, file.id, e.stable)) &&
          HoldsContent(data, e.oldSize, e.oldHash))
        st.where = EntryState::Before;  // the old file (or its copy put back)
      else if (SameFile(e.temp.id, file.id, e.stable) && HoldsContent(data, e.size, e.hash) && !st.tempThere)
        st.where = EntryState::After;
      else
        return Standing::Changed;
      st.newAtHand = st.where == EntryState::After || tempHoldsNew();
      return Standing::Consistent;
    case RecordOp::Create:
      if (!file.exists) {
        st.where = EntryState::Before;
      } else if (S_ISREG(file.mode) && SameFile(e.temp.id, file.id, e.stable) && !st.tempThere &&
                 readFile(data) && HoldsContent(data, e.size, e.hash)) {
        st.where = EntryState::After;
      } else {
        return Standing::Changed;
      }
      st.newAtHand = st.where == EntryState::After || tempHoldsNew();
      return Standing::Consistent;
    case RecordOp::InPlace: {
      if (!file.exists || !S_ISREG(file.mode) || !SameFile(e.old, file.id, e.stable)) return Standing::Changed;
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
      if (file.exists && SameFile(e.old, file.id, e.stable) && !st.asideThere &&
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


// Whether what stands at place is the file want (trust rule 7); anything
// else that landed there (what another user put at a side file's name just
// before the rename) is taken out again.
int CheckLanded(const Place& place, const Ident& want) {
  Look now;
  if (LookAt(place, now) != 0) return kErrSideChanged;
  if (now.exists && SameFile(now.id, want)) return 0;
  if (now.exists && !S_ISDIR(now.mode)) Unlink(place);
  return kErrSideChanged;
}

// Puts a side file in its file's place by a rename (trust rule 7): the side
// file is opened and checked first (this user's regular file, the one recorded,
// holding size and hash), given attrs when there are any, renamed (over
// what stands there when replace, else only where nothing does), and what
// then stands at the file's place is checked to be that very file. Should
// anything else have landed, it is taken out, and back (when given) goes
// back in its place.
int PutSideInPlace(const RecordEntry& e, const Side& side, long long size, const std::string& hash,
                   const Attrs* attrs, bool replace, const Side* back) {
  const int fd = OpenChecked(side.place, O_RDONLY, [&](const Look& l) { return IsSide(e, side, l); });
  if (fd < 0) return errno == ESTALE || errno == ELOOP || errno == ENOENT ? kErrSideChanged : Errno(errno, side.place.Path());
  Look held;
  std::string data;
  int err = LookFd(fd, held) && ReadAllFd(fd, data) && HoldsContent(data, size, hash) ? 0 : kErrSideChanged;
  if (err == 0 && attrs)
    if (const int a = fileattrs::GiveAttrs(fd, *attrs)) err = Errno(a, e.file.Path());
  ::close(fd);
  if (err != 0) return err;
  const int moved = replace ? Rename(side.place, e.file) : RenameNoReplace(side.place, e.file);
  if (moved != 0) return Errno(moved, e.file.Path());
  err = CheckLanded(e.file, held.id);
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
        failed = e.file.Path();
        return kErrOldCopyGone;
      }
    }
  }
  const auto fail = [&](int err, const RecordEntry& e) {
    failed = e.file.Path();
    return err;
  };
  // What stands at the file's place now is still what was examined.
  const auto still = [](const RecordEntry& e, const Ident& id) {
    Look look;
    return LookAt(e.file, look) == 0 && look.exists && SameFile(id, look.id, e.stable);
  };
  if (finish) {
    for (size_t i = 0; i < r.entries.size(); ++i) {
      const RecordEntry& e = r.entries[i];
      if (states[i].where != EntryState::Before) continue;
      if (const int fault = AskResolve(e.file.Path())) return fail(fault, e);
      switch (e.op) {
        case RecordOp::Replace:
          if (const int err = PutSideInPlace(e, e.temp, e.size, e.hash, &e.attrs, true, &e.aside)) return fail(err, e);
          break;
        case RecordOp::Create:
          if (const int err = PutSideInPlace(e, e.temp, e.size, e.hash, &e.attrs, false, nullptr)) return fail(err, e);
          break;
        case RecordOp::Remove:
          if (!still(e, e.old)) return fail(kErrSideChanged, e);
          if (const int err = Unlink(e.file); err != 0 && err != ENOENT) return fail(Errno(err, e.file.Path()), e);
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
      if (const int fault = AskResolve(e.file.Path())) return fail(fault, e);
      switch (e.op) {
        case RecordOp::Replace: {
          // The old file itself (a second name kept aside) has its
          // attributes; a copy of its bytes is given them.
          const bool copy = !e.stable || !SameFile(e.aside.id, e.old);
          if (const int err = PutSideInPlace(e, e.aside, e.oldSize, e.oldHash, copy ? &e.attrs : nullptr, true, nullptr))
            return fail(err, e);
          break;
        }
        case RecordOp::Create:
          if (!still(e, e.temp.id)) return fail(kErrSideChanged, e);
          if (const int err = Unlink(e.file); err != 0 && err != ENOENT) return fail(Errno(err, e.file.Path()), e);
          break;
        case RecordOp::InPlace: {
          // The old bytes go back into the same file, so every name keeps it.
          std::string old;
          if (!ReadSide(e, e.aside, old) || !HoldsContent(old, e.oldSize, e.oldHash)) return fail(kErrOldCopyGone, e);
          if (const int err = WriteInPlace(e.file, old, [&](const Look& l) { return SameFile(e.old, l.id, e.stable); }))
            return fail(err, e);
          break;
        }
        case RecordOp::Remove: {
          Look aside;
          if (LookAt(e.aside.place, aside) != 0 || !aside.exists || !IsSide(e, e.aside, aside))
            return fail(kErrSideChanged, e);
          if (const int err = RenameNoReplace(e.aside.place, e.file)) return fail(Errno(err, e.file.Path()), e);
          if (const int err = CheckLanded(e.file, aside.id)) return fail(err, e);
          break;
        }
      }
      acted = true;
    }
  }
  return 0;
}

}  // namespace

void RemoveSide(const RecordEntry* e, const Side& side) {
  if (side.folder < 0 || !side.place) return;
  Look look;
  if (LookAt(side.place, look) != 0 || !look.exists) return;
  const bool ours = e ? IsSide(*e, side, look)
                      : S_ISREG(look.mode) && look.uid == ::geteuid() &&
                            SameFile(side.id, look.id, KeepsInodes(side.place.folder));
  if (ours) Unlink(side.place);
}

int RemoveRecordAndSides(const Record& r) {
  std::vector<FolderRef> folders;
  for (const RecordEntry& e : r.entries) folders.push_back(e.file.folder);
  if (const int err = FlushFolders(folders)) return err;
  folders.clear();
  for (const Side& c : r.copies) {
    RemoveSide(nullptr, c);
    folders.push_back(c.place.folder);
  }
  // The save stands whole and flushed by now: should this flush fail, a
  // record a power loss brings back finds its files done.
  FlushFolders(folders);
  for (const RecordEntry& e : r.entries) {
    RemoveSide(&e, e.temp);
    RemoveSide(&e, e.aside);
  }
  return 0;
}

namespace {

// The old content of a file that a write in place left damaged, kept under
// a name of its own beside the copy the save kept: "<file>.old" (or
// ".old2" and on, where that name is taken), a second name of that copy or
// a copy of its bytes. No save removes it; the user does. Its path comes
// back (the copy's own where none could be made).
std::string KeepOldCopy(const RecordEntry& e) {
  Look aside;
  std::string old;
  const Place& from = e.aside.place;
  if (LookAt(from, aside) != 0 || !aside.exists || !ReadSide(e, e.aside, old)) return from.Path();
  for (int n = 1; n < 100; ++n) {
    const Place keep{from.folder, e.file.name + ".old" + (n > 1 ? std::to_string(n) : std::string())};
    Look there;
    if (LookAt(keep, there) != 0) break;
    if (there.exists) {
      if (SameFile(there.id, aside.id)) return keep.Path();
      continue;
    }
    if (::linkat(from.Dir(), from.name.c_str(), keep.Dir(), keep.name.c_str(), 0) == 0) return keep.Path();
    if (errno == EEXIST) continue;
    const int fd = ::openat(keep.Dir(), keep.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    const bool ok = WriteAll(fd, old.data(), old.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (ok && FlushFolders({keep.folder}) == 0) return keep.Path();
    Unlink(keep);
    break;
  }
  return from.Path();
}

}  // namespace

int Resolver::Run(const std::string& path, std::string& failed, std::string& oldCopy) {
  const std::string key = savekey::Key(false);
  Subject s = SubjectOf(path);
  if (!s.name) return 0;  // a path no write may take (trust rule 8): nothing of it is acted on
  if (key.empty()) return LookWithoutKey(s, failed);
  std::vector<Place> candidates = RecordsAtHomes(s, key);
  // Only a record of ours about this file is waited for: the folders it
  // may change are locked (the subject's and those of the files it
  // names), then everything is looked at again.
  std::vector<std::string> folders = {s.real.folder->Path(), s.name.folder->Path()};
  bool ours = false;
  for (const Place& c : candidates) {
    Found f = ReadRecordAt(c, key, s.settings);
    if (f.kind != Found::Whole || !PlaceRecord(f.record, f.copy, c.folder, s)) continue;
    ours = true;
    for (const RecordEntry& e : f.record.entries) folders.push_back(e.file.folder->Path());
  }
  if (!ours) return 0;
  FolderLocks locks;
  std::string busy;
  if (locks.Take(folders, busy) != 0) {
    failed = path;
    return kErrSaveInUse;
  }
  int result = 0;
  for (const Place& c : RecordsAtHomes(s, key)) {
    if (done_.count(c.Path())) continue;
    Found f = ReadRecordAt(c, key, s.settings);
    if (f.kind != Found::Whole) continue;
    s = SubjectOf(path);  // an earlier record may have moved the file
    if (!s.name || !PlaceRecord(f.record, f.copy, c.folder, s)) continue;
    for (const Side& copy : f.record.copies) done_.insert(copy.place.Path());
    std::vector<EntryState> states(f.record.entries.size());
    Standing standing = Standing::Consistent;
    int err = 0;
    std::string file;
    for (size_t i = 0; i < states.size() && standing == Standing::Consistent; ++i) {
      standing = Examine(f.record.entries[i], states[i], err);
      if (standing == Standing::Error) {
        file = f.record.entries[i].file.Path();
        err = Errno(err, file);
      }
    }
    if (standing == Standing::Changed) {
      stale_.push_back(std::move(f.record));  // a later save's files: never applied (trust rule 6)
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
        file = e.file.Path();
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
        // Once the files stand flushed, the record and what it kept go; a
        // flush that fails keeps them, for the next open to finish.
        if (err == 0 && (err = RemoveRecordAndSides(f.record)) != 0) file = f.record.entries.front().file.Path();
        if (err == 0) continue;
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
  for (const Side& c : r.copies) keep_.insert(c.place.Path());
  for (const RecordEntry& e : r.entries) {
    if (e.temp.folder >= 0) keep_.insert(e.temp.place.Path());
    if (e.aside.folder >= 0) keep_.insert(e.aside.place.Path());
  }
}

int Resolver::LookWithoutKey(const Subject& s, std::string& failed) {
  struct Homes {
    FolderRef folder;
    std::vector<std::string> names;
  };
  std::vector<Homes> byFolder;
  for (const Place& home : HomesOf(s)) {
    auto at = std::find_if(byFolder.begin(), byFolder.end(),
                           [&](const Homes& h) { return pathwalk::SameFolder(h.folder, home.folder); });
    if (at == byFolder.end()) at = byFolder.insert(byFolder.end(), Homes{home.folder, {}});
    at->names.push_back(home.name);
  }
  for (const Homes& homes : byFolder) {
    const int fd = ::openat(homes.folder->Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      if (pathwalk::SameFolder(homes.folder, s.real.folder) && err == EACCES) {
        failed = homes.folder->Path();  // one box for every file of the folder an open reads
        return kErrNotLookedFor;
      }
      continue;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (std::any_of(homes.names.begin(), homes.names.end(), [&](const std::string& h) { return IsRecordName(name, h); }))
        names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
      Found f = ReadRecordAt(Place{homes.folder, name}, std::string(), s.settings);
      if (f.kind == Found::Whole && PlaceRecord(f.record, f.copy, homes.folder, s)) {
        failed = f.record.entries.front().name.Path();  // the same for each file of the save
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
