#include "platform/copylock.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/fixtures/asuser.h"

namespace {

// The names in a folder, hidden ones too.
QStringList Names(const std::string& folder) {
  return QDir(QFile::decodeName(folder.c_str()))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class CopyLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    dir_ = QFile::encodeName(tmp_.path()).toStdString();
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr, value ? value : ""});
    }
    ASSERT_EQ(::mkdir((dir_ + "/tmp").c_str(), 0777), 0);
    ::setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    for (const auto& s : saved_) {
      if (s.set)
        ::setenv(s.name, s.value.c_str(), 1);
      else
        ::unsetenv(s.name);
    }
  }
  // The folder the lock falls back on in the test's temporary folder.
  std::string Fallback() const { return dir_ + "/tmp/brenvolta-" + std::to_string(::geteuid()); }

  QTemporaryDir tmp_;
  std::string dir_;
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

}  // namespace

// XDG_RUNTIME_DIR holds the lock only where it is the user's own folder,
// not a link, that no one else may open: another user who may open it
// could hold the lock and keep the program from starting. Anything else
// falls back on a private folder of the user's in the temporary folder,
// made there; where someone else has that name, there is no such place.
TEST_F(CopyLockTest, TheRuntimeFolderIsOneOnlyTheUserCanReach) {
  const std::string run = dir_ + "/run";
  const struct {
    const char* what;
    mode_t mode;          // of run, made for the case; 0: not made
    uid_t owner;          // of run
    const char* value;    // XDG_RUNTIME_DIR; null: unset
    bool linked = false;  // the value names a link to run
    bool used = false;    // else the fallback
  } cases[] = {
      {"the user's private folder", 0700, ::geteuid(), "run", false, true},
      {"a folder others may open", 0755, ::geteuid(), "run"},
      {"another user's folder", 0700, kOtherUid, "run"},
      {"a link to the user's private folder", 0700, ::geteuid(), "link", true},
      {"a relative path", 0700, ::geteuid(), "relative"},
      {"unset", 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink((dir_ + "/link").c_str());
    ::rmdir(run.c_str());
    if (c.owner != ::geteuid() && !CanSwitchUsers()) continue;  // chown needs root
    if (c.mode != 0) {
      ASSERT_EQ(::mkdir(run.c_str(), c.mode), 0);
      ASSERT_EQ(::chmod(run.c_str(), c.mode), 0);
      ASSERT_EQ(::chown(run.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    }
    if (c.linked) {
      ASSERT_EQ(::symlink(run.c_str(), (dir_ + "/link").c_str()), 0);
    }
    const std::string value = !c.value                             ? ""
                              : std::string(c.value) == "relative" ? "run"
                                                                   : dir_ + "/" + c.value;
    if (c.value)
      ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(UserRuntimeFolder(), c.used ? run : Fallback());
  }
  struct stat st {};
  ASSERT_EQ(::lstat(Fallback().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // Another user's folder at the fallback's name is never used: no place,
  // and the lock then rests on the settings folder's own file alone.
  if (!CanSwitchUsers()) return;
  ::unsetenv("XDG_RUNTIME_DIR");
  ASSERT_EQ(::rmdir(Fallback().c_str()), 0);
  ASSERT_EQ(::mkdir(Fallback().c_str(), 0700), 0);
  ASSERT_EQ(::chown(Fallback().c_str(), kOtherUid, kOtherGid), 0);
  EXPECT_EQ(UserRuntimeFolder(), "");
  ASSERT_EQ(::mkdir((dir_ + "/settings").c_str(), 0700), 0);
  CopyLock first, second;
  EXPECT_EQ(first.Take(dir_ + "/settings/Brenvolta.lock", true), CopyLock::Taken);
  EXPECT_EQ(second.Take(dir_ + "/settings/Brenvolta.lock", true), CopyLock::Held);
}

// One holder at a time, whether the settings folder may be written (its
// private lock file is made there) or not (nothing is made there); the
// runtime folder's file goes when its holder lets go, and the next copy
// takes the lock.
TEST_F(CopyLockTest, ASecondHolderIsRefusedAndTheRuntimeFileGoesWithTheFirst) {
  for (const bool mayWrite : {true, false}) {
    SCOPED_TRACE(mayWrite ? "a folder that may be written" : "one that may not");
    const std::string settings = dir_ + (mayWrite ? "/writable" : "/locked");
    ASSERT_EQ(::mkdir(settings.c_str(), 0700), 0);
    const std::string lockFile = settings + "/Brenvolta.lock";
    CopyLock first, second;
    ASSERT_EQ(first.Take(lockFile, mayWrite), CopyLock::Taken);
    EXPECT_EQ(first.Take(lockFile, mayWrite), CopyLock::Taken);  // kept by its holder
    EXPECT_EQ(second.Take(lockFile, mayWrite), CopyLock::Held);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(Names(UserRuntimeFolder()), QStringList{QString::fromStdString(RuntimeLockName(lockFile))});
    struct stat st {};
    if (mayWrite) {
      ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    } else {
      EXPECT_TRUE(Names(settings).isEmpty());
    }
    first.Release();
    EXPECT_TRUE(Names(UserRuntimeFolder()).isEmpty());
    EXPECT_EQ(second.Take(lockFile, mayWrite), CopyLock::Taken);
  }
}
