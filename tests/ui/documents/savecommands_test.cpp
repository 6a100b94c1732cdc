// File > Save, File > Save As and the close prompt's save of the document
// windows, driven through the main window's menu as the user does: a
// read-only window never writes its file, one document leaves the same files
// whichever command saved it, a full disk asks Retry or Cancel for each
// failed attempt, and Save As names the window and shows the new file's ID.
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "app/slots.h"
#include "app/wincaption.h"
#include "core/bytes.h"
#include "files/styfile.h"
#include "platform/files.h"
#include "services/paths.h"
#include "services/strings.h"
#include "tests/fixtures/asuser.h"
#include "tests/fixtures/filebuilders.h"
#include "tests/ui/documents/arrwintest.h"
#include "tests/ui/documents/docwintest.h"
#include "ui/documents/frmarru.h"
#include "ui/documents/frmprgun.h"
#include "ui/documents/frmstyun.h"

using arrwintest::ArrFile;
using arrwintest::ClickLine;
using arrwintest::Rec;

namespace {

// A style group of one bank, as the program's own writer leaves it.
std::string StyleFile() {
  return StyFileBytes(StyGroupBytes({{"Alpha", 40}, {"Beta", 41}, {"Gamma", 42}, {"Delta", 43}}));
}

// Two arrangements with factory styles: a Delete of either changes no style.
std::string Band() {
  return ArrFile({{0, Rec("Rock", 3)}, {1, Rec("Jazz", 4)}});
}

// The modification time of a file, to the nanosecond; {0, 0} when missing.
timespec ModTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {0, 0};
  return st.st_mtim;
}
bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Sets a file's modification time an hour back, so that any rewrite shows.
void AgeFile(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

class SaveCommandsTest : public DocWindowTest {
 protected:
  frmArrU* OpenArr(const std::string& file, bool readOnly = false) {
    OpenThrough("mnuApriArr", file, readOnly);
    return gArrSlotUsed[gArrSlotIdx] ? gArrUForms[gArrSlotIdx] : nullptr;
  }
  // Save As through the menu, the dialog answered with path.
  void SaveAs(const std::string& path) {
    FileDialogResult answer;
    answer.accepted = true;
    answer.fileName = path;
    answer.filterIndex = 6;  // "All files": the window's own format is written
    dialogs_.fileAnswers.push_back(answer);
    main_->Item("mnuSalvaAs")->trigger();
  }
  // Deletes a line of an arrangement window as the user does: a click, then
  // the Delete key.
  static void DeleteLine(frmArrU* w, int line) {
    QListWidget* list = w->findChild<QListWidget*>("List1");
    ClickLine(list, line);
    QTest::keyClick(list, Qt::Key_Delete);
  }
  static std::string IdBox(frmArrU* w) { return w->findChild<QLineEdit*>("Text1")->text().toStdString(); }
  std::string Caption(ChildForm* w) const { return w->windowTitle().toStdString(); }
  // The temporary files a save left in the program folder, if any.
  QStringList Leftovers() const {
    return QDir(progDir_->path()).entryList({".*~brv*"}, QDir::Files | QDir::Hidden);
  }
};

// Opened with "Read only" ticked, an arrangement, style or program file keeps
// File > Save off, and no path that reaches the save writes it: the file keeps
// its bytes and its modification time, and no style file is added beside an
// arrangement file. Save As stays on.
TEST_F(SaveCommandsTest, AReadOnlyWindowKeepsSaveOffAndItsFileAsItWas) {
  WriteBytes(ProgFile("band.arr"), Band());
  WriteBytes(ProgFile("set.sty"), StyleFile());
  WriteBytes(ProgFile("kit.prg"), PrgFileBytes());
  StartPlain();
  const struct {
    const char* item;
    const char* file;
    const char* companion;  // a file the save must not add, or ""
    int modifiedPos;        // the document's modified flag
  } cases[] = {
      {"mnuApriArr", "band.arr", "band.sty", 4},
      {"mnuApriSty", "set.sty", "", 10},
      {"mnuApriPrg", "kit.prg", "kit.pgg", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = ProgFile(c.file);
    const std::string before = ReadBytes(path);
    AgeFile(path);
    const timespec mtime = ModTime(path);
    OpenThrough(c.item, c.file, true);
    ChildForm* w = main_->ActiveForm();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Right(Caption(w), 12), " - Read Only");
    EXPECT_FALSE(Enabled("mnuSalva"));
    EXPECT_TRUE(Enabled("mnuSalvaAs"));

    dialogs_.Clear();
    main_->Item("mnuSalva")->trigger();  // off: nothing happens
    EXPECT_TRUE(dialogs_.boxes.empty());
    // A save that reaches the document anyway (the File > Save handler, the
    // close prompt of a changed window) is refused by name.
    main_->mnuSalva_Click();
    MidAssign(*w->MutableTag(), c.modifiedPos, Chr(1));
    dialogs_.boxAnswers = {kMsgYes};
    EXPECT_FALSE(w->close());  // a save that did not happen keeps the window open
    ASSERT_EQ(dialogs_.boxes.size(), 3u);
    for (size_t i : {0u, 2u}) {
      EXPECT_EQ(dialogs_.boxes[i].text, "Read only file");
      EXPECT_EQ(dialogs_.boxes[i].title, Caption(w));
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_TRUE(SameTime(ModTime(path), mtime));
    if (*c.companion) {
      EXPECT_FALSE(Exists(ProgFile(c.companion)));
    }
    EXPECT_TRUE(Leftovers().isEmpty());
    dialogs_.boxAnswers = {kMsgNo};
    EXPECT_TRUE(w->close());
    Settle(0);
  }
}

// Ticking Preferences > Read only file protects a document already open, at
// once, with no further click: File > Save, Edit > Cut and Paste go off, the
// Delete key cuts nothing and says "Read only file" as a read-only window
// does, and the file keeps its bytes and its time. Unticked, the commands
// come back as the selection offers them. The close prompt's Yes of the
// document, opened writable, still saves it: the user answered it.
TEST_F(SaveCommandsTest, TheReadOnlyPreferenceProtectsTheDocumentsAlreadyOpen) {
  WriteBytes(ProgFile("band.arr"), Band());
  StartPlain();
  const std::string path = ProgFile("band.arr");
  AgeFile(path);
  const timespec mtime = ModTime(path);
  frmArrU* w = OpenArr("band.arr");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(Caption(w), "File Arr - band.arr (1)");
  QListWidget* list = w->findChild<QListWidget*>("List1");
  // An arrangement on the clipboard, so that an empty line offers Paste.
  ClickLine(list, 0);
  ClickEditItem("mnuCopia");
  auto tick = [this] { ClickMenuItem("mnuPreferenze", "mnuRdOnly"); };

  // An empty line selected: Save and Paste.
  ClickLine(list, 5);
  Settle(0);
  ASSERT_TRUE(Enabled("mnuSalva"));
  ASSERT_TRUE(Enabled("mnuIncolla"));
  tick();
  ASSERT_TRUE(Checked("mnuRdOnly"));
  EXPECT_FALSE(Enabled("mnuSalva"));
  EXPECT_FALSE(Enabled("mnuIncolla"));
  EXPECT_TRUE(Enabled("mnuSalvaAs"));
  tick();
  EXPECT_TRUE(Enabled("mnuSalva"));
  EXPECT_TRUE(Enabled("mnuIncolla"));

  // A used line selected: Save and Cut, and the Delete key.
  ClickLine(list, 1);
  Settle(0);
  ASSERT_TRUE(Enabled("mnuTaglia"));
  tick();
  EXPECT_FALSE(Enabled("mnuSalva"));
  EXPECT_FALSE(Enabled("mnuTaglia"));
  EXPECT_TRUE(Enabled("mnuCopia"));
  const std::string tag = w->Tag();
  dialogs_.Clear();
  QTest::keyClick(list, Qt::Key_Delete);
  Settle(0);
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, "Read only file");
  EXPECT_EQ(dialogs_.boxes[0].title, Caption(w));
  EXPECT_EQ(w->Tag(), tag);
  EXPECT_EQ(w->ListText(1), "12  Jazz            ");
  // File > Save, off, does nothing; its handler, reached all the same,
  // refuses as a read-only window does.
  dialogs_.Clear();
  ClickMenuItem("mnuFile", "mnuSalva");
  EXPECT_TRUE(dialogs_.boxes.empty());
  main_->mnuSalva_Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Read only file"});
  EXPECT_EQ(ReadBytes(path), Band());
  EXPECT_TRUE(SameTime(ModTime(path), mtime));
  EXPECT_TRUE(Leftovers().isEmpty());

  // Unticked, the Delete key cuts the line; ticked again, the close
  // prompt's Yes saves the cut.
  tick();
  EXPECT_TRUE(Enabled("mnuSalva"));
  EXPECT_TRUE(Enabled("mnuTaglia"));
  dialogs_.Clear();
  QTest::keyClick(list, Qt::Key_Delete);
  Settle(0);
  EXPECT_TRUE(dialogs_.boxes.empty());
  EXPECT_EQ(RTrim(w->ListText(1)), "12");
  tick();
  EXPECT_FALSE(Enabled("mnuSalva"));
  dialogs_.boxAnswers = {kMsgYes};
  EXPECT_TRUE(w->close());
  Settle(0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The file has changed\r\nSave changes ?"});
  EXPECT_EQ(ReadBytes(path), ArrFile({{0, Rec("Rock", 3)}}));
}

// A file the user may not write opens as the Open dialog's "Read only" box
// opens it, the box left unticked: the caption ends "- Read Only" and File >
// Save is off, and no save reaches the file. That holds for an arrangement
// whose style file alone is locked, and for a program, style and global
// file; a file the user may write opens as before, another user's included.
// The choice the user made stays apart: unlocked, the file reopens from the
// recent files writable.
TEST_F(SaveCommandsTest, AFileTheUserMayNotWriteOpensReadOnly) {
  if (!CanSwitchUsers()) GTEST_SKIP() << "needs root to act as an ordinary user";
  ASSERT_EQ(::chmod(QFile::encodeName(progDir_->path()).constData(), 0777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(winDir_->path()).constData(), 0777), 0);
  ASSERT_TRUE(ChownTree(QFile::encodeName(winDir_->path()).toStdString(), kTestUid, kTestGid));
  const struct {
    const char* item;
    const char* file;
    std::string bytes;
    mode_t mode;
    uid_t owner;
    bool readOnly;
  } cases[] = {
      {"mnuApriArr", "locked.arr", Band(), 0444, 0, true},
      {"mnuApriArr", "styled.arr", Band(), 0666, 0, true},  // its style file is locked
      {"mnuApriPrg", "kit.prg", PrgFileBytes(), 0444, 0, true},
      {"mnuApriSty", "set.sty", StyleFile(), 0444, 0, true},
      {"mnuApriGbl", "setup.gbl", GblFileBytes(), 0444, 0, true},
      {"mnuApriArr", "own.arr", Band(), 0644, kTestUid, false},
      {"mnuApriArr", "theirs.arr", Band(), 0666, kOtherUid, false},
  };
  for (const auto& c : cases) {
    WriteBytes(ProgFile(c.file), c.bytes);
    ASSERT_EQ(::chmod(ProgFile(c.file).c_str(), c.mode), 0);
    ASSERT_TRUE(ChownTree(ProgFile(c.file), c.owner, c.owner));
  }
  WriteBytes(ProgFile("styled.sty"), StyleFile());
  ASSERT_EQ(::chmod(ProgFile("styled.sty").c_str(), 0444), 0);
  StartPlain();
  {
    EffectiveUser user;
    ASSERT_TRUE(user.Switched());
    for (const auto& c : cases) {
      SCOPED_TRACE(c.file);
      OpenThrough(c.item, c.file, false);
      ChildForm* w = main_->ActiveForm();
      ASSERT_NE(w, nullptr);
      ASSERT_NE(Caption(w).find(c.file), std::string::npos);
      EXPECT_EQ(Right(Caption(w), 12) == " - Read Only", c.readOnly) << Caption(w);
      EXPECT_EQ(Enabled("mnuSalva"), !c.readOnly);
      if (c.readOnly) {
        EXPECT_FALSE(Enabled("mnuTaglia"));
        EXPECT_FALSE(Enabled("mnuIncolla"));
        dialogs_.Clear();
        main_->mnuSalva_Click();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Read only file"});
        EXPECT_EQ(ReadBytes(ProgFile(c.file)), c.bytes);
      }
      dialogs_.boxAnswers = {kMsgNo};
      EXPECT_TRUE(w->close());
      Settle(0);
    }

  }
  // The recent entry keeps the unticked box: unlocked, the file opens
  // writable.
  ASSERT_EQ(::chmod(ProgFile("locked.arr").c_str(), 0666), 0);
  {
    EffectiveUser user;
    ASSERT_TRUE(user.Switched());
    QAction* recent = nullptr;
    for (int i = 0; i < 8 && !recent; ++i) {
      QAction* a = main_->Item("mnuRecentFile_" + CStr(i));
      if (a->isVisible() && a->text().contains("locked")) recent = a;
    }
    ASSERT_NE(recent, nullptr);
    recent->trigger();
    ChildForm* w = main_->ActiveForm();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Caption(w), "File Arr - locked.arr (1)");
    EXPECT_TRUE(Enabled("mnuSalva"));
    w->close();
    Settle(0);
  }
}

// Save As moves a window to a new file, and the window follows that file's
// permissions: one read-only only because its file was locked can save the
// copy it made in a folder the user may write, caption and File > Save
// included. A window the user opened read-only keeps it, whatever the file.
TEST_F(SaveCommandsTest, SaveAsOfALockedFileFollowsTheNewFileButKeepsTheUsersChoice) {
  if (!CanSwitchUsers()) GTEST_SKIP() << "needs root to act as an ordinary user";
  ASSERT_EQ(::chmod(QFile::encodeName(progDir_->path()).constData(), 0777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(winDir_->path()).constData(), 0777), 0);
  ASSERT_TRUE(ChownTree(QFile::encodeName(winDir_->path()).toStdString(), kTestUid, kTestGid));
  const std::string copies = ProgFile("copies");
  ASSERT_EQ(MakeDirs(copies), 0);
  ASSERT_TRUE(ChownTree(copies, kTestUid, kTestGid));
  const struct {
    const char* item;
    const char* file;
    std::string bytes;
    mode_t mode;
    bool boxTicked;  // the Open dialog's "Read only"
  } cases[] = {
      {"mnuApriArr", "locked.arr", Band(), 0444, false},
      {"mnuApriPrg", "kit.prg", PrgFileBytes(), 0444, false},
      {"mnuApriSty", "set.sty", StyleFile(), 0444, false},
      {"mnuApriGbl", "setup.gbl", GblFileBytes(), 0444, false},
      {"mnuApriArr", "chosen.arr", Band(), 0444, true},
      {"mnuApriPrg", "open.prg", PrgFileBytes(), 0666, true},
  };
  for (const auto& c : cases) {
    WriteBytes(ProgFile(c.file), c.bytes);
    ASSERT_EQ(::chmod(ProgFile(c.file).c_str(), c.mode), 0);
  }
  StartPlain();
  EffectiveUser user;
  ASSERT_TRUE(user.Switched());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    OpenThrough(c.item, c.file, c.boxTicked);
    ChildForm* w = main_->ActiveForm();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Right(Caption(w), 12), " - Read Only");
    ASSERT_FALSE(Enabled("mnuSalva"));
    dialogs_.Clear();
    const std::string copy = copies + "/" + c.file;
    SaveAs(copy);
    EXPECT_TRUE(dialogs_.boxes.empty());
    EXPECT_EQ(ReadBytes(copy), c.bytes);
    EXPECT_NE(Caption(w).find(c.file), std::string::npos) << Caption(w);
    EXPECT_EQ(Right(Caption(w), 12) == " - Read Only", c.boxTicked) << Caption(w);
    EXPECT_EQ(Enabled("mnuSalva"), !c.boxTicked);
    EXPECT_EQ(Asc(w->Tag(), 2), c.boxTicked ? 1 : 0);
    // File > Save writes the copy, or says the window is read-only.
    AgeFile(copy);
    const timespec before = ModTime(copy);
    main_->mnuSalva_Click();
    if (c.boxTicked) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Read only file"});
      EXPECT_TRUE(SameTime(ModTime(copy), before));
    } else {
      EXPECT_TRUE(dialogs_.boxes.empty());
      EXPECT_FALSE(SameTime(ModTime(copy), before));
      EXPECT_EQ(ReadBytes(copy), c.bytes);
    }
    EXPECT_EQ(ReadBytes(ProgFile(c.file)), c.bytes);
    dialogs_.boxAnswers = {kMsgNo};
    EXPECT_TRUE(w->close());
    Settle(0);
  }
}

// An arrangement file opened without a style file is saved without one, by
// File > Save as by the close prompt; with a style file whose styles did not
// change, neither rewrites it. Both commands leave the same files.
TEST_F(SaveCommandsTest, SaveAndTheClosePromptLeaveTheSameFiles) {
  for (const char* name : {"bySave", "byClose"}) WriteBytes(ProgFile(std::string(name) + ".arr"), Band());
  for (const char* name : {"bySaveSty", "byCloseSty"}) {
    WriteBytes(ProgFile(std::string(name) + ".arr"), Band());
    WriteBytes(ProgFile(std::string(name) + ".sty"), StyleFile());
    AgeFile(ProgFile(std::string(name) + ".sty"));
  }
  StartPlain();
  const QStringList before = QDir(progDir_->path()).entryList(QDir::Files | QDir::Hidden);
  for (const char* suffix : {"", "Sty"}) {
    SCOPED_TRACE(*suffix ? "with a style file" : "without a style file");
    const std::string bySave = std::string("bySave") + suffix, byClose = std::string("byClose") + suffix;
    const timespec styTime = ModTime(ProgFile(bySave + ".sty"));

    frmArrU* w = OpenArr(bySave + ".arr");
    ASSERT_NE(w, nullptr);
    DeleteLine(w, 0);
    ASSERT_EQ(Asc(w->Tag(), 4), 1);
    main_->Item("mnuSalva")->trigger();
    EXPECT_EQ(Asc(w->Tag(), 4), 0);
    w->close();
    Settle(0);

    w = OpenArr(byClose + ".arr");
    ASSERT_NE(w, nullptr);
    DeleteLine(w, 0);
    dialogs_.boxAnswers = {kMsgYes};
    EXPECT_TRUE(w->close());
    Settle(0);

    EXPECT_EQ(ReadBytes(ProgFile(bySave + ".arr")), ReadBytes(ProgFile(byClose + ".arr")));
    EXPECT_NE(ReadBytes(ProgFile(bySave + ".arr")), Band());
    if (*suffix) {
      EXPECT_EQ(ReadBytes(ProgFile(bySave + ".sty")), StyleFile());
      EXPECT_EQ(ReadBytes(ProgFile(byClose + ".sty")), StyleFile());
      EXPECT_TRUE(SameTime(ModTime(ProgFile(bySave + ".sty")), styTime));
    }
  }
  // No file came or went: no empty style file beside "bySave.arr".
  EXPECT_EQ(QDir(progDir_->path()).entryList(QDir::Files | QDir::Hidden), before);
  EXPECT_FALSE(Exists(ProgFile("bySave.sty")));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(2, "The file has changed\r\nSave changes ?"));
}

// On a full disk each failed attempt shows one box naming the file and the
// reason, with Retry and Cancel; only Retry tries again, Cancel ends the save
// with every old file whole and no temporary file left. The same in Save As,
// File > Save and the close prompt.
TEST_F(SaveCommandsTest, AFullDiskAsksRetryOrCancelForEachFailedAttempt) {
  WriteBytes(ProgFile("song.arr"), Band());
  WriteBytes(ProgFile("song.sty"), StyleFile());
  StartPlain();
  frmArrU* w = OpenArr("song.arr");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(Asc(w->Tag(), 9), 2);  // its styles go with it
  const std::string caption = Caption(w);
  const std::string fullAt = "Cannot write " + ProgFile("other.arr") + "\r\nDisk full";

  // Save As: Retry once, then Cancel.
  dialogs_.Clear();
  dialogs_.boxAnswers = {kMsgRetry, kMsgCancel};
  {
    FaultHook hook(FailOp("write", 61));
    SaveAs(ProgFile("other.arr"));
  }
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{fullAt, fullAt}));
  for (const auto& box : dialogs_.boxes) {
    EXPECT_EQ(box.title, kAppTitle);
    EXPECT_EQ(box.buttons, MsgButtons::RetryCancel);
  }
  EXPECT_FALSE(Exists(ProgFile("other.arr")));
  EXPECT_FALSE(Exists(ProgFile("other.sty")));
  EXPECT_EQ(ReadBytes(ProgFile("song.arr")), Band());
  EXPECT_EQ(ReadBytes(ProgFile("song.sty")), StyleFile());
  EXPECT_TRUE(Leftovers().isEmpty());
  EXPECT_EQ(Caption(w), caption);

  // Save As again: the disk has room after two Retries.
  dialogs_.Clear();
  dialogs_.boxAnswers = {kMsgRetry, kMsgRetry};
  {
    FaultHook hook(FailOp("write", 61, 2));
    SaveAs(ProgFile("other.arr"));
  }
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{fullAt, fullAt}));
  EXPECT_EQ(ReadBytes(ProgFile("other.arr")), Band());
  EXPECT_EQ(ReadBytes(ProgFile("other.sty")), StyleFile());
  EXPECT_EQ(Caption(w), "File Arr - other.arr (1)");

  // File > Save: the box names the file in its title as well.
  DeleteLine(w, 0);
  dialogs_.Clear();
  dialogs_.boxAnswers = {kMsgRetry};
  {
    FaultHook hook(FailOp("rename", 61, 1));
    main_->Item("mnuSalva")->trigger();
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{fullAt});
  EXPECT_EQ(BoxTitles(), std::vector<std::string>{"Saving other.arr"});
  EXPECT_EQ(Asc(w->Tag(), 4), 0);
  const std::string saved = ReadBytes(ProgFile("other.arr"));
  EXPECT_NE(saved, Band());

  // The close prompt: Yes, then Retry and Cancel; the window stays open and
  // changed.
  DeleteLine(w, 1);
  dialogs_.Clear();
  dialogs_.boxAnswers = {kMsgYes, kMsgRetry, kMsgCancel};
  {
    FaultHook hook(FailOp("write", 61));
    EXPECT_FALSE(w->close());
  }
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The file has changed\r\nSave changes ?", fullAt, fullAt}));
  EXPECT_EQ(BoxTitles(), (std::vector<std::string>{"File Arr - other.arr (1)", kAppTitle, kAppTitle}));
  EXPECT_EQ(gArrUForms[1], w);
  EXPECT_EQ(Asc(w->Tag(), 4), 1);
  EXPECT_EQ(ReadBytes(ProgFile("other.arr")), saved);
  EXPECT_TRUE(Leftovers().isEmpty());
  dialogs_.boxAnswers = {kMsgNo};
  EXPECT_TRUE(w->close());
}

// Saved under a name, a new style's caption names the file, and File > Save
// then writes that file without asking.
TEST_F(SaveCommandsTest, ANewStyleSavedAsANameIsCaptionedByIt) {
  StartPlain();
  main_->Item("mnuNuovoSty")->trigger();
  frmStyUN* w = gStyNewForms[gStyWinIdx];
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Caption(w), "New Style - Untitled.sty (1)");
  SaveAs(ProgFile("newstyles.sty"));
  EXPECT_EQ(Caption(w), "New Style - newstyles.sty (1)");
  EXPECT_EQ(ReadBytes(ProgFile("newstyles.sty")), gStyTemplate);
  EXPECT_EQ(Asc(w->Tag(), 18), 0);  // no longer untitled

  KillFile(ProgFile("newstyles.sty"));
  MidAssign(*w->MutableTag(), 10, Chr(1));
  main_->Item("mnuSalva")->trigger();
  EXPECT_EQ(dialogs_.fileCalls.size(), 1u);  // no dialog for the Save
  EXPECT_EQ(ReadBytes(ProgFile("newstyles.sty")), gStyTemplate);
  EXPECT_EQ(Asc(w->Tag(), 10), 0);
  EXPECT_EQ(Caption(w), "New Style - newstyles.sty (1)");
}

// After Save As the ID box and the slot record hold what the database holds
// for the new path, " 0" when it holds nothing; the database is not changed.
TEST_F(SaveCommandsTest, SaveAsShowsTheDatabaseIdOfTheNewPath) {
  const std::string songs = ProgFile("songs");
  ASSERT_EQ(MakeDirs(songs), 0);
  ASSERT_EQ(MakeDirs(ProgFile("elsewhere")), 0);
  WriteBytes(songs + "/gig2.arr", Band());
  WriteBytes(WinFile("r40DBArr"), DBArrBytes(songs, {{"gig2", 5}, {"gig3", 7}}));
  const std::string db = ReadBytes(WinFile("r40DBArr"));
  StartPlain();
  frmArrU* w = OpenArr("songs/gig2.arr");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(IdBox(w), " 5");
  EXPECT_EQ(gArrSlots[1].DbId, 5);

  const struct {
    std::string path;
    std::string id;
  } cases[] = {
      {ProgFile("elsewhere/big.arr"), " 0"},  // another folder than the database's
      {songs + "/gig3.arr", " 7"},            // a name the database holds
      {songs + "/new.arr", " 0"},             // a name it does not hold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SaveAs(c.path);
    EXPECT_EQ(Caption(w), "File Arr - " + PathFileName(c.path) + " (1)");
    EXPECT_EQ(IdBox(w), c.id);
    EXPECT_EQ(gArrSlots[1].DbId, std::stoi(c.id));
    EXPECT_EQ(ReadBytes(WinFile("r40DBArr")), db);
  }
  // A click shows the arrangement under the file's ID as an open would.
  SaveAs(songs + "/gig3.arr");
  ClickLine(w->findChild<QListWidget*>("List1"), 0);
  EXPECT_EQ(IdBox(w), " 7 11");
  EXPECT_TRUE(dialogs_.boxes.empty());
}

namespace {

// An access list in the form the kernel keeps it as an extended attribute
// (version 2; entries of tag, permissions and id): the owner may read and
// write, another user too, the owning group only read, others only read.
std::string AccessList(uid_t other) {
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
  const struct {
    unsigned tag, perm;
    uint32_t id;
  } entries[] = {{0x01, 6, 0xffffffff}, {0x02, 6, other}, {0x04, 4, 0xffffffff}, {0x10, 6, 0xffffffff},
                 {0x20, 4, 0xffffffff}};
  for (const auto& e : entries) {
    u16(e.tag);
    u16(e.perm);
    u32(e.id);
  }
  return acl;
}

std::string Xattr(const std::string& path, const char* name) {
  char buf[4096];
  const ssize_t n = ::getxattr(path.c_str(), name, buf, sizeof buf);
  return n < 0 ? std::string("none") : std::string(buf, static_cast<size_t>(n));
}

}  // namespace

// An arrangement file with an access list (another user may read and write
// it, the owning group only read: its mode's group bits are the list's
// mask) and an attribute of the user's keeps both through File > Save, and
// its mode: the other user does not lose write access, the group does not
// gain it. The save still replaces the file by a new one. Set through their
// extended attributes (setfacl may not be installed); skipped where the
// test folder's file system takes none.
TEST_F(SaveCommandsTest, ASaveKeepsTheFilesAccessListAndAttributes) {
  const std::string path = ProgFile("band.arr");
  WriteBytes(path, Band());
  const std::string acl = AccessList(kOtherUid);
  if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "the test folder's file system takes no access list: " << std::strerror(errno);
  if (::setxattr(path.c_str(), "user.note", "mine", 4, 0) != 0)
    GTEST_SKIP() << "the test folder's file system takes no user attribute: " << std::strerror(errno);
  struct stat before {}, after {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_EQ(before.st_mode & 07777, 0664u) << "the group bits show the mask";
  const std::string keptAcl = Xattr(path, "system.posix_acl_access");
  StartPlain();
  frmArrU* w = OpenArr("band.arr");
  ASSERT_NE(w, nullptr);
  DeleteLine(w, 0);
  main_->Item("mnuSalva")->trigger();
  EXPECT_EQ(Asc(w->Tag(), 4), 0);
  EXPECT_TRUE(dialogs_.boxes.empty());
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the old one's place";
  EXPECT_NE(ReadBytes(path), Band());
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(Xattr(path, "system.posix_acl_access"), keptAcl);
  EXPECT_EQ(Xattr(path, "user.note"), "mine");
  EXPECT_TRUE(Leftovers().isEmpty());
  Discard(w, 4);
}
