// The main window while a save or an open waits for the save lock that
// another copy of the program holds (up to a few seconds): the window keeps
// drawing and its timers run, the status bar says what the command waits
// for, and nothing the user does starts another command meanwhile.
//
// The wait runs inside the command, so what runs now runs inside it: the
// user's input (keys, clicks, the close box) is held back by the toolkit
// and delivered once the wait is over, the menus stay off, a close of any
// window or of the program is refused, and the timers that would open or
// save a file (the restore of the last run's windows, the database update,
// the windows' steps) put their work off until the wait ends.
#include <QApplication>
#include <QLabel>
#include <QMenuBar>

#include <algorithm>

#include "services/strings.h"
#include "ui/main/frmmain.h"
#include "ui/main/listtext.h"

namespace {
constexpr int kWaitTextId = 144;  // "Waiting for another copy of the program"
}  // namespace

void frmMain::WaitBegins() {
  if (!waitLabel_) {
    // Over the status text and the labels after it, which it hides while it
    // shows: the text is longer than the status label.
    waitLabel_ = new QLabel(picture1_);
    waitLabel_->setObjectName("LabelWait");
    waitLabel_->setAutoFillBackground(true);
  }
  const QRect status = Label("Label1")->geometry();
  waitLabel_->setGeometry(status.left(), status.top(), std::max(status.width(), picture1_->width() - status.left()),
                          status.height());
  waitLabel_->setText(ToScreen(Res(kWaitTextId)));
  waitLabel_->show();
  waitLabel_->raise();
  menuBar()->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void frmMain::WhileWaiting() {
  // Drawing, timers and the MIDI monitor go on; the user's input waits in
  // the toolkit's queue until the command is done.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmMain::WaitEnds() {
  if (waitLabel_) waitLabel_->hide();
  menuBar()->setEnabled(true);
  QApplication::restoreOverrideCursor();
}
