// What File > Save and File > Save As follow through symbolic links, with
// two users on one machine, as the user works: the user (kTestUid) opens a
// song through File > Open Arr, another user (kOtherUid) then changes a
// link or a folder on its way, and the user saves. A save that may not
// follow a link shows one box naming the file, the link and the reason,
// and changes nothing anywhere; a link only the user, root or its folder's
// owner can have put there is followed. Root acts as the two users;
// elsewhere the tests skip.
#include <QListWidget>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/slots.h"
#include "core/bytes.h"
#include "files/styfile.h"
#include "services/strings.h"
#include "tests/fixtures/asuser.h"
#include "tests/fixtures/filebuilders.h"
#include "tests/fixtures/linktrees.h"
#include "tests/ui/documents/arrwintest.h"
#include "tests/ui/documents/docwintest.h"
#include "ui/documents/frmarru.h"

using arrwintest::ArrFile;
using arrwintest::ClickLine;
using arrwintest::Rec;

namespace {

std::string StyleFile() { return StyFileBytes(StyGroupBytes({{"Alpha", 40}, {"Beta", 41}})); }
std::string Shared() { return ArrFile({{0, Rec("Shared", 3)}, {1, Rec("Jazz", 4)}}); }
std::string Private() { return ArrFile({{0, Rec("Private", 5)}, {1, Rec("Mine", 6)}}); }

}  // namespace

class LinkedSavesTest : public DocWindowTest {
 protected:
  void SetUp() override {
    DocWindowTest::SetUp();
    if (!CanSwitchUsers()) GTEST_SKIP() << "needs root to act as two users";
    StartPlain();
    ASSERT_TRUE(ChownTree(Prog(), kTestUid, kTestGid));
    ASSERT_EQ(::chmod(Prog().c_str(), 0755), 0);
    ASSERT_TRUE(ChownTree(QFile::encodeName(winDir_->path()).toStdString(), kTestUid, kTestGid));
  }
  std::string P(const std::string& name) const { return ProgFile(name); }
  std::string Prog() const { return QFile::encodeName(progDir_->path()).toStdString(); }
  // The user's home: a private folder (mode 700) with the user's own song,
  // its style file and an important file.
  void MakeHome() {
    ASSERT_TRUE(MakeFolder(P("home"), kTestUid, kTestGid, 0755));
    ASSERT_TRUE(MakeFolder(P("home/music"), kTestUid, kTestGid, 0700));
    ASSERT_TRUE(MakeFile(P("home/music/song.arr"), Private(), kTestUid, kTestGid));
    ASSERT_TRUE(MakeFile(P("home/music/song.sty"), StyleFile(), kTestUid, kTestGid));
    ASSERT_TRUE(MakeFile(P("home/music/important.txt"), "important", kTestUid, kTestGid));
  }
  frmArrU* OpenAsUser(const std::string& file) {
    EffectiveUser user;
    if (!user.Switched()) return nullptr;
    OpenThrough("mnuApriArr", file, false);
    return gArrSlotUsed[gArrSlotIdx] ? gArrUForms[gArrSlotIdx] : nullptr;
  }
  // The user deletes the first arrangement and saves: File > Save, or File
  // > Save As to saveAs.
  void ChangeAndSaveAsUser(frmArrU* w, const std::string& saveAs = "") {
    EffectiveUser user;
    ASSERT_TRUE(user.Switched());
    QListWidget* list = w->findChild<QListWidget*>("List1");
    ClickLine(list, 0);
    QTest::keyClick(list, Qt::Key_Delete);
    dialogs_.Clear();
    if (saveAs.empty()) {
      main_->Item("mnuSalva")->trigger();
      return;
    }
    FileDialogResult answer;
    answer.accepted = true;
    answer.fileName = saveAs;
    answer.filterIndex = 6;
    dialogs_.fileAnswers.push_back(answer);
    main_->Item("mnuSalvaAs")->trigger();
  }
};

// A shared copy of the song in shared/band and the user's own in a private
// folder. After the user's File > Open Arr of the shared copy, the other
// user moves band aside and puts a link to the user's private folder in
// its place. File > Save shows one box naming the file, the link and why,
// in the language in use, and neither folder changes.
TEST_F(LinkedSavesTest, ASaveThroughAFolderSwappedForAnotherUsersLinkIsRefused) {
  const struct {
    const char* what;
    mode_t shared;
    uid_t bandOwner;
    mode_t band;
    bool italian;
  } cases[] = {
      {"shared of mode 777, band the user's", 0777, kTestUid, 0755, false},
      {"shared of mode 1777, band the other user's of mode 777", 01777, kOtherUid, 0777, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::system(("rm -rf " + P("home") + " " + P("shared")).c_str()), 0);
    MakeHome();
    ASSERT_TRUE(MakeFolder(P("shared"), 0, 0, c.shared));
    ASSERT_TRUE(MakeFolder(P("shared/band"), c.bandOwner, kTestGid, c.band));
    ASSERT_TRUE(MakeFile(P("shared/band/song.arr"), Shared(), kTestUid, kTestGid));
    ASSERT_TRUE(MakeFile(P("shared/band/song.sty"), StyleFile(), kTestUid, kTestGid));
    gLangBase = c.italian ? 0 : 200;
    frmArrU* w = OpenAsUser("shared/band/song.arr");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(RunAsUser(kOtherUid, kOtherGid,
                        [&] {
                          if (::rename(P("shared/band").c_str(), P("shared/band.old").c_str()) != 0) return 1;
                          return ::symlink(P("home/music").c_str(), P("shared/band").c_str()) == 0 ? 0 : 2;
                        }),
              0);
    const Tree before = TakeTree(Prog());
    ChangeAndSaveAsUser(w);
    const std::string text =
        c.italian ? "Impossibile scrivere " + P("shared/band/song.arr") + "\r\n" + P("shared/band") +
                        ", sulla strada verso il file, \xE8 un collegamento creato da un altro utente"
                  : "Cannot write " + P("shared/band/song.arr") + "\r\n" + P("shared/band") +
                        ", on the way to the file, is a link another user made";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{text});
    EXPECT_EQ(TakeTree(Prog()), before);
    EXPECT_EQ(Asc(w->Tag(), 4), 1) << "not saved";
    Discard(w, 4);
  }
  gLangBase = 200;
}

// The rule for a link in the song's own place, each set up as the case
// says: followed where the user, root or the folder's owner made it and no
// one else may have moved it there; else refused with the reason, the file
// it leads to left as it was. Save As to a new name meets a link at its
// style file's name the same way.
TEST_F(LinkedSavesTest, ASaveFollowsALinkOnlyWhereNoOneElseCanHavePutIt) {
  const struct {
    const char* what;
    std::function<void()> before;  // as root, before the open
    const char* open;
    std::function<void()> after;   // as root, after the open
    const char* saveAs;            // File > Save As to this name, else File > Save
    const char* boxFile;           // the file the box names (none: saved)
    std::string reason;            // "_" the link, which is boxFile
    const char* changes;           // the file the save writes
  } cases[] = {
      {"root's link in root's folder of mode 755",
       [&] {
         ASSERT_TRUE(MakeFolder(P("srv"), 0, 0, 0755));
         ASSERT_TRUE(MakeLink(P("home/music/song.arr"), P("srv/current.arr"), 0, 0));
       },
       "srv/current.arr", [] {}, nullptr, nullptr, "", "home/music/song.arr"},
      {"the other user's link in the user's own folder of mode 755 (unpacked as root)",
       [&] {
         ASSERT_TRUE(MakeFolder(P("mine"), kTestUid, kTestGid, 0755));
         ASSERT_TRUE(MakeLink(P("home/music/song.arr"), P("mine/song.arr"), kOtherUid, kOtherGid));
       },
       "mine/song.arr", [] {}, nullptr, "mine/song.arr", "The file is a link another user made", nullptr},
      {"the user's own link renamed over the song in a folder of mode 777",
       [&] {
         ASSERT_TRUE(MakeFolder(P("shared"), kTestUid, kTestGid, 0777));
         ASSERT_TRUE(MakeFile(P("shared/song.arr"), Shared(), kTestUid, kTestGid));
         ASSERT_TRUE(MakeLink(P("home/music/important.txt"), P("shared/notes.txt"), kTestUid, kTestGid));
       },
       "shared/song.arr",
       [&] {
         ASSERT_EQ(RunAsUser(kOtherUid, kOtherGid,
                             [&] { return ::rename(P("shared/notes.txt").c_str(), P("shared/song.arr").c_str()); }),
                   0);
       },
       nullptr, "shared/song.arr", "The link _ stands in a folder others may write, which lacks the sticky bit",
       nullptr},
      {"the user's own link renamed over the new name's style file in a group's folder of mode 775",
       [&] {
         ASSERT_TRUE(MakeFolder(P("shared"), kTestUid, kTestGid, 0775));
         ASSERT_TRUE(MakeFile(P("shared/song.arr"), Shared(), kTestUid, kTestGid));
         ASSERT_TRUE(MakeFile(P("shared/song.sty"), StyleFile(), kTestUid, kTestGid));
         ASSERT_TRUE(MakeLink(P("home/music/important.txt"), P("shared/notes.txt"), kTestUid, kTestGid));
       },
       "shared/song.arr",
       [&] {
         ASSERT_EQ(RunAsUser(kOtherUid, kTestGid,
                             [&] { return ::rename(P("shared/notes.txt").c_str(), P("shared/new.sty").c_str()); }),
                   0);
       },
       "shared/new.arr", "shared/new.sty",
       "The link _ stands in a folder others may write, which lacks the sticky bit", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::system(("rm -rf " + P("home") + " " + P("shared") + " " + P("srv") + " " + P("mine")).c_str()), 0);
    MakeHome();
    c.before();
    frmArrU* w = OpenAsUser(c.open);
    ASSERT_NE(w, nullptr);
    c.after();
    Tree want = TakeTree(Prog());
    ChangeAndSaveAsUser(w, c.saveAs ? P(c.saveAs) : "");
    if (c.boxFile) {
      std::string reason = c.reason;
      const size_t mark = reason.find('_');
      if (mark != std::string::npos) reason.replace(mark, 1, P(c.boxFile));
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot write " + P(c.boxFile) + "\r\n" + reason});
      EXPECT_EQ(Asc(w->Tag(), 4), 1) << "not saved";
    } else {
      EXPECT_TRUE(dialogs_.boxes.empty()) << (dialogs_.boxes.empty() ? "" : dialogs_.boxes[0].text);
      EXPECT_EQ(Asc(w->Tag(), 4), 0) << "saved";
      const std::string changed = "/" + std::string(c.changes);
      ASSERT_TRUE(want.count(changed));
      EXPECT_NE(TakeTree(Prog()).at(changed), want.at(changed));
      want.erase(changed);
    }
    Tree now = TakeTree(Prog());
    if (!c.boxFile) now.erase("/" + std::string(c.changes));
    EXPECT_EQ(now, want);
    Discard(w, 4);
  }
}
