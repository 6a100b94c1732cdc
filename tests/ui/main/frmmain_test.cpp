/*
 * Tests the main window end to end through MainFixture: each test writes the files the program
 * reads at start, calls Start(), then drives the window through its menu actions and checks
 * labels, menu state, globals and the calls recorded by the virtual MIDI driver. Several tests
 * open the MIDI message monitor and follow it from opening through logging, trimming and closing.
 * The exit tests check that the shared device record is settled, or left alone when the exit is
 * refused. The status-line test restarts the program inside one test, so it resets the program's
 * state between rounds.
 */
#include "ui/main/frmmain.h"

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/appstate.h"
#include "app/shareddev.h"
#include "app/sharedinfo.h"
#include "app/slots.h"
#include "app/startup.h"
#include "app/winpos.h"
#include "core/bytes.h"
#include "midi/midilink.h"
#include "midi/monitor.h"
#include "midi/sysex.h"
#include "platform/twips.h"
#include "services/messages.h"
#include "services/strings.h"
#include "tests/fixtures/mainfixture.h"
#include "tests/fixtures/settingsimage.h"
#include "ui/main/frmmsgex.h"

class FrmMainTest : public MainFixture {
 protected:
  // Looks the monitor up by object name among the main window's children, so it gives null once
  // the monitor has been destroyed.
  frmMsgEx* Monitor() const { return main_->findChild<frmMsgEx*>("frmMsgEx"); }
};

TEST_F(FrmMainTest, LoadsInEnglishWithItsStatusBar) {
  Start();
  EXPECT_EQ(main_->windowTitle().toStdString(), "Brenvolta - Brenvolta v 2.0 ");
  EXPECT_EQ(Caption("mnuApriArr"), "&Open Arr");
  EXPECT_EQ(Caption("mnuExit"), "E&xit");
  EXPECT_EQ(Caption("mnuMsgEx"), "MIDI Messages");
  EXPECT_EQ(Caption("mnuInfo"), "About Brenvolta");
  EXPECT_EQ(Caption("mnuFile"), "&File");
  EXPECT_EQ(Caption("mnuLoadAll"), "Load All");
  EXPECT_TRUE(main_->Item("mnuInglese")->isChecked());
  EXPECT_FALSE(main_->Item("mnuItaliano")->isChecked());
  EXPECT_EQ(main_->Label("LabelNomeAppl")->text().toStdString(), "Brenvolta v 2.0");
  // The mode of the last run is sent at start and shown.
  EXPECT_EQ(main_->Label("LabelMode")->text().toStdString(), "ARR PLAY");
  // The last long message the driver recorded must be exactly these bytes, the same ones the
  // monitor echoes after TxModeArrPlay below.
  EXPECT_EQ(midi_->CallsNamed("midiOutLongMsg").back().bytes,
            Chr(0xF0) + Chr(0x42) + Chr(0x30) + Chr(0x4D) + Chr(0x4E) + Chr(0x0A) + Chr(0xF7));
  // The status text's label starts where designed and is at least as wide
  // as designed (wider where a status text needs it); the file labels keep
  // their width and the designed gaps after it.
  const char* labels[] = {"LabelNomeAppl", "LabelMode", "Label1"};
  // Designed positions in twips, converted to pixels at the current twips-per-pixel.
  const int lefts[] = {20, 2274, 3410};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(main_->Label(labels[i])->x(), TwipsToPixels(lefts[i])) << labels[i];
  EXPECT_GE(main_->Label("Label1")->width(), TwipsToPixels(1812));
  // geometry().right() is the last pixel inside the label, so +1 is the first pixel after it; each
  // next left is then taken from the real right edge, so rounding does not build up along the row.
  int left = main_->Label("Label1")->geometry().right() + 1 + TwipsToPixels(20);
  for (const char* file : {"LabelArr", "LabelSty", "LabelPrg"}) {
    EXPECT_NEAR(main_->Label(file)->x(), left, 1) << file;  // placed in twips: a pixel of rounding
    EXPECT_EQ(main_->Label(file)->width(), TwipsToPixels(1428)) << file;
    left = main_->Label(file)->geometry().right() + 1 + TwipsToPixels(20);
  }
  EXPECT_FALSE(main_->Item("mnuChiudi")->isEnabled());
  EXPECT_FALSE(main_->Item("mnuWindow")->isEnabled());
}

// Every status text is shown whole in either language, the database
// update's "Aggiornamento di r40DBArr" the longest; the labels of the files
// the instrument holds stand clear of it and of each other.
TEST_F(FrmMainTest, EveryStatusTextFitsTheStatusLineInBothLanguages) {
  // 1 and 2 are the settings' language codes for Italian and English, as the trace names them.
  for (int language : {1, 2}) {
    SCOPED_TRACE(language == 1 ? "Italian" : "English");
    // The database file is written fresh each round so that Update has a file to work on in both
    // languages.
    WriteBytes(WinFile("r40DBArr"), DBArrBytes(QFile::encodeName(progDir_->path()).toStdString(), {}));
    WriteBytes(WinFile("Brenvolta.ini"), SettingsImage::Valid(language).bytes());
    dialogs_.Clear();
    Start();
    QLabel* status = main_->Label("Label1");
    // The text fits when its advance in the label's font is no wider than the label's contents
    // rectangle.
    auto whole = [status] {
      return status->fontMetrics().horizontalAdvance(status->text()) <= status->contentsRect().width();
    };
    main_->Item("mnuAggArr")->trigger();
    EXPECT_EQ(Status(), language == 1 ? "Aggiornamento di r40DBArr" : "Update r40DBArr");
    EXPECT_TRUE(whole()) << status->fontMetrics().horizontalAdvance(status->text()) << " > " << status->width();
    // The update ends asynchronously and clears the status when done; without the wait, the codes
    // below could be overwritten by it.
    ASSERT_TRUE(WaitFor([&] { return Status().empty(); }));
    for (int code : {1, 2, 3, 4}) {
      StatusShow(code, "");
      EXPECT_TRUE(whole()) << Status();
    }
    // Code 0 clears the line before the labels' edges are compared.
    StatusShow(0, "");
    const char* labels[] = {"LabelNomeAppl", "LabelMode", "Label1", "LabelArr", "LabelSty", "LabelPrg"};
    // Checks each adjacent pair from left to right, so the five comparisons cover all six labels.
    for (int i = 0; i + 1 < 6; ++i)
      EXPECT_LT(main_->Label(labels[i])->geometry().right(), main_->Label(labels[i + 1])->geometry().left())
          << labels[i];
    // Ends this round as a full exit, deletes the window and restores the defaults, so the next
    // Start() runs as a fresh launch.
    main_->Item("mnuExit")->trigger();
    delete main_;
    main_ = nullptr;
    ResetProgramState();
    SetTwipsPerPixel(15);
  }
}

TEST_F(FrmMainTest, LoadsInItalian) {
  WriteBytes(WinFile("Brenvolta.ini"), SettingsImage::Valid(1).bytes());
  Start();
  EXPECT_EQ(Caption("mnuApriArr"), "&Apri Arr");
  EXPECT_EQ(Caption("mnuExit"), "&Esci");
  EXPECT_EQ(Caption("mnuInfo"), "Informazioni su Brenvolta");
  EXPECT_TRUE(main_->Item("mnuItaliano")->isChecked());
}

TEST_F(FrmMainTest, ShowsTheFilesTheInstrumentHolds) {
  // A record of 1000 characters, all blanks apart from the names placed at 51 and 151; the style
  // field stays blank, which gives the empty style label.
  std::string info = "TessaroInfo" + Space(989);
  MidAssign(info, 51, "live");
  MidAssign(info, 151, "sounds");
  WriteBytes(WinFile("TessaroInfo"), info);
  Start();
  EXPECT_EQ(main_->Label("LabelArr")->text().toStdString(), "live.arr");
  EXPECT_EQ(main_->Label("LabelSty")->text().toStdString(), "");
  EXPECT_EQ(main_->Label("LabelPrg")->text().toStdString(), "sounds.prg");
}

TEST_F(FrmMainTest, TheMonitorShowsEveryMessageWhileOpen) {
  Start();
  TxModeSongPlay();  // monitor not open yet: no echo
  main_->Item("mnuMsgEx")->trigger();
  frmMsgEx* monitor = Monitor();
  ASSERT_NE(monitor, nullptr);
  EXPECT_FALSE(main_->Item("mnuMsgEx")->isEnabled());
  EXPECT_TRUE(main_->Item("mnuChiudi")->isEnabled());
  EXPECT_TRUE(gMonitorOn);
  EXPECT_EQ(monitor->windowTitle().toStdString(), "MIDI messages");
  EXPECT_EQ(monitor->Tag(), Chr(16) + Nuls(19));
  EXPECT_EQ(gToolWinCount, 1);

  TxModeArrPlay();
  // The kept text uses CR LF and leaves a blank line after each message, while the widget shows
  // plain line feeds.
  EXPECT_EQ(monitor->KeptText(), "F0 42 30 4D 4E 0A F7 \r\n\r\n");
  MidiMonLog(Chr(0x90) + Chr(0x3C) + Chr(0x64));
  EXPECT_EQ(monitor->KeptText(), "F0 42 30 4D 4E 0A F7 \r\n\r\n90 3C 64 \r\n\r\n");
  EXPECT_EQ(monitor->Text1()->toPlainText().toStdString(), "F0 42 30 4D 4E 0A F7 \n\n90 3C 64 \n\n");
  EXPECT_TRUE(monitor->Text1()->isReadOnly());

  monitor->close();
  // Closing deletes the monitor later; delivering the pending deferred deletes now lets Monitor()
  // return null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Monitor(), nullptr);
  EXPECT_TRUE(main_->Item("mnuMsgEx")->isEnabled());
  EXPECT_EQ(gWinPosTab[kKindMonitor].State, 0);
  EXPECT_EQ(gToolWinCount, 0);
  EXPECT_TRUE(gMonitorOn);
  TxModeArrPlay();  // no window: nothing to echo into, nothing breaks
}

TEST_F(FrmMainTest, TheMonitorIsCappedAtItsLargestSize) {
  Start();
  // A stored size beyond the largest one allowed; on opening, the width must come out capped and
  // be written back to the table, with State 1 while the monitor is open.
  gWinPosTab[kKindMonitor] = WinPosRec{0, 0, 5000, 9000, 0, 0};
  main_->Item("mnuMsgEx")->trigger();
  frmMsgEx* monitor = Monitor();
  ASSERT_NE(monitor, nullptr);
  QApplication::processEvents();
  EXPECT_LE(monitor->WidthTwips(), 8000 + TwipsPerPixel());
  EXPECT_EQ(gWinPosTab[kKindMonitor].Width, monitor->WidthTwips());
  EXPECT_EQ(gWinPosTab[kKindMonitor].State, 1);
}

TEST_F(FrmMainTest, TheMonitorKeepsWholeMessagesWithinItsBound) {
  Start();
  main_->Item("mnuMsgEx")->trigger();
  frmMsgEx* monitor = Monitor();
  ASSERT_NE(monitor, nullptr);
  // Each byte is shown as two hex digits and a space: 100000 × 3 + the 4 characters of CR LF CR LF
  // = 300004.
  const std::string big(100000, '\x11');  // a line of 300,004 characters
  for (int i = 0; i < 5; ++i) MidiMonLog(big);
  EXPECT_LE(monitor->KeptText().size(), frmMsgEx::kKeptLimit);
  // Trimming drops only whole lines, so what is kept is a whole number of those lines.
  EXPECT_EQ(monitor->KeptText().size() % 300004, 0u);
  const std::string huge(400000, '\x22');  // one message above the bound is still shown whole
  MidiMonLog(huge);
  // A single message above the limit replaces everything kept before it instead of being cut.
  EXPECT_EQ(monitor->KeptText(), MonitorLine(huge));
}

TEST_F(FrmMainTest, ExitSettlesTheDeviceRecordAndEnds) {
  Start();
  main_->Item("mnuMsgEx")->trigger();
  // Clears earlier records so that only the calls made by the exit are counted.
  midi_->ClearRecords();
  bool hourglass = true;
  // Samples the cursor at the moment the output port is closed.
  midi_->SetCallHook([&](const std::string& call) {
    if (call == "midiOutClose") hourglass = main_->cursor().shape() == Qt::WaitCursor;
  });
  main_->Item("mnuExit")->trigger();
  midi_->SetCallHook(nullptr);
  EXPECT_FALSE(hourglass);  // nothing to wait for
  EXPECT_FALSE(main_->ExitRefused());
  EXPECT_FALSE(main_->isVisible());
  EXPECT_EQ(gSharedDev.UserCount(), 0);
  // The same byte of the device record that the refused-exit test sets to 2.
  EXPECT_EQ(Asc(ReadBytes(WinFile("Veltrano")), 14), 0);
  EXPECT_EQ(midi_->CallsNamed("midiOutClose").size(), 1u);
}

TEST_F(FrmMainTest, TheExitShowsTheHourglassWhileTheLastDumpLeaves) {
  // With the real clock the dump takes real time to go out, so the close has something to wait
  // for.
  midi_ = &VirtualMidi::Install(1, 1, true);  // the real clock
  Start();
  const std::string dump = Chr(0xF0) + std::string(1500, '\x01') + Chr(0xF7);  // about 530 ms
  gOutMsg.data = dump;
  TxSysEx();
  bool hourglass = false;
  midi_->SetCallHook([&](const std::string& call) {
    if (call == "midiOutClose") hourglass = main_->cursor().shape() == Qt::WaitCursor;
  });
  main_->Item("mnuExit")->trigger();
  midi_->SetCallHook(nullptr);
  EXPECT_FALSE(main_->isVisible());
  EXPECT_TRUE(hourglass);
  // The close let the whole dump out.
  const std::string wire = midi_->WireBytes();
  ASSERT_GE(wire.size(), dump.size());
  EXPECT_EQ(wire.substr(wire.size() - dump.size()), dump);
}

TEST_F(FrmMainTest, ARefusedExitKeepsTheWindowWithoutChildren) {
  Start();
  main_->Item("mnuMsgEx")->trigger();
  std::string dev = ReadBytes(WinFile("Veltrano"));
  // Marks the record as in use by another user, which makes the exit refuse.
  MidAssign(dev, 14, Chr(2));
  WriteBytes(WinFile("Veltrano"), dev);
  main_->Item("mnuExit")->trigger();
  EXPECT_TRUE(main_->ExitRefused());
  EXPECT_TRUE(main_->isVisible());
  EXPECT_FALSE(gClosing);
  // A refused exit still closes the child windows and leaves the device record as it was.
  EXPECT_TRUE(main_->MdiArea()->subWindowList().isEmpty());
  EXPECT_EQ(ReadBytes(WinFile("Veltrano")), dev);
  EXPECT_EQ(dialogs_.boxes.back().text, "Close before all other applications");
  EXPECT_TRUE(main_->Item("mnuMsgEx")->isEnabled());
}
