// Step timers count their delay from the wire: one that fires while the MIDI
// output still holds bytes waits until they have left, then its own
// Interval again. On the real clock of the virtual back end. A step due
// while a command waits for another copy's save lock waits for that command.
#include "ui/main/steptimer.h"

#include <QApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "platform/savelock.h"
#include "tests/fixtures/appfixture.h"
#include "tests/fixtures/savechild.h"

namespace {

class StepTimerTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    midi_ = &VirtualMidi::Install(1, 1, true);
    ASSERT_EQ(midiOutOpen(&out_, MIDI_MAPPER, 0, 0, 0), MMSYSERR_NOERROR);
  }
  // A SysEx of n bytes, queued: n x 352 us on the wire.
  void QueueDump(int n) {
    MIDIHDR hdr;
    hdr.data = Chr(0xF0) + std::string(static_cast<size_t>(n - 2), '\x01') + Chr(0xF7);
    hdr.dwBufferLength = static_cast<DWORD>(hdr.data.size());
    midiOutPrepareHeader(out_, &hdr, kMidiHdrSize);
    midiOutLongMsg(out_, &hdr, kMidiHdrSize);
  }
  static bool WaitUntil(const std::function<bool()>& done, int ms) {
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + ms;
    while (!done() && QDateTime::currentMSecsSinceEpoch() < end)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }
  HMIDIOUT out_ = 0;
  QObject owner_;
};

TEST_F(StepTimerTest, ADelayThatEndsWhileBytesAreQueuedRunsAgainFromTheLastByte) {
  int64_t ranUs = -1;
  int intervalSeen = -1;
  StepTimer* timer = nullptr;
  timer = new StepTimer(&owner_, "TimerStep", [&] {
    ranUs = midi_->NowUs();
    intervalSeen = timer->interval();
  }, true);
  QueueDump(1500);  // about 530 ms
  timer->setInterval(200);
  timer->SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return !midi_->Wire().empty(); }, 2000));
  // Past its own delay the step still waits, with its code, for the wire.
  ASSERT_TRUE(WaitUntil([&] { return midi_->NowUs() > midi_->Wire().front().startUs + 300000; }, 2000));
  EXPECT_EQ(ranUs, -1);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->interval(), 200);

  ASSERT_TRUE(WaitUntil([&] { return ranUs >= 0; }, 5000));
  EXPECT_GE(ranUs - midi_->Wire().back().endUs, 200000);
  EXPECT_EQ(intervalSeen, 0);  // a control-array timer's Interval is 0 once it runs
  EXPECT_FALSE(timer->Enabled());

  // With nothing queued, the step runs after its own delay only.
  ranUs = -1;
  const int64_t t0 = midi_->NowUs();
  timer->setInterval(100);
  timer->SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return ranUs >= 0; }, 5000));
  EXPECT_GE(ranUs - t0, 100000);
  EXPECT_LT(ranUs - t0, 2000000);
}

TEST_F(StepTimerTest, AStepSwitchedOffWhileItWaitsForTheWireNeverRuns) {
  bool ran = false;
  auto* timer = new StepTimer(&owner_, "TimerStep", [&] { ran = true; });
  QueueDump(1000);
  timer->setInterval(20);
  timer->SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return !timer->isActive(); }, 2000));  // fired, now waiting
  EXPECT_TRUE(timer->Enabled());
  timer->SetEnabled(false);
  midi_->WaitIdle();
  WaitUntil([] { return false; }, 200);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(timer->Enabled());
}

// A waiter that runs the events, as the main window's does; `during` runs
// at each pause.
class PumpingWaiter : public SaveLockWaiter {
 public:
  PumpingWaiter() { SetSaveLockWaiter(this); }
  ~PumpingWaiter() override { SetSaveLockWaiter(nullptr); }
  void WaitBegins() override {}
  void WhileWaiting() override {
    QApplication::processEvents();
    if (during) during();
  }
  void WaitEnds() override {}
  std::function<void()> during;
};

// A step comes due while a save waits for another copy's lock, whose waiter
// runs the events: it does not run inside the save, but once the save is
// done, after its own delay again.
TEST_F(StepTimerTest, AStepDueWhileASaveWaitsForAnotherCopyRunsOnlyAfterTheSave) {
  const std::string folder = QFile::encodeName(progDir_->path()).toStdString();
  FolderLockHolder holder(folder);
  ASSERT_TRUE(holder.Holds());
  bool ran = false, ranInside = false;
  bool saving = false;
  auto* timer = new StepTimer(&owner_, "TimerStep", [&] {
    ran = true;
    ranInside = saving;
  });
  timer->setInterval(20);
  timer->SetEnabled(true);
  PumpingWaiter waiter;
  const qint64 start = QDateTime::currentMSecsSinceEpoch();
  waiter.during = [&] {
    if (QDateTime::currentMSecsSinceEpoch() - start >= 200) holder.Release();
  };
  saving = true;
  FolderLocks locks;
  std::string busy;
  ASSERT_EQ(locks.Take({folder}, busy), 0);
  saving = false;
  EXPECT_FALSE(ran);
  EXPECT_TRUE(timer->Enabled());
  ASSERT_TRUE(WaitUntil([&] { return ran; }, 2000));
  EXPECT_FALSE(ranInside);
}

}  // namespace
