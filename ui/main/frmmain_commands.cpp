// The menu commands of the main window: File, Edit, View, Preferences,
// Window and Help.
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/appstate.h"
#include "app/arrrec.h"
#include "app/clipedit.h"
#include "app/dbarr.h"
#include "app/menuupdate.h"
#include "services/messages.h"
#include "app/openfile.h"
#include "services/paths.h"
#include "app/recent.h"
#include "app/recentfiles.h"
#include "app/slotfind.h"
#include "app/slots.h"
#include "services/strings.h"
#include "app/wincaption.h"
#include "app/winpos.h"
#include "core/bytes.h"
#include "core/pathsep.h"
#include "files/arrfile.h"
#include "app/docsave.h"
#include "files/filecommon.h"
#include "files/gblfile.h"
#include "files/prgfile.h"
#include "files/styfile.h"
#include "midi/midilink.h"
#include "midi/sysex.h"
#include "platform/files.h"
#include "platform/twips.h"
#include "ui/main/childform.h"
#include "ui/main/frmmain.h"
#include "ui/main/openers.h"

namespace {

// A command is available when the window it opens is part of the program.
struct Command {
  const char* item;
  // Read once, in ConnectCommands, where its result becomes the item's enabled state at start-up.
  bool (*available)();
};

bool Always() { return true; }
// Each check converts the matching Openers() entry to bool, so an unset entry leaves its command
// off.
bool HasArrNew() { return static_cast<bool>(Openers().arrNew); }
bool HasStyNew() { return static_cast<bool>(Openers().styNew); }
bool HasPrg() { return static_cast<bool>(Openers().prg); }
bool HasArrFile() { return static_cast<bool>(Openers().arrFile); }
bool HasStyFile() { return static_cast<bool>(Openers().styFile); }
bool HasGbl() { return static_cast<bool>(Openers().gbl); }
bool HasArrBank() { return static_cast<bool>(Openers().arrBank); }
bool HasStyBank() { return static_cast<bool>(Openers().styBank); }
bool HasPrgBank() { return static_cast<bool>(Openers().prgBank); }
bool HasKitBank() { return static_cast<bool>(Openers().kitBank); }
bool HasKeyboard() { return static_cast<bool>(Openers().keyboard); }

// Only these items and the toggles listed in ConnectCommands get an enabled state there; every
// other plain action stays as the blanket disable left it.
const Command kCommands[] = {
    {"mnuNuovoArr", HasArrNew},   {"mnuNuovoSty", HasStyNew},    {"mnuNuovoPrg", HasPrg},
    {"mnuApriArr", HasArrFile},   {"mnuApriSty", HasStyFile},    {"mnuApriPrg", HasPrg},
    {"mnuApriGbl", HasGbl},       {"mnuArrA", HasArrBank},       {"mnuArrB", HasArrBank},
    {"mnuStyA", HasStyBank},      {"mnuStyB", HasStyBank},       {"mnuWProgA", HasPrgBank},
    {"mnuWProgB", HasPrgBank},    {"mnuWProgC", HasPrgBank},     {"mnuWProgD", HasPrgBank},
    {"mnuWProgE", HasPrgBank},    {"mnuDrum", HasKitBank},       {"mnuPerc", HasKitBank},
    {"mnuTastiera", HasKeyboard}, {"mnuMsgEx", Always},          {"mnuExit", Always},
    {"mnuArrPlay", Always},       {"mnuSongPlay", Always},       {"mnuWCascade", Always},
    {"mnuGuida", Always},         {"mnuInfo", Always},
};

// Only slots 1 to 8 are read and index 0 is skipped, so `used` needs at least nine entries. With
// all eight set to 1 the result is false.
bool AnyFree(const int* used) {
  for (int i = 1; i <= 8; ++i)
    if (used[i] == 0) return true;
  return false;
}

// Gives the first slot from 1 to 8 whose entry is 0. It returns 0 when all eight are used, and
// callers treat that 0 as "no slot".
int LowestFree(const int* used) {
  for (int i = 1; i <= 8; ++i)
    if (used[i] == 0) return i;
  return 0;
}

}  // namespace

// The order matters: every plain action is disabled first (submenus and separators are skipped),
// then the table and the toggles turn their items back on, and only then are handlers connected.
void frmMain::ConnectCommands() {
  for (auto& [name, action] : items_) {
    if (action->menu() || action->isSeparator()) continue;
    action->setEnabled(false);
  }
  for (const Command& c : kCommands) SetMenuEnabled(c.item, c.available());
  for (const char* toggle : {"mnuCaricaArr", "mnuCaricaSty", "mnuCaricaStyNuovoArr", "mnuCaricaPrg", "mnuRdOnly",
                             "mnuVisBarraStato", "mnuAddi40DBArr", "mnuMIDIThru", "mnuItaliano", "mnuInglese"})
    SetMenuEnabled(toggle, true);

  // No command starts while a save or an open waits for another copy's
  // lock: it would run inside that command.
  auto on = [this](const char* item, auto handler) {
    // A trigger that comes during a wait is dropped, not queued: the user has to choose the
    // command again after the wait ends.
    connect(items_[item], &QAction::triggered, this, [handler] {
      if (!SaveLockWaitOn()) handler();
    });
  };
  on("mnuNuovoArr", [this] { mnuNuovoArr_Click(); });
  on("mnuNuovoSty", [this] { mnuNuovoSty_Click(); });
  on("mnuNuovoPrg", [this] { mnuNuovoPrg_Click(); });
  on("mnuApriArr", [this] { mnuApriArr_Click(); });
  on("mnuApriSty", [this] { mnuApriSty_Click(); });
  on("mnuApriPrg", [this] { mnuApriPrg_Click(); });
  on("mnuApriGbl", [this] { mnuApriGbl_Click(); });
  // The entries are named mnuRecentFile_0 to mnuRecentFile_7. Each lambda captures its own i by
  // value.
  for (int i = 0; i < 8; ++i) on(("mnuRecentFile_" + CStr(i)).c_str(), [this, i] { mnuRecentFile_Click(i); });
  on("mnuChiudi", [this] { mnuChiudi_Click(); });
  on("mnuSalva", [this] { mnuSalva_Click(); });
  on("mnuSalvaAs", [this] { mnuSalvaAs_Click(); });
  on("mnuExit", [this] { mnuExit_Click(); });

  on("mnuIngrandisci", [this] { mnuIngrandisci_Click(); });
  on("mnuCopia", [this] { mnuCopia_Click(); });
  on("mnuTaglia", [this] { mnuTaglia_Click(); });
  on("mnuIncolla", [this] { mnuIncolla_Click(); });
  // The relayed items do no work here. They start a named timer on the active child, and the child
  // acts when that timer fires.
  on("mnuLoadAll", [this] { Relay("TimerLoadAll"); });
  on("mnuLoadArr", [this] { Relay("TimerLoadArr"); });
  on("mnuLoadSty", [this] { mnuLoadSty_Click(); });
  on("mnuShowSty", [this] { Relay("TimerShowSty"); });
  on("mnuLoadPrg", [this] { Relay("TimerLoadPrg"); });
  on("mnuShowPrg", [this] { Relay("TimerShowPrg"); });
  on("mnuEditArr", [this] { Relay("TimerEditArr"); });
  on("mnui40DBArr", [this] { mnui40DBArr_Click(); });
  on("mnuArrPlay", [this] { mnuArrPlay_Click(); });
  on("mnuSongPlay", [this] { mnuSongPlay_Click(); });
  on("mnuCancella", [this] { Relay("TimerCancella"); });
  on("mnuDBArrApri", [this] { Relay("TimerApri"); });
  on("mnuAddAll", [this] { Relay("TimerAddAll"); });
  on("mnuWFindID", [this] { mnuWFindID_Click(); });
  on("mnuAggArr", [this] { mnuAggArr_Click(); });

  on("mnuArrA", [this] { mnuArrA_Click(); });
  on("mnuArrB", [this] { mnuArrB_Click(); });
  on("mnuStyA", [this] { mnuStyA_Click(); });
  on("mnuStyB", [this] { mnuStyB_Click(); });
  // The five entries pass kinds 4 to 8, which mnuWProg_Click maps back to its item as kind - 4.
  on("mnuWProgA", [this] { mnuWProg_Click(4); });
  on("mnuWProgB", [this] { mnuWProg_Click(5); });
  on("mnuWProgC", [this] { mnuWProg_Click(6); });
  on("mnuWProgD", [this] { mnuWProg_Click(7); });
  on("mnuWProgE", [this] { mnuWProg_Click(8); });
  on("mnuDrum", [this] { mnuDrum_Click(); });
  on("mnuPerc", [this] { mnuPerc_Click(); });
  on("mnuGlobalParam", [this] { mnuGlobalParam_Click(); });
  on("mnuMsgEx", [this] { mnuMsgEx_Click(); });
  on("mnuWEditDBArr", [this] { mnuWEditDBArr_Click(); });
  on("mnuTastiera", [this] { mnuTastiera_Click(); });

  // mnuMIDIThru and the two language items were enabled with the toggles above but have their own
  // handlers below.
  for (const char* toggle : {"mnuCaricaArr", "mnuCaricaSty", "mnuCaricaStyNuovoArr", "mnuCaricaPrg", "mnuRdOnly",
                             "mnuVisBarraStato", "mnuAddi40DBArr"}) {
    const std::string item = toggle;
    on(toggle, [this, item] { Toggle_Click(item); });
  }
  on("mnuMIDIThru", [this] { mnuMIDIThru_Click(); });
  on("mnuItaliano", [this] { mnuLanguage_Click(1); });
  on("mnuInglese", [this] { mnuLanguage_Click(2); });
  on("mnuWCascade", [this] { mnuWCascade_Click(); });
  on("mnuGuida", [this] { mnuGuida_Click(); });
  on("mnuInfo", [this] { mnuInfo_Click(); });
}

// ---- File ----------------------------------------------------------------

void frmMain::FullTableCheck(const char* item, const int* used) {
  // This only ever disables the item: when slots 1 to 8 all hold a non-zero value, the Open or New
  // item goes off.
  if (!AnyFree(used)) SetMenuEnabled(item, false);
}

void frmMain::OpenCommonMessages(int result) {
  // Only results 2 and 3 show a message. Any other non-zero result returns silently.
  if (result != 2 && result != 3) return;
  // The caption joins Res(111) with the file name of gOpenDlgPath, the path the open dialog left
  // behind.
  gOpCaption = Res(111) + PathFileName(gOpenDlgPath);
  ShowMsg(result == 2 ? 16 : 27, gOpCaption, "");
}

void frmMain::mnuApriArr_Click() {
  if (!Openers().arrFile) return;
  gArrSlotIdx = ArrWinFreeSlot();
  // A free slot is looked for before any dialog, so when all eight are used nothing opens and the
  // user sees no message.
  if (gArrSlotIdx == 0) return;
  // The files the open reads (its own and those its windows show) come from
  // one save (ReadDocumentTogether in the open).
  DocumentReadScope together;
  // `together` lives until the end of the method, so the opener and PrgFileOpenFromDir below also
  // read inside the same scope.
  const int result = OpenFile(19);
  if (result != 0) {
    OpenCommonMessages(result);
    return;
  }
  // The slot is marked used only after a successful open. A failed or refused open leaves it free
  // for the next attempt.
  gArrSlotUsed[gArrSlotIdx] = 1;
  gArrOpenedByMenu = true;
  Openers().arrFile();
  PrgFileOpenFromDir();
  FullTableCheck("mnuApriArr", gArrSlotUsed);
  // The automatic database add runs only when the option is on and no selection is pending.
  if (gOptAutoDB && !gArrSelectPending) DBArrAutoAdd();
  std::string path = gArrFileDir + kPathSep + gArrFileName + ".arr";
  RecentFileAdd(path, gOpenReadOnly ? 1 : 0);
}

void frmMain::mnuApriSty_Click() {
  if (!Openers().styFile) return;
  gStySlotIdx = StyWinFreeSlot();
  if (gStySlotIdx == 0) return;
  // This follows the same order as the arrangement open, but without a DocumentReadScope.
  const int result = OpenFile(23);
  if (result != 0) {
    OpenCommonMessages(result);
    return;
  }
  gStySlotUsed[gStySlotIdx] = 1;
  SetMenuEnabled("mnuWindow", true);
  gStySlots[gStySlotIdx].FromArr = 0;
  gStyWinIdx = 0;
  Openers().styFile();
  FullTableCheck("mnuApriSty", gStySlotUsed);
  std::string path = gStyFileDir + kPathSep + gStyFileName + ".sty";
  RecentFileAdd(path, gOpenReadOnly ? 1 : 0);
}

// Same pattern as the other opens; here the window is shown through PrgWinShow instead of an
// opener.
void frmMain::mnuApriPrg_Click() {
  if (!Openers().prg) return;
  gPrgSlotIdx = PrgWinFreeSlot();
  if (gPrgSlotIdx == 0) return;
  const int result = OpenFile(21);
  if (result != 0) {
    OpenCommonMessages(result);
    return;
  }
  gPrgSlotUsed[gPrgSlotIdx] = 1;
  gNewWinKind = 21;
  PrgWinShow(21);
  // The extension is lowercased before the recent-file path is built, so the recent entry always
  // carries a lowercase extension.
  gCurExt = LCase(gCurExt);
  std::string path = gPrgFileDir + kPathSep + gPrgFileName + "." + gCurExt;
  RecentFileAdd(path, gOpenReadOnly ? 1 : 0);
  FullTableCheck("mnuApriPrg", gPrgSlotUsed);
}

void frmMain::mnuApriGbl_Click() {
  if (!Openers().gbl) return;
  // The return value is ignored: the call is made for the gGblSlotIdx it sets, which is tested on
  // the next line.
  GblWinFreeSlot();
  if (gGblSlotIdx == 0) return;
  const int result = OpenFile(25);
  if (result != 0) {
    OpenCommonMessages(result);
    return;
  }
  Openers().gbl();
  std::string path = gGblFileDir + kPathSep + gGblFileName + ".gbl";
  RecentFileAdd(path, gOpenReadOnly ? 1 : 0);
  // The slot search runs again after the open so that the item turns off as soon as that open took
  // the last free slot.
  GblWinFreeSlot();
  if (gGblSlotIdx == 0) SetMenuEnabled("mnuApriGbl", false);
}

void frmMain::mnuNuovoArr_Click() {
  if (!Openers().arrNew) return;
  // Any positive result from reading gArrAPath stops the command, with message 5 naming that path.
  if (ArrFileRead(gArrAPath) > 0) {
    ShowMsg(5, kAppTitle, gArrAPath);
    return;
  }
  // Writes 64 * 164 = 10496 NULs into gArrFileBuf starting at position 33, before the new window
  // reads it.
  MidAssign(gArrFileBuf, 33, Nuls(64 * 164));
  gArrNewSlotIdx = LowestFree(gArrNewSlotUsed);
  if (gArrNewSlotIdx != 0) {
    SetMenuEnabled("mnuWindow", true);
    gArrNewSlotUsed[gArrNewSlotIdx] = 1;
    ++gArrWinCount;
    Openers().arrNew();
  }
  // The full-table check runs even when no slot was free, so a click on a full table just disables
  // the item.
  FullTableCheck("mnuNuovoArr", gArrNewSlotUsed);
}

void frmMain::mnuNuovoSty_Click() {
  if (!Openers().styNew) return;
  gStyWinIdx = LowestFree(gStyWinOpen);
  if (gStyWinIdx != 0) {
    gCurFilePath = gStyTemplatePath;
    // The template is read into the buffers first. Result 1 shows message 4, result 2 shows
    // message 5, and any other value goes on to open the window.
    const int r = StyFileRead(gCurFilePath);
    const std::string title = kAppTitle;
    if (r == 1) {
      ShowMsg(4, title, PathFileName(gCurFilePath));
      return;
    }
    if (r == 2) {
      ShowMsg(5, title, PathFileName(gCurFilePath));
      return;
    }
    SetMenuEnabled("mnuWindow", true);
    gStyWinOpen[gStyWinIdx] = 1;
    ++gStyWinCount;
    // A slot index of 0 tells the opener that this window has no file slot.
    gStySlotIdx = 0;
    Openers().styNew();
  }
  FullTableCheck("mnuNuovoSty", gStyWinOpen);
}

void frmMain::mnuNuovoPrg_Click() {
  if (!Openers().prg) return;
  gPrgSlotIdx = LowestFree(gPrgWinOpen);
  if (gPrgSlotIdx != 0) {
    const int r = OpenFile(22);
    // Results 1 and 2 return silently. Result 3 shows message 27 with gOpCaption as it stands,
    // since this method does not set it.
    if (r == 1 || r == 2) return;
    if (r == 3) {
      ShowMsg(27, gOpCaption, "");
      return;
    }
    gPrgWinOpen[gPrgSlotIdx] = 1;
    gNewWinKind = 22;
    PrgWinShow(22);
  }
  FullTableCheck("mnuNuovoPrg", gPrgWinOpen);
}

// Indexes outside 0 to 7 and kinds outside 1 to 5 are ignored. Kinds 3 and 4 both open as program
// files.
void frmMain::mnuRecentFile_Click(int index) {
  if (index < 0 || index > 7) return;
  gRecentFileCur = gRecentFiles[index];
  const int kind = gRecentFileCur.Kind;
  static const char* exts[] = {"", "arr", "sty", "prg", "pgg", "gbl"};
  if (kind < 1 || kind > 5) return;
  gCurFilePath = RTrim(gRecentFileCur.Path);
  const std::string path = gCurFilePath;
  // exts is indexed by kind, for example kind 2 gives "sty". The caption includes the dot and the
  // extension.
  gCurExt = exts[kind];
  gOpCaption = Res(111) + PathFileName(path) + "." + gCurExt;
  gLastDir = PathDir(path);
  // An entry that never had its window closed has no size: it opens at the
  // top left with the enlarged size of its window.
  int top = gRecentFileCur.Top, left = gRecentFileCur.Left;
  int height = gRecentFileCur.Height, width = gRecentFileCur.Width;
  // Either size being 0 or less replaces all four values. For example, Height 0 and Width 5000
  // open at 0,0 with the kind's enlarged height and width.
  auto sized = [&](int bigHeight, int bigWidth) {
    if (height <= 0 || width <= 0) {
      top = left = 0;
      height = bigHeight;
      width = bigWidth;
    }
  };
  const std::string file = WithExtension(path, gCurExt);

  // Each branch reads the file before it claims a slot. If the read succeeds but no slot is free,
  // the method returns without opening a window.
  if (kind == 1) {
    if (!Openers().arrFile) return;
    if (ArrFileIsOpen(path) == 1) {
      ShowMsg(16, gOpCaption, "");
      return;
    }
    DocumentReadScope together;
    // The read-together setup comes before ArrFileRead, inside the scope, so the window's files
    // all come from one save.
    ArrDocumentReadTogether(file);
    const int r = ArrFileRead(file);
    if (r == 3) ShowMsg(27, gOpCaption, "");
    if (r != 0) return;
    gArrFileDir = gLastDir;
    gArrFileName = PathFileName(path);
    gArrSlotIdx = ArrWinFreeSlot();
    // The remembered geometry goes into the slot record before the opener runs, so the new window
    // takes its place and size from that record.
    if (gArrSlotIdx == 0) return;
    gArrSlotUsed[gArrSlotIdx] = 1;
    gArrOpenedByMenu = true;
    gOpenReadOnly = gRecentFileCur.Flag != 0;
    sized(gArrUBigHeight, gArrUBigWidth);
    ArrSlotRec& rec = gArrSlots[gArrSlotIdx];
    rec.DbId = 0;
    rec.Open = 1;
    // The path is padded to 238 characters, and the geometry is clamped into the record's 16-bit
    // fields by ClampTwips16.
    rec.Path = PadRight(path, 238);
    rec.Top = ClampTwips16(top);
    rec.Left = ClampTwips16(left);
    rec.Height = ClampTwips16(height);
    rec.Width = ClampTwips16(width);
    Openers().arrFile();
    FullTableCheck("mnuApriArr", gArrSlotUsed);
  } else if (kind == 2) {
    if (!Openers().styFile) return;
    if (StyGroupIsOpen(path) == 1) {
      ShowMsg(16, gOpCaption, "");
      return;
    }
    const int r = StyFileRead(file);
    if (r == 2) ShowMsg(27, gOpCaption, "");
    // Result 1 shows message 4 only when StyFileReadRefused says so. In every other case a
    // non-zero result returns without a message.
    if (r == 1 && StyFileReadRefused()) ShowMsg(4, gOpCaption, "");
    if (r != 0) return;
    gStyFileDir = gLastDir;
    gStyFileName = PathFileName(path);
    gStySlotIdx = StyWinFreeSlot();
    if (gStySlotIdx == 0) return;
    gStySlotUsed[gStySlotIdx] = 1;
    SetMenuEnabled("mnuWindow", true);
    gStyWinIdx = 0;
    gOpenReadOnly = gRecentFileCur.Flag != 0;
    sized(gStyUNBigHeight, gStyUNBigWidth);
    StySlotRec& rec = gStySlots[gStySlotIdx];
    rec.FromArr = 0;
    rec.InUse = 1;
    rec.Path = PadRight(path, 238);
    rec.Top = ClampTwips16(top);
    rec.Left = ClampTwips16(left);
    rec.Height = ClampTwips16(height);
    rec.Width = ClampTwips16(width);
    Openers().styFile();
    FullTableCheck("mnuApriSty", gStySlotUsed);
  } else if (kind == 3 || kind == 4) {
    if (!Openers().prg) return;
    if (PrgFileIsOpen(path) == 1) {
      ShowMsg(16, gOpCaption, "");
      return;
    }
    const int r = PrgFileLoad(file);
    if (r == 3) ShowMsg(27, gOpCaption, "");
    // Result 4 counts as a successful load here, along with 0.
    if (r != 0 && r != 4) return;
    gPrgSlotIdx = PrgWinFreeSlot();
    if (gPrgSlotIdx == 0) return;
    gPrgSlotUsed[gPrgSlotIdx] = 1;
    gNewWinKind = 21;
    gPrgFileDir = PathDir(path);
    gPrgFileName = PathFileName(path);
    gOpenReadOnly = gRecentFileCur.Flag != 0;
    sized(gPrgUNBigHeight, gPrgUNBigWidth);
    PrgSlotRec& rec = gPrgSlots[gPrgSlotIdx];
    rec.Open = 1;
    rec.Top = ClampTwips16(top);
    rec.Left = ClampTwips16(left);
    rec.Height = ClampTwips16(height);
    rec.Width = ClampTwips16(width);
    PrgWinShow(21);
    FullTableCheck("mnuApriPrg", gPrgSlotUsed);
  } else {
    // For global files the slot is checked before the is-open test, and no geometry is recorded.
    if (!Openers().gbl) return;
    GblWinFreeSlot();
    if (gGblSlotIdx == 0) return;
    if (GblWinFind(path) == 1) {
      ShowMsg(16, gOpCaption, "");
      return;
    }
    const int r = GblFileRead(file);
    if (r == 3) ShowMsg(27, gOpCaption, "");
    if (r != 0) return;
    gGblFileDir = gLastDir;
    gGblFileName = PathFileName(path);
    gOpenReadOnly = gRecentFileCur.Flag != 0;
    Openers().gbl();
    GblWinFreeSlot();
    if (gGblSlotIdx == 0) SetMenuEnabled("mnuApriGbl", false);
  }
}

void frmMain::mnuChiudi_Click() {
  if (ChildForm* child = ActiveForm()) child->close();
}

// Every branch ends in MenuUpdate, so the menu states follow the result of the save or the
// refusal.
void frmMain::mnuSalva_Click() {
  ChildForm* child = ActiveForm();
  if (!child) return;
  // An untitled document, and the global parameters (which have no file of
  // their own), go through Save As.
  if (Asc(child->WinTag(), 18) == 1 || child->Kind() == kKindGblParam) {
    FileSaveAs(child->WinTag(), child);
  } else if (MenuChecked("mnuRdOnly") && child->Kind() >= kKindArrFile && child->Kind() <= kKindGblFile) {
    // The read-only preference keeps every open file as it is, as a
    // read-only window does; the close prompt's Yes still saves.
    ShowMsg(17, WinCaption(child->WinTag()), "");
  } else {
    FileSave(child->WinTag(), child);
  }
  MenuUpdate();
}

void frmMain::mnuSalvaAs_Click() {
  ChildForm* child = ActiveForm();
  if (!child) return;
  FileSaveAs(child->WinTag(), child);
  MenuUpdate();
}

// close() goes through closeEvent, so File > Exit runs the same query and unload steps as the
// window's own close.
void frmMain::mnuExit_Click() { close(); }

// ---- Edit ----------------------------------------------------------------

void frmMain::mnuIngrandisci_Click() {
  ChildForm* child = ActiveForm();
  if (!child) return;
  const WindowSize size = EnlargedSizeOfKind(child->Kind());
  // A height of 0 means the window's kind has no enlarged size, and the command does nothing.
  if (size.height == 0) return;
  // A minimised or maximised window first returns to the normal state.
  if (child->WindowStateNo() != 0) child->showNormal();
  child->SetSizeTwips(size.height, size.width);
}

void frmMain::mnuCopia_Click() {
  // Copy takes the selected lines: with none it would only empty the
  // clipboard.
  ChildForm* child = ActiveForm();
  if (!child || !AnyLineSelected(*child)) return;
  CopyLines();
}

void frmMain::mnuTaglia_Click() {
  ChildForm* child = ActiveForm();
  if (!child) return;
  if (RefusedReadOnly(*child)) return;
  // Only a document's selected lines are cut: a stale item or the Delete
  // key with nothing selected leaves the clipboard as it is.
  const int kind = child->Kind();
  // The database editor proceeds with or without a selection. Every other window must be a
  // document kind from kKindArrFile to kKindStyNew and must have a selected line.
  if (kind != kKindEditDBArr && (kind < kKindArrFile || kind > kKindStyNew || !AnyLineSelected(*child))) return;
  // The editor holding a selected arrangement of this window closes first,
  // through its own prompt; a Cancel there cuts nothing.
  if (kind == kKindArrFile && ArrEditLinkedTo(Asc(child->WinTag(), 15)) &&
      child->ListSelected(Asc(gArrEditBuf, 326)) && !CloseArrEditor())
    return;
  // The lines are copied before the cut, so the clipboard holds what is removed. gCutKind records
  // the window's kind for the cut routines.
  CopyLines();
  gCutKind = kind;
  // The default case covers the style kinds, because the check above lets only document kinds and
  // the database editor reach this point.
  switch (kind) {
    case kKindEditDBArr:
      Relay("TimerCancella");
      break;
    case kKindArrFile: case kKindArrNew:
      CutArr();
      break;
    case kKindPrgFile: case kKindPrgNew:
      CutPrg();
      break;
    default:
      CutSty();
      break;
  }
}

void frmMain::mnuIncolla_Click() {
  ChildForm* child = ActiveForm();
  if (!child || RefusedReadOnly(*child)) return;
  // gCutKind is set to the target's kind even when no case below matches and nothing is pasted.
  gCutKind = child->Kind();
  switch (gCutKind) {
    case kKindArrFile: case kKindArrNew:
      PasteArr();
      break;
    case kKindPrgFile: case kKindPrgNew:
      PastePrg();
      break;
    case kKindStyFile: case kKindStyNew:
      PasteSty();
      break;
    default:
      break;
  }
}

// The call does nothing when no child window is active.
void frmMain::Relay(const std::string& timerName) {
  if (ChildForm* child = ActiveForm()) child->StartTimer(timerName);
}

void frmMain::mnuLoadSty_Click() {
  ChildForm* child = ActiveForm();
  if (!child) return;
  const int kind = child->Kind();
  if (kind == kKindStyFile || kind == kKindStyNew) {
    // Five list rows make one group. Row 12 gives group 2 and starts "TimerLoadStyGrp_2"; with no
    // selection (-1) the group is 0.
    const int group = child->ListIndex() < 0 ? 0 : child->ListIndex() / 5;
    child->StartTimer("TimerLoadStyGrp_" + CStr(group));
  } else {
    child->StartTimer("TimerLoadSty");
  }
}

void frmMain::mnui40DBArr_Click() {
  ChildForm* child = ActiveForm();
  if (!child || child->Kind() != kKindArrFile) return;
  // The window's own add-to-database command runs once, after this handler.
  QPointer<ChildForm> target = child;
  // The zero-delay shot runs after this handler returns. The QPointer turns the click into nothing
  // if the window closed in between, and a missing or disabled CommAdd button is not clicked.
  QTimer::singleShot(0, this, [target] {
    if (!target) return;
    if (auto* add = target->findChild<QAbstractButton*>("CommAdd"); add && add->isEnabled()) add->click();
  });
}

void frmMain::mnuArrPlay_Click() { TxModeArrPlay(); }
void frmMain::mnuSongPlay_Click() { TxModeSongPlay(); }

void frmMain::mnuWFindID_Click() {
  if (!Openers().findId) return;
  SetMenuEnabled("mnuWindow", true);
  Openers().findId();
}

void frmMain::mnuAggArr_Click() {
  // An interval of 1 or more defers the work: the status text is shown and the timer started.
  // Timer_Timer then sets the interval to 0 and calls back in, which runs the update.
  if (timer0_->interval() >= 1) {
    StatusShow(8, "r40DBArr");
    timer0_->start();
    return;
  }
  // The interval is back at 10 before DBArrUpdate. A later click, or one made during the update,
  // therefore takes the deferred path again.
  timer0_->setInterval(10);
  DBArrUpdate();
  StatusShow(0, "");
}

void frmMain::Timer_Timer() {
  // The timer is stopped first so that it fires once per request. During a lock wait it restarts
  // with its interval still non-zero, so the next call defers again.
  timer0_->stop();
  if (SaveLockWaitOn()) {
    timer0_->start();  // the update reads files: it waits for the end
    return;
  }
  timer0_->setInterval(0);
  mnuAggArr_Click();
}

// ---- View ----------------------------------------------------------------

void frmMain::mnuArrA_Click() {
  if (!Openers().arrBank) return;
  // The kind is set before the read, and a positive read result (message 14) stops the command
  // before the bank window is shown.
  gNewArrABKind = 2;
  if (ArrFileRead(gArrAPath) > 0) {
    ShowMsg(14, "", "");
    return;
  }
  ArrBankWinShow();
}

void frmMain::mnuArrB_Click() {
  if (!Openers().arrBank) return;
  gNewArrABKind = 3;
  if (ArrFileRead(gArrBPath) > 0) {
    ShowMsg(15, "", "");
    return;
  }
  ArrBankWinShow();
}

void frmMain::mnuStyA_Click() {
  if (!Openers().styBank) return;
  gNewStyABKind = 17;
  Openers().styBank();
}

void frmMain::mnuStyB_Click() {
  if (!Openers().styBank) return;
  gNewStyABKind = 18;
  Openers().styBank();
}

void frmMain::mnuWProg_Click(int kind) {
  if (!Openers().prgBank) return;
  static const char* items[] = {"mnuWProgA", "mnuWProgB", "mnuWProgC", "mnuWProgD", "mnuWProgE"};
  gNewWinKind = kind;
  // Only kinds 4 to 8 are passed in. For example, kind 6 gives items[2], "mnuWProgC", which goes
  // off while its window is open.
  SetMenuEnabled(items[kind - 4], false);
  SetMenuEnabled("mnuWindow", true);
  SetMenuEnabled("mnuChiudi", true);
  // The program-window count goes up before the opener runs.
  ++gPrgWinCount;
  Openers().prgBank();
}

void frmMain::mnuDrum_Click() {
  if (!Openers().kitBank) return;
  gNewWinKind = 9;
  SetMenuEnabled("mnuDrum", false);
  ++gPrgWinCount;
  Openers().kitBank();
}

void frmMain::mnuPerc_Click() {
  if (!Openers().kitBank) return;
  gNewWinKind = 10;
  SetMenuEnabled("mnuPerc", false);
  ++gPrgWinCount;
  Openers().kitBank();
}

void frmMain::mnuGlobalParam_Click() {
  if (!Openers().gbl) return;
  SetMenuEnabled("mnuGlobalParam", false);
  gGblSlotIdx = 0;
  Openers().gbl();
}

void frmMain::mnuMsgEx_Click() {
  SetMenuEnabled("mnuWindow", true);
  // The window is created and loaded only once. Later calls show the same one, and a new one is
  // made only after the QPointer has been cleared by deletion.
  if (!msgEx_) {
    msgEx_ = new frmMsgEx();
    msgEx_->Form_Load(this);
  }
  msgEx_->show();
  mdi_->setActiveSubWindow(msgEx_);
  SetMenuEnabled("mnuMsgEx", false);
  // The item goes off while the window is shown, and gMonitorOn is set.
  gMonitorOn = true;
}

void frmMain::mnuWEditDBArr_Click() {
  if (Openers().editDBArr) Openers().editDBArr();
}

void frmMain::mnuTastiera_Click() {
  if (Openers().keyboard) Openers().keyboard();
}

// ---- Preferences ---------------------------------------------------------

void frmMain::Toggle_Click(const std::string& item) {
  // The action has already toggled its own mark.
  const bool now = MenuChecked(item);
  // These are separate ifs, not an else chain: each sets only the option that matches its item,
  // from the mark the action now has.
  if (item == "mnuCaricaSty") gOptLoadSty = now;
  if (item == "mnuCaricaStyNuovoArr") gOptLoadStyNewArr = now;
  if (item == "mnuCaricaPrg") gOptLoadPrg = now;
  if (item == "mnuRdOnly") {
    // Save, Cut and Paste of the documents already open follow at once.
    gOptReadOnly = now;
    MenuUpdate();
  }
  if (item == "mnuCaricaArr") gOptLoadArr = now;
  if (item == "mnuVisBarraStato") {
    gOptStatusBar = now;
    picture1_->setVisible(now);
  }
  if (item == "mnuAddi40DBArr") {
    gOptAutoDB = now;
    // With automatic adding on, the CommAdd button of each open arrangement-file window in slots 1
    // to 8 is disabled; turning the option off enables it again.
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
      auto* child = dynamic_cast<ChildForm*>(w);
      if (!child || child->Kind() != kKindArrFile) continue;
      const int slot = Asc(child->WinTag(), 15);
      if (slot < 1 || slot > 8 || gArrSlots[slot].Open == 0) continue;
      if (auto* add = child->findChild<QAbstractButton*>("CommAdd")) add->setEnabled(!now);
    }
  }
}

void frmMain::mnuMIDIThru_Click() {
  // The action has already toggled its mark: on now means it was off.
  if (MenuChecked("mnuMIDIThru")) {
    MidiThruOn();
    MidiInStart();
  } else {
    MidiThruOff();
    MidiInStop();
  }
  // gMidiThru always ends up equal to the final mark, whichever branch ran.
  gMidiThru = MenuChecked("mnuMIDIThru");
}

void frmMain::mnuLanguage_Click(int language) {
  if (gLangSel == language) {
    // Choosing the language in use changes nothing (the mark stays).
    SetMenuChecked(language == 1 ? "mnuItaliano" : "mnuInglese", true);
    return;
  }
  // Both marks are set explicitly, so only the chosen language stays checked, and message 24
  // follows the change.
  gLangSel = language;
  SetMenuChecked("mnuItaliano", language == 1);
  SetMenuChecked("mnuInglese", language == 2);
  ShowMsg(24, Res(84), "");
}

// ---- Window --------------------------------------------------------------

void frmMain::mnuWCascade_Click() {
  // Positions are in twips and are converted to pixels only for move().
  int left = 0, top = 0;
  ChildForm* last = nullptr;
  // Moves one open window in the normal state; the recorded groups get the
  // advanced place as their record's Top and Left.
  auto place = [&](ChildForm* child, int16_t* recTop, int16_t* recLeft) {
    if (!child || child->WindowStateNo() != 0 || !child->isVisible()) return;
    child->move(TwipsToPixels(left), TwipsToPixels(top));
    child->setFocus();
    mdi_->setActiveSubWindow(child);
    last = child;
    // The place advances before the record is written, so a record gets the next window's place.
    // For example, the first window moves to 0,0 and its record gets Top 330 and Left 300.
    left += 300;
    top += 330;
    if (recTop) *recTop = ClampTwips16(top);
    if (recLeft) *recLeft = ClampTwips16(left);
  };
  const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
  // Windows already unloading are skipped. A slot of -1 matches the first window of the kind found
  // in any slot.
  auto find = [&](int kind, int slot) -> ChildForm* {
    for (QMdiSubWindow* w : windows) {
      auto* child = dynamic_cast<ChildForm*>(w);
      if (!child || child->Unloading() || child->Kind() != kind) continue;
      if (slot < 0 || Asc(child->WinTag(), 15) == slot) return child;
    }
    return nullptr;
  };
  // Groups are placed in a fixed order: arrangement files, new arrangements, style files, new
  // styles, program files, new programs and globals, then the other kinds.
  for (int i = 1; i <= 8; ++i)
    if (gArrSlots[i].Open == 1) place(find(kKindArrFile, i), &gArrSlots[i].Top, &gArrSlots[i].Left);
  for (int i = 1; i <= 8; ++i)
    if (gArrNewSlots[i].State == 1) place(find(kKindArrNew, i), nullptr, nullptr);
  for (int i = 1; i <= 8; ++i)
    if (gStySlots[i].InUse == 1) place(find(kKindStyFile, i), &gStySlots[i].Top, &gStySlots[i].Left);
  for (int i = 1; i <= 8; ++i)
    if (gStyWinOpen[i] == 1) place(find(kKindStyNew, i), nullptr, nullptr);
  for (int i = 1; i <= 8; ++i)
    if (gPrgSlots[i].Open == 1) place(find(kKindPrgFile, i), &gPrgSlots[i].Top, &gPrgSlots[i].Left);
  for (int i = 1; i <= 8; ++i)
    if (gPrgWinOpen[i] == 1) place(find(kKindPrgNew, i), nullptr, nullptr);
  // Slot 0 is the global-parameter window and is found by kind alone. Slots 1 to 8 are global
  // files.
  for (int i = 0; i <= 8; ++i)
    if (gGblSlots[i].InUse == 1) place(find(i == 0 ? kKindGblParam : kKindGblFile, i == 0 ? -1 : i), nullptr, nullptr);
  // Kinds 2 to 28 are walked, leaving out 14 and 19 to 26.
  for (int kind = 2; kind <= 28; ++kind) {
    if (kind == 14 || (kind >= 19 && kind <= 26)) continue;
    if (gWinPosTab[kind].State == 1) place(find(kind, -1), &gWinPosTab[kind].Top, &gWinPosTab[kind].Left);
  }
  // The last window placed ends up active.
  if (last) mdi_->setActiveSubWindow(last);
}

// ---- Help ----------------------------------------------------------------

void frmMain::mnuGuida_Click() {
  // Only languages 1 and 2 set a path. Any other value leaves it empty, which fails the check
  // below and shows message 27.
  std::string path, tag;
  if (gLangSel == 1) {
    path = gGuideItPath;
    tag = "GuidaUtente.txt";
  } else if (gLangSel == 2) {
    path = gGuideEnPath;
    tag = "UserGuide.txt";
  }
  gOpCaption = Res(111) + PathFileName(path);
  std::string data;
  // The text starts two characters after the tag. For "UserGuide.txt" (13 characters) skip is 15,
  // so a file of 1015 bytes gives 1000 characters of text.
  const size_t skip = tag.size() + 2;
  // The file must begin with the tag, and the text after the skip must fit in kGuideTextLen.
  const bool ok = !path.empty() && ReadWholeFile(path, data) == 0 && data.size() >= tag.size() &&
                  data.compare(0, tag.size(), tag) == 0 &&
                  (data.size() <= skip || data.size() - skip <= static_cast<size_t>(kGuideTextLen));
  if (!ok) {
    ShowMsg(27, gOpCaption, "");
    return;
  }
  // gGuideText is first filled with spaces to kGuideTextLen, so text shorter than that leaves
  // trailing spaces.
  gGuideText.assign(kGuideTextLen, ' ');
  // A file no longer than tag + 2 copies nothing and leaves gGuideText all spaces.
  if (data.size() > skip) gGuideText.replace(0, data.size() - skip, data, skip, data.size() - skip);
  // A new window loads the text through Form_Load. An existing one is refreshed through ShowText.
  if (!guida_) {
    guida_ = new frmGuida();
    guida_->Form_Load(this);
  } else {
    guida_->ShowText();
  }
  guida_->show();
  mdi_->setActiveSubWindow(guida_);
}

void frmMain::mnuInfo_Click() {
  // Created and loaded only once. Later calls show the same window and make it active.
  if (!about_) {
    about_ = new frmAbout();
    about_->Form_Load(this);
  }
  about_->show();
  mdi_->setActiveSubWindow(about_);
}
