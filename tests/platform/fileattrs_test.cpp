// A saved file's attributes are given so that at no moment anyone but its
// owner may do more with the new file than its final mode and access list
// allow: each state the file passes through while it is given them is
// either open to no one but its owner or the final one.
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/winfolder.h"
#include "tests/fixtures/asuser.h"
#include "tests/fixtures/savechild.h"

namespace {

// Users besides the two of asuser.h: one an access list names, and one
// neither in the file's group nor named anywhere.
constexpr uid_t kNamedUid = 65532;
constexpr uid_t kStrangerUid = 65531;

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// An access list as the kernel keeps it as an extended attribute: version
// 2, then entries of tag, permissions and id.
struct AclEntry {
  unsigned tag, perm;
  uint32_t id = 0xffffffff;
};
constexpr unsigned kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;

std::string Acl(std::initializer_list<AclEntry> entries) {
  std::string acl;
  const auto u16 = [&](unsigned v) {
    acl += static_cast<char>(v & 0xff);
    acl += static_cast<char>(v >> 8);
  };
  const auto u32 = [&](uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  u32(2);
  for (const AclEntry& e : entries) {
    u16(e.tag);
    u16(e.perm);
    u32(e.id);
  }
  return acl;
}

std::string Xattr(const std::string& path, const char* name) {
  char buf[4096];
  const ssize_t n = ::lgetxattr(path.c_str(), name, buf, sizeof buf);
  return n < 0 ? std::string("none") : std::string(buf, static_cast<size_t>(n));
}

// What the other users may open the file at path for, found by opening it
// as each of them: for the other user, who is in the file's group, the user
// the lists name, and a stranger, 1 for a read and 2 for a write.
struct Access {
  int group = 0, named = 0, stranger = 0;
  bool operator==(const Access&) const = default;
  bool Within(const Access& o) const {
    return (group & ~o.group) == 0 && (named & ~o.named) == 0 && (stranger & ~o.stranger) == 0;
  }
  bool None() const { return group == 0 && named == 0 && stranger == 0; }
  std::string Text() const {
    const auto rw = [](int a) { return std::string(a & 1 ? "r" : "-") + (a & 2 ? "w" : "-"); };
    return "group " + rw(group) + ", named " + rw(named) + ", stranger " + rw(stranger);
  }
};

int Opens(const std::string& path, uid_t uid, gid_t gid) {
  return RunAsUser(uid, gid, [&] {
    int got = 0;
    for (const auto& [flags, bit] : {std::pair{O_RDONLY, 1}, std::pair{O_WRONLY, 2}}) {
      const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        got |= bit;
        ::close(fd);
      }
    }
    return got;
  });
}

Access AccessOf(const std::string& path) {
  return {Opens(path, kOtherUid, kTestGid), Opens(path, kNamedUid, kNamedUid),
          Opens(path, kStrangerUid, kStrangerUid)};
}

std::string Bytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

void Put(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
}

std::string ReadAll(const std::string& path) {
  std::string data;
  ReadWholeFile(path, data);
  return data;
}

// A state the hook saw: the file's mode and who may open it.
struct State {
  std::string path;
  mode_t mode;
  Access access;
};

// The user for good, in a child that saves as the user.
void BecomeTheUser() {
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kTestGid, kTestGid, kTestGid) != 0 ||
      ::setresuid(kTestUid, kTestUid, kTestUid) != 0)
    ::_exit(99);
}

}  // namespace

// The user's document in a shared folder, and what a save does to it: the
// new file takes the old one's place, given the old one's owner, group,
// mode and access list. The fault hook's "attrs" points show each state the
// new file passes through on the way; who may open it is found by opening
// it as three other users. Each state is private to the owner or the final
// one (which the old file had), never in between: a group bit from the mode
// before the access list masks it, say. Rows: the user's save, the next
// save finishing a save killed just before its rename (the resolve), root
// saving the user's file (a change of owner, which takes the set-group-ID
// bit away, and then keeping that bit), a file without an access list, and
// a new file in a folder with a default list. The rows with access lists
// skip where the test folder's file system keeps none.
TEST(FileAttrsTest, ANewFileIsNeverOpenWiderThanItsFinalAttributes) {
  if (!CanSwitchUsers()) GTEST_SKIP() << "needs root to act as several users";
  // The other user shares the file's group: read it, never write it; the
  // named user may write; anyone else may read.
  const std::string shared =
      Acl({{kUserObj, 6}, {kUser, 6, kNamedUid}, {kGroupObj, 4}, {kMask, 6}, {kOther, 4}});
  const struct {
    const char* what;
    std::string acl;  // of the old file ("" none)
    mode_t mode;      // of the old file, the bits a list does not carry with a list
    bool exists;      // else a new file in a folder with a default list
    bool byRoot;
    bool killed;  // the save is killed before its rename; the next save finishes it
  } cases[] = {
      {"the user's file without a list, mode 640, saved", "", 0640, true, false, false},
      {"the user's file with a list, saved", shared, 0, true, false, false},
      {"the same, a killed save finished by the next save", shared, 0, true, false, true},
      {"root saves the user's set-group-ID file with a list", shared, 02000, true, true, false},
      {"a new file in a folder with a default list", "", 0, false, false, false},
  };
  bool listsChecked = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir top, settingsDir;
    ASSERT_TRUE(top.isValid() && settingsDir.isValid());
    const std::string root = Bytes(QFileInfo(top.path()).canonicalFilePath());
    const std::string settings = Bytes(QFileInfo(settingsDir.path()).canonicalFilePath());
    const std::string folder = root + "/band";
    // A pair, as a killed save is finished only where it wrote a record.
    const std::string doc = folder + "/doc.arr", companion = folder + "/doc.sty";
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    if (!c.byRoot) {
      ASSERT_TRUE(ChownTree(folder, kTestUid, kTestGid));
      ASSERT_TRUE(ChownTree(settings, kTestUid, kTestGid));
    }
    SetWinFolder(settings);

    const bool needsLists = !c.acl.empty() || !c.exists;
    if (needsLists && !listsChecked) {
      const std::string probe = folder + "/probe";
      Put(probe, "");
      const std::string list =
          Acl({{kUserObj, 6}, {kUser, 4, kNamedUid}, {kGroupObj, 4}, {kMask, 4}, {kOther, 0}});
      const int taken = ::setxattr(probe.c_str(), kAccessAcl, list.data(), list.size(), 0);
      const int err = errno;
      ::unlink(probe.c_str());
      if (taken != 0)
        GTEST_SKIP() << "the test folder's file system keeps no access lists: " << std::strerror(err);
      listsChecked = true;
    }

    // The old file, and who may open it: what the new one is to give.
    Access final;
    if (c.exists) {
      for (const std::string& f : {doc, companion}) {
        Put(f, "old");
        ASSERT_EQ(::chown(f.c_str(), kTestUid, kTestGid), 0);
        ASSERT_EQ(::chmod(f.c_str(), c.acl.empty() ? c.mode : 0600), 0);
        if (!c.acl.empty()) {
          ASSERT_EQ(::setxattr(f.c_str(), kAccessAcl, c.acl.data(), c.acl.size(), 0), 0)
              << std::strerror(errno);
          struct stat st {};
          ASSERT_EQ(::stat(f.c_str(), &st), 0);
          ASSERT_EQ(::chmod(f.c_str(), (st.st_mode & 0777) | c.mode), 0);
        }
      }
      final = AccessOf(doc);
    } else {
      // A file made in the folder by a plain create is what a new one is to
      // be like.
      const std::string def =
          Acl({{kUserObj, 7}, {kUser, 6, kNamedUid}, {kGroupObj, 4}, {kMask, 6}, {kOther, 0}});
      ASSERT_EQ(::setxattr(folder.c_str(), kDefaultAcl, def.data(), def.size(), 0), 0)
          << std::strerror(errno);
      const std::string plain = folder + "/plain";
      {
        EffectiveUser user;
        ASSERT_TRUE(user.Switched());
        const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);
      }
      final = AccessOf(plain);
      ::unlink(plain.c_str());
      EXPECT_FALSE(final.None()) << "the default list opens a new file to others";
    }
    struct stat before[2]{};
    const bool had = ::stat(doc.c_str(), &before[0]) == 0 && ::stat(companion.c_str(), &before[1]) == 0;
    const std::string oldAcl = Xattr(doc, kAccessAcl);

    std::vector<State> states;
    const FileFaultHook look = [&](const std::string& op, const std::string& path) {
      if (op != "attrs") return 0;
      struct stat st {};
      ::lstat(path.c_str(), &st);
      states.push_back({path, st.st_mode & 07777, AccessOf(path)});
      return 0;
    };
    const std::vector<WholeFile> save = {{doc, "new"}, {companion, "new"}};
    if (c.killed) {
      const int status = SaveInChild(save, EndAt("rename", 1), BecomeTheUser);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      ASSERT_EQ(ReadAll(doc), "old");
      EffectiveUser user;
      ASSERT_TRUE(user.Switched());
      SetFileFaultHook(look);
      EXPECT_EQ(ResolveKilledSave(doc), 0);
    } else if (c.byRoot) {
      SetFileFaultHook(look);
      EXPECT_EQ(WriteWholeFiles(save), 0);
    } else {
      EffectiveUser user;
      ASSERT_TRUE(user.Switched());
      SetFileFaultHook(look);
      EXPECT_EQ(WriteWholeFiles(save), 0);
    }
    SetFileFaultHook(nullptr);
    SetWinFolder("");

    for (const int i : {0, 1}) {
      const std::string& f = i == 0 ? doc : companion;
      SCOPED_TRACE(f);
      EXPECT_EQ(ReadAll(f), "new");
      struct stat after {};
      ASSERT_EQ(::stat(f.c_str(), &after), 0);
      if (had) {
        EXPECT_NE(after.st_ino, before[i].st_ino) << "a new file took the old one's place";
        EXPECT_EQ(after.st_mode & 07777, before[i].st_mode & 07777);
        EXPECT_EQ(Xattr(f, kAccessAcl), oldAcl);
        EXPECT_EQ(after.st_uid, before[i].st_uid);
        EXPECT_EQ(after.st_gid, before[i].st_gid);
      }
      EXPECT_EQ(AccessOf(f), final) << AccessOf(f).Text() << " against " << final.Text();
    }

    ASSERT_FALSE(states.empty()) << "no state of the new file was shown to the hook";
    for (size_t i = 0; i < states.size(); ++i) {
      const State& s = states[i];
      EXPECT_TRUE(s.access.Within(final))
          << "state " << i << " of " << s.path << ", mode " << std::oct << s.mode << ": " << s.access.Text()
          << "; at the end " << final.Text();
      EXPECT_TRUE(s.access.None() || s.access == final)
          << "state " << i << " of " << s.path
          << " is neither private nor the final one: " << s.access.Text();
    }
    EXPECT_EQ(states.back().access, final) << "the last step gives the final access";
  }
}
