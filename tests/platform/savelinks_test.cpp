// What a save follows through symbolic links, with two users on one
// machine: the user (kTestUid) saves through WriteWholeFiles, another user
// (kOtherUid) puts links on the way. A write follows a link only where no
// one but the user, root or the owner of its folder can have put it there,
// on every part of the path, and no swap of a folder between the walk of
// the path and the write sends the save elsewhere. Root acts as the two
// users; elsewhere the tests skip.
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/winfolder.h"
#include "tests/fixtures/asuser.h"
#include "tests/fixtures/linktrees.h"

namespace {

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

class SaveLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanSwitchUsers()) GTEST_SKIP() << "needs root to act as two users";
    ASSERT_TRUE(base_.isValid());
    ASSERT_EQ(::chmod(B().c_str(), 0755), 0);
    ASSERT_TRUE(MakeFolder(B("settings"), kTestUid, kTestGid, 0700));
    SetWinFolder(B("settings"));
  }
  void TearDown() override {
    SetFileFaultHook(nullptr);
    SetWinFolder("");
  }
  std::string B(const std::string& below = "") const {
    return Bytes(base_.path()) + (below.empty() ? "" : "/" + below);
  }
  // The user's home with a private folder (mode 700) holding a song, its
  // style file and an important file, and an empty folder of the user's
  // for songs.
  void MakeHome() {
    ASSERT_TRUE(MakeFolder(B("home"), kTestUid, kTestGid, 0755));
    ASSERT_TRUE(MakeFolder(B("home/music"), kTestUid, kTestGid, 0700));
    ASSERT_TRUE(MakeFile(B("home/music/song.arr"), "private arr", kTestUid, kTestGid));
    ASSERT_TRUE(MakeFile(B("home/music/song.sty"), "private sty", kTestUid, kTestGid));
    ASSERT_TRUE(MakeFile(B("home/music/important.txt"), "important", kTestUid, kTestGid));
  }
  // A save of the song and its style file at folder, as the user, with a
  // fault hook: its result, the file and the link it names when refused.
  struct Result {
    int err = -1;
    std::string failed, link;
  };
  Result SaveAsUser(const std::string& folder, const FileFaultHook& hook = {}) {
    std::string text;
    const int rc = RunAsUser(
        kTestUid, kTestGid,
        [&](std::string& out) {
          SetFileFaultHook(hook);
          std::string failed, link;
          const int err = WriteWholeFiles({{folder + "/song.arr", "new arr"}, {folder + "/song.sty", "new sty"}},
                                          &failed, nullptr, &link);
          out = std::to_string(err) + "\n" + failed + "\n" + link;
          return 0;
        },
        text);
    Result r;
    if (rc != 0) return r;
    const size_t a = text.find('\n'), b = text.find('\n', a + 1);
    r.err = std::stoi(text.substr(0, a));
    r.failed = text.substr(a + 1, b - a - 1);
    r.link = text.substr(b + 1);
    return r;
  }

  QTemporaryDir base_;
};

// A shared copy of the song in shared/band, the private one in the user's
// home. After the user read the shared copy, the other user moves band
// aside and puts a link to the user's private folder in its place: the
// save is refused, naming the file and the link, and nothing changes in
// either folder. With the swap made instead while the save runs (just
// before its first file takes its place), the save goes on in the folder
// its walk opened, which is where the shared copy still is.
TEST_F(SaveLinksTest, AFolderOnTheWaySwappedForAnotherUsersLinkSendsNoSaveIntoAPrivateFolder) {
  const struct {
    const char* what;
    mode_t shared;
    uid_t bandOwner;
    mode_t band;
  } cases[] = {
      {"shared of mode 777, band the user's", 0777, kTestUid, 0755},
      {"shared of mode 1777, band the other user's of mode 777", 01777, kOtherUid, 0777},
  };
  for (const auto& c : cases) {
    for (const bool whileSaving : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (whileSaving ? ", swapped while the save runs" : ", swapped before"));
      ASSERT_EQ(::system(("rm -rf " + B("home") + " " + B("shared")).c_str()), 0);
      MakeHome();
      ASSERT_TRUE(MakeFolder(B("shared"), 0, 0, c.shared));
      ASSERT_TRUE(MakeFolder(B("shared/band"), c.bandOwner, kTestGid, c.band));
      ASSERT_TRUE(MakeFile(B("shared/band/song.arr"), "shared arr", kTestUid, kTestGid));
      ASSERT_TRUE(MakeFile(B("shared/band/song.sty"), "shared sty", kTestUid, kTestGid));
      const Tree home = TakeTree(B("home"));
      OtherUserOnCue swap(kOtherUid, kOtherGid, [&] {
        if (::rename(B("shared/band").c_str(), B("shared/band.old").c_str()) != 0) return 1;
        return ::symlink(B("home/music").c_str(), B("shared/band").c_str()) == 0 ? 0 : 2;
      });
      Result r;
      if (!whileSaving) {
        ASSERT_EQ(swap.Act(), 0);
        r = SaveAsUser(B("shared/band"));
        EXPECT_EQ(r.err, kErrForeignLinkOnWay);
        EXPECT_EQ(r.failed, B("shared/band/song.arr"));
        EXPECT_EQ(r.link, B("shared/band"));
        EXPECT_EQ(TakeTree(B("shared/band.old")),
                  (Tree{{"/song.arr", "file: shared arr"}, {"/song.sty", "file: shared sty"}}));
      } else {
        int swaps = 0;
        r = SaveAsUser(B("shared/band"), [&](const std::string& op, const std::string&) {
          if (op == "rename" && swaps++ == 0 && swap.Act() != 0) return 99;
          return 0;
        });
        EXPECT_EQ(r.err, 0) << r.failed;
        EXPECT_EQ(TakeTree(B("shared/band.old")),
                  (Tree{{"/song.arr", "file: new arr"}, {"/song.sty", "file: new sty"}}));
      }
      EXPECT_EQ(TakeTree(B("home")), home);
    }
  }
}

// The link rule, one link per case, made by its maker in a folder of the
// owner and mode given, leading to a file of the user's: a save through it
// writes that file, or is refused with the reason and changes nothing.
TEST_F(SaveLinksTest, ALinkIsFollowedOnlyWhereNoOneElseCanHavePutIt) {
  constexpr int kFollowed = 0;
  const bool rootsGroupPrivate = IsPrivateGroupOf(0, 0);
  const struct {
    const char* what;
    uid_t folderOwner;
    gid_t folderGroup;
    mode_t mode;
    bool aclLettingOtherWrite;
    uid_t linkMaker;
    int result;
  } cases[] = {
      {"root's link in root's folder of mode 755", 0, 0, 0755, false, 0, kFollowed},
      {"root's link in root's folder of mode 775, the group root's private one", 0, 0, 0775, false, 0,
       rootsGroupPrivate ? kFollowed : kErrLinkNotSticky},
      {"root's link in root's folder of mode 775 of a shared group", 0, kTestGid, 0775, false, 0, kErrLinkNotSticky},
      {"root's link in root's folder of mode 755 whose access list lets the other user write", 0, 0, 0755, true, 0,
       kErrLinkNotSticky},
      {"the other user's link in the user's own folder of mode 755", kTestUid, kTestGid, 0755, false, kOtherUid,
       kErrForeignLink},
      {"the user's own link in the user's own folder (unpacked from an archive)", kTestUid, kTestGid, 0755, false,
       kTestUid, kFollowed},
      {"the user's own link in a folder of mode 777", 0, 0, 0777, false, kTestUid, kErrLinkNotSticky},
      {"the user's own link in a folder of mode 1777", 0, 0, 01777, false, kTestUid, kFollowed},
      {"the other user's link in a folder of mode 1777", 0, 0, 01777, false, kOtherUid, kErrForeignLink},
      {"the other user's link in his own folder of mode 755", kOtherUid, kOtherGid, 0755, false, kOtherUid,
       kFollowed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::system(("rm -rf " + B("home") + " " + B("srv")).c_str()), 0);
    MakeHome();
    ASSERT_TRUE(MakeFolder(B("home/songs"), kTestUid, kTestGid, 0755));
    ASSERT_TRUE(MakeFile(B("home/songs/x.arr"), "old x", kTestUid, kTestGid));
    ASSERT_TRUE(MakeFile(B("home/songs/x.sty"), "old x sty", kTestUid, kTestGid));
    ASSERT_TRUE(MakeFolder(B("srv"), c.folderOwner, c.folderGroup, c.mode));
    if (c.aclLettingOtherWrite) {
      const std::string acl = AclLettingWrite(kOtherUid);
      if (::setxattr(B("srv").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        std::cout << "skipped: the test folder's file system takes no access list: " << std::strerror(errno) << "\n";
        continue;
      }
    }
    ASSERT_TRUE(MakeLink(B("home/songs/x.arr"), B("srv/song.arr"), c.linkMaker, c.linkMaker == kTestUid ? kTestGid : 0));
    ASSERT_TRUE(MakeLink(B("home/songs/x.sty"), B("srv/song.sty"), c.linkMaker, c.linkMaker == kTestUid ? kTestGid : 0));
    const Tree before = TakeTree(B());
    const Result r = SaveAsUser(B("srv"));
    EXPECT_EQ(r.err, c.result);
    if (c.result == kFollowed) {
      EXPECT_EQ(TakeTree(B("home/songs")), (Tree{{"/x.arr", "file: new arr"}, {"/x.sty", "file: new sty"}}));
    } else {
      EXPECT_EQ(r.failed, B("srv/song.arr"));
      EXPECT_EQ(r.link, B("srv/song.arr"));
      EXPECT_EQ(TakeTree(B()), before);
    }
  }
}

// The user's own link to an important file, in a folder others may write
// without the sticky bit: the other user renames it over the song or its
// style file. A save of the pair is refused, saying that the folder lacks
// the sticky bit, and the important file keeps its bytes.
TEST_F(SaveLinksTest, TheUsersOwnLinkMovedByAnotherUserIsNotFollowed) {
  const struct {
    const char* what;
    mode_t mode;
    const char* over;
  } cases[] = {
      {"a folder of mode 777, over the song", 0777, "song.arr"},
      {"a group's folder of mode 775, over the style file", 0775, "song.sty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::system(("rm -rf " + B("home") + " " + B("shared")).c_str()), 0);
    MakeHome();
    ASSERT_TRUE(MakeFolder(B("shared"), kTestUid, kTestGid, c.mode));
    ASSERT_TRUE(MakeFile(B("shared/song.arr"), "shared arr", kTestUid, kTestGid));
    ASSERT_TRUE(MakeFile(B("shared/song.sty"), "shared sty", kTestUid, kTestGid));
    ASSERT_TRUE(MakeLink(B("home/music/important.txt"), B("shared/notes.txt"), kTestUid, kTestGid));
    // He is of the folder's group.
    ASSERT_EQ(RunAsUser(kOtherUid, kTestGid,
                        [&] {
                          return ::rename(B("shared/notes.txt").c_str(), B("shared/" + std::string(c.over)).c_str());
                        }),
              0);
    const Tree before = TakeTree(B());
    const Result r = SaveAsUser(B("shared"));
    EXPECT_EQ(r.err, kErrLinkNotSticky);
    EXPECT_EQ(r.failed, B("shared/" + std::string(c.over)));
    EXPECT_EQ(r.link, B("shared/" + std::string(c.over)));
    EXPECT_EQ(TakeTree(B()), before);
  }
}

}  // namespace
