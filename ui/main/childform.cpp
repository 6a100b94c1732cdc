/*
 * Makes each document window a multiple-document subwindow that deletes itself on close and speaks
 * in twips, window-state numbers and child widgets found by object name at run time. Closing goes
 * through closeEvent: it refuses while a save-lock wait is on, and asks Form_QueryUnload unless
 * UnloadNow has already decided. It then marks the window as unloading, so resize handling and the
 * main window's lookups pass it over, and hands activation back to the window that was active
 * before it. FrameRestore sets a restored geometry that FitRestored and FitNow keep inside the
 * area's viewport, through a deferred fit and a viewport event filter, until the user moves or
 * resizes the window. A lookup of an absent widget does nothing or returns a neutral value.
 */
#include "ui/main/childform.h"

#include <algorithm>
#include <iterator>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "app/appstate.h"
#include "app/menuupdate.h"
#include "app/winpos.h"
#include "core/bytes.h"
#include "midi/sysex.h"
#include "platform/savelock.h"
#include "platform/twips.h"
#include "ui/main/frmmain.h"
#include "ui/main/listtext.h"
#include "ui/main/steptimer.h"

bool gFormLoading = false;
bool gFormLoading2 = false;

// Shrinks place to at most room's size, keeping its top-left corner, then clamps that corner so
// the whole rectangle lies in room. Example: place at (900,50) sized 400x300 in room (0,0) 800x600
// keeps its size, and left becomes 800-400=400. The size is bounded first so that the clamp's
// upper limit never falls below its lower one, as std::clamp requires.
QRect FitInside(const QRect& place, const QRect& room) {
  QRect fitted(place.topLeft(), place.size().boundedTo(room.size()));
  fitted.moveLeft(std::clamp(fitted.left(), room.left(), room.left() + room.width() - fitted.width()));
  fitted.moveTop(std::clamp(fitted.top(), room.top(), room.top() + room.height() - fitted.height()));
  return fitted;
}

// A window that accepts a close is destroyed, so no pointer to it should outlive closeEvent.
ChildForm::ChildForm(QWidget* parent) : QMdiSubWindow(parent) { setAttribute(Qt::WA_DeleteOnClose); }

ChildForm::~ChildForm() = default;

int ChildForm::Kind() const { return Asc(winTag_, 1); }

// Position and size come from the subwindow's geometry in the area, converted from pixels; a twips
// value read back after being set may be rounded.
int ChildForm::TopTwips() const { return PixelsToTwips(geometry().top()); }
int ChildForm::LeftTwips() const { return PixelsToTwips(geometry().left()); }
int ChildForm::HeightTwips() const { return PixelsToTwips(geometry().height()); }
int ChildForm::WidthTwips() const { return PixelsToTwips(geometry().width()); }

// The arguments are taken as top, left, height, width, while setGeometry wants left, top, width,
// height; the reordering happens here.
void ChildForm::SetGeometryTwips(int top, int left, int height, int width) {
  setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

void ChildForm::SetSizeTwips(int height, int width) { resize(TwipsToPixels(width), TwipsToPixels(height)); }

// 0 is normal, 1 minimized and 2 maximized; minimized is tested first, so a window flagged both
// ways reports 1.
int ChildForm::WindowStateNo() const {
  if (isMinimized()) return 1;
  if (isMaximized()) return 2;
  return 0;
}

// A missing button reads as disabled.
bool ChildForm::ButtonEnabled(const std::string& name) const {
  const auto* button = findChild<QAbstractButton*>(QString::fromStdString(name));
  return button && button->isEnabled();
}

void ChildForm::SetButtonEnabled(const std::string& name, bool on) {
  if (auto* button = findChild<QAbstractButton*>(QString::fromStdString(name))) button->setEnabled(on);
}

void ChildForm::SetBoxText(const std::string& name, const std::string& text) {
  if (auto* box = findChild<QLineEdit*>(QString::fromStdString(name))) box->setText(ToScreen(text));
}

void ChildForm::SetWindowCaption(const std::string& text) {
  setWindowTitle(ToScreen(text));
}

// Returns false when no child timer has that name; start() restarts a timer that is already
// running.
bool ChildForm::StartTimer(const std::string& name) {
  auto* timer = findChild<QTimer*>(QString::fromStdString(name));
  if (!timer) return false;
  timer->start();
  return true;
}

// Form_QueryUnload sets cancel to veto; true means the close may go on.
bool ChildForm::QueryUnload() {
  bool cancel = false;
  Form_QueryUnload(cancel);
  return !cancel;
}

// Sets queried_ so closeEvent does not ask again. Only a close that gets past the save-lock check
// clears it, so a close refused by the lock leaves it set for the next attempt.
void ChildForm::UnloadNow() {
  queried_ = true;
  close();
}

void ChildForm::PopupEditMenu() {
  if (frmMain* main = frmMain::Instance()) main->EditMenu()->popup(QCursor::pos());
}

// ActiveForm never returns an unloading window, so a closing window never counts as active here.
bool ChildForm::IsActiveForm() const {
  const frmMain* main = frmMain::Instance();
  return main && main->ActiveForm() == this;
}

void ChildForm::RefreshMenuWhenActive() {
  if (IsActiveForm()) MenuUpdate();
}

// Once unloading_ is set, resizes of the closing window no longer reach Form_Resize.
void ChildForm::resizeEvent(QResizeEvent* event) {
  QMdiSubWindow::resizeEvent(event);
  if (!unloading_) Form_Resize();
}

// Each show schedules a fit, which does nothing unless FrameRestore has set keepInside_.
void ChildForm::showEvent(QShowEvent* event) {
  QMdiSubWindow::showEvent(event);
  FitRestored();
}

// Minimize, maximize and restore also reach Form_Resize, with the same unloading guard as
// resizeEvent.
void ChildForm::changeEvent(QEvent* event) {
  QMdiSubWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && !unloading_) Form_Resize();
}

void ChildForm::closeEvent(QCloseEvent* event) {
  // No window closes inside a save or an open that waits for another copy's
  // lock (it may be this window's own save).
  if (SaveLockWaitOn()) {
    event->ignore();
    return;
  }
  // A user's close asks here unless UnloadNow already asked; a veto keeps the window open.
  if (!queried_ && !QueryUnload()) {
    event->ignore();
    return;
  }
  queried_ = false;
  // Set before Form_Unload, so anything it sets off (resizes, activation changes, lookups through
  // frmMain) already treats this window as gone.
  unloading_ = true;
  Form_Unload();
  // The window the user came from becomes the active one before this one
  // leaves the area, so the area has no choice of its own to make (it
  // would take the windows by the order they were made and their stacking).
  if (!gClosing)
    if (QMdiSubWindow* back = WindowBefore()) mdiArea()->setActiveSubWindow(back);
  QMdiSubWindow::closeEvent(event);
}

// Returns null when the window is not in the main window's area or was not the most recently
// active one: only then does its closing hand activation over.
QMdiSubWindow* ChildForm::WindowBefore() const {
  QMdiArea* area = mdiArea();
  const frmMain* main = frmMain::Instance();
  if (!area || !main || area != main->MdiArea()) return nullptr;
  // The area keeps the order its windows were active in, least recent
  // first: this window is the last while it is the one active last.
  const QList<QMdiSubWindow*> history = area->subWindowList(QMdiArea::ActivationHistoryOrder);
  if (history.isEmpty() || history.last() != this) return nullptr;
  // Walks back from the window just before this one. Example: with history [A, B hidden, C, this],
  // C is returned; with [A minimized, this], null.
  for (auto it = std::next(history.rbegin()); it != history.rend(); ++it) {
    QMdiSubWindow* window = *it;
    if (window->isHidden() || window->isMinimized()) continue;
    // A subwindow that is not a ChildForm is taken whenever it is visible and not minimized.
    if (const auto* child = dynamic_cast<const ChildForm*>(window); child && child->Unloading()) continue;
    return window;
  }
  return nullptr;
}

void ChildForm::contextMenuEvent(QContextMenuEvent* event) {
  PopupEditMenu();
  event->accept();
}

// A window already in an area is left where it is, and without a main window nothing happens.
void ChildForm::JoinMainWindow() {
  if (frmMain* main = frmMain::Instance(); main && !mdiArea()) main->AddChild(this);
}

// A maximum of 0 or less means no limit; for example, height 6000 with maxHeight 4500 becomes
// 4500. The geometry read back after setting, not the one asked for, becomes both restored_ and
// fitted_, so FitNow sees no move yet.
void ChildForm::FrameRestore(int top, int left, int height, int width, int maxHeight, int maxWidth) {
  if (maxHeight > 0) height = std::min(height, maxHeight);
  if (maxWidth > 0) width = std::min(width, maxWidth);
  SetGeometryTwips(top, left, height, width);
  restored_ = fitted_ = geometry();
  keepInside_ = true;
  FitRestored();
}

void ChildForm::FitRestored() {
  // Only one deferred fit is pending at a time.
  if (!keepInside_ || fitQueued_) return;
  // After the events already waiting: the main window and its area may be
  // about to take their size.
  fitQueued_ = true;
  // The timer's context is this window, so the queued fit is dropped if the window is destroyed
  // first.
  QTimer::singleShot(0, this, [this] {
    fitQueued_ = false;
    FitNow();
  });
}

void ChildForm::FitNow() {
  QMdiArea* area = mdiArea();
  // Nothing is done while the area is hidden or the window is minimized or maximized; only a
  // normal window is fitted.
  if (!keepInside_ || !area || !area->isVisible() || WindowStateNo() != 0) return;
  if (geometry() != fitted_) {
    // Moved or resized since: the window stays where it was put.
    keepInside_ = false;
    area->viewport()->removeEventFilter(this);
    return;
  }
  area->viewport()->installEventFilter(this);  // its resizes fit the window again (installed once)
  // Fits restored_ rather than the current rectangle, so a window squeezed by a small viewport
  // grows back to its restored size when the viewport grows again.
  const QRect place = FitInside(restored_, area->viewport()->rect());
  if (place != geometry()) setGeometry(place);
  // Recorded so that the next check can tell the fit's own move from one made by the user.
  fitted_ = geometry();
}

bool ChildForm::eventFilter(QObject* watched, QEvent* event) {
  // Every event is passed on; the filter only reacts to viewport resizes while the window is still
  // kept inside.
  if (event->type() == QEvent::Resize && keepInside_ && mdiArea() && watched == mdiArea()->viewport()) FitNow();
  return QMdiSubWindow::eventFilter(watched, event);
}

// For a normal window larger than the maxima (in twips, 0 or less meaning no limit), this shrinks
// the window and returns false without reporting. Otherwise it writes size and state through the
// non-null pointers and returns true; a minimized or maximized window always reports. Example:
// 500x300 px with maxW 400 px and no height limit resizes to 400x300.
bool ChildForm::FrameResize(int maxHeight, int maxWidth, int16_t* height, int16_t* width, uint8_t* state) {
  if (WindowStateNo() == 0) {
    // Compared in pixels: a size in twips read back from pixels is rounded.
    const int w = geometry().width(), h = geometry().height();
    const int maxW = maxWidth > 0 ? TwipsToPixels(maxWidth) : w;
    const int maxH = maxHeight > 0 ? TwipsToPixels(maxHeight) : h;
    if (w > maxW || h > maxH) {
      // Tested before the resize, because afterwards geometry no longer equals fitted_.
      const bool fitted = keepInside_ && geometry() == fitted_;
      resize(std::min(w, maxW), std::min(h, maxH));
      if (fitted) {
        // The cut is the frame's own: the restored window is still kept inside.
        restored_.setSize(restored_.size().boundedTo(QSize(maxW, maxH)));
        fitted_ = geometry();
      }
      return false;
    }
  }
  // Each size passes through ClampTwips16 to fit the 16-bit outputs.
  if (height) *height = ClampTwips16(HeightTwips());
  if (width) *width = ClampTwips16(WidthTwips());
  if (state) StateOfWindow(state);
  return true;
}

void ChildForm::StateOfWindow(uint8_t* state) const {
  // Normal writes 1 and minimized 2; a maximized window leaves the caller's value as it was.
  if (WindowStateNo() == 0) *state = 1;
  if (WindowStateNo() == 1) *state = 2;
}

void ChildForm::FrameUnload(int16_t* top, int16_t* left, uint8_t* state) {
  if (top) *top = ClampTwips16(TopTwips());
  if (left) *left = ClampTwips16(LeftTwips());
  // Null pointers are skipped; the state is set to 0 only while gClosing is off.
  if (state && !gClosing) *state = 0;
}

void ChildForm::FrameUnloadDocument(int16_t* top, int16_t* left, uint8_t* state) {
  FrameUnload(top, left, state);
  // While gClosing is on, FrameUnload leaves the state alone, so the window's current state is
  // written here instead.
  if (state && gClosing) StateOfWindow(state);
}

void ChildForm::StopSteps() {
  // findChildren searches all descendants, not only direct children.
  for (StepTimer* t : findChildren<StepTimer*>()) t->SetEnabled(false);
}

// Each call adds a further connection to every widget found, so call it once per window; each
// named widget is optional.
void ChildForm::FrameControls() {
  if (auto* close = findChild<QPushButton*>("CommClose"))
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
  if (auto* arr = findChild<QPushButton*>("CommArrPlay")) connect(arr, &QPushButton::clicked, this, [] { TxModeArrPlay(); });
  if (auto* song = findChild<QPushButton*>("CommSongPlay"))
    connect(song, &QPushButton::clicked, this, [] { TxModeSongPlay(); });
  if (auto* list = findChild<QListWidget*>("List1")) {
    // Right-clicking the list shows the main edit menu, as the window's own context menu does.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this] { PopupEditMenu(); });
  }
}

namespace {
// Each helper returns the first descendant with that object name, or null.
QListWidget* List1Of(const QObject* form) { return form->findChild<QListWidget*>("List1"); }
QComboBox* Combo1Of(const QObject* form) { return form->findChild<QComboBox*>("Combo1"); }
}  // namespace

int ChildForm::ListIndex() const {
  const QListWidget* list = List1Of(this);
  // -1 when there is no list or no current row.
  return list ? list->currentRow() : -1;
}

bool ChildForm::ListSelected(int index) const {
  const QListWidget* list = List1Of(this);
  // An index out of range gives no item and so reads as not selected.
  const QListWidgetItem* item = list ? list->item(index) : nullptr;
  return item && item->isSelected();
}

std::string ChildForm::ListText(int index) const {
  const QListWidget* list = List1Of(this);
  return list ? ListItemText(list, index) : std::string();
}

void ChildForm::SetListText(int index, const std::string& text) {
  if (QListWidget* list = List1Of(this)) ListSetItem(list, index, text);
}

void ChildForm::Combo1Clear() {
  if (QComboBox* combo = Combo1Of(this)) {
    combo->clear();
    // Clearing the items alone may not empty the edit text, so it is also set to empty through
    // ComboSetText.
    ComboSetText(combo, "");
  }
}

void ChildForm::Combo1AddItem(const std::string& text) {
  if (QComboBox* combo = Combo1Of(this)) ComboAddItem(combo, text);
}

int ChildForm::Combo1ListCount() const {
  const QComboBox* combo = Combo1Of(this);
  // 0 when the form has no Combo1.
  return combo ? combo->count() : 0;
}

std::string ChildForm::Combo1List(int index) const {
  const QComboBox* combo = Combo1Of(this);
  return combo ? ComboItemText(combo, index) : std::string();
}

void ChildForm::Combo1SetListIndex(int index) {
  if (QComboBox* combo = Combo1Of(this)) combo->setCurrentIndex(index);
}

void ChildForm::Combo1SetText(const std::string& text) {
  if (QComboBox* combo = Combo1Of(this)) ComboSetText(combo, text);
}
