// The playback clock and the choice of the picture to show, in virtual time:
// the decode thread is not started, the checks hand pictures over as it would.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <algorithm>
#include <vector>

#include "sources/media/media_source.h"
#include "sources_test_support.h"
#include "state/input_state.h"

namespace brv {
namespace {

struct VirtualClock {
  std::int64_t us = 1000000;
};

std::shared_ptr<const VideoFrame> picture() { return std::make_shared<VideoFrame>(); }

struct ClockFixture {
  VirtualClock clock;
  InputState input = test::inputOfType("Video");
  std::unique_ptr<MediaSource> source;

  explicit ClockFixture(MediaOptions options = {}) {
    source = std::make_unique<MediaSource>(input, std::move(options));
    source->nowUs = [this] { return clock.us; };
  }
  void advanceMs(double ms) { clock.us += static_cast<std::int64_t>(ms * 1000); }
  void queue(std::int64_t ms) { source->queuePicture(picture(), ms * 1000, source->generation()); }
};

TEST(MediaClock, PickTakesTheLatestDuePictureOnce) {
  ClockFixture f;
  f.source->play();
  f.queue(0);
  f.queue(40);
  f.queue(80);
  auto first = f.source->pick(50000, nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(f.source->passedOver(), 1);  // the picture at 0 was never shown
  EXPECT_FALSE(f.source->pick(55000, nullptr));
  EXPECT_EQ(f.source->videoQueued(), 2u);  // the shown picture stays until superseded
}

TEST(MediaClock, ALateFrameShowsThePictureDueAtItsSlot) {
  // A 30 fps clip on a 30 fps frame grid; every other frame runs 25 ms after
  // its slot. Each frame must show the next picture: chosen at the moment a
  // late frame runs, it would pass one over and the next frame repeat it.
  ClockFixture f;
  f.source->play();
  constexpr std::int64_t kPeriodUs = 33333;
  std::vector<std::shared_ptr<const VideoFrame>> pictures;
  for (int i = 0; i < 40; ++i) {
    pictures.push_back(picture());
    f.source->queuePicture(pictures.back(), i * kPeriodUs, f.source->generation());
  }
  const std::int64_t anchor = f.clock.us;
  for (int k = 0; k < 30; ++k) {
    const std::int64_t late = k % 2 ? 25000 : 0;
    f.clock.us = anchor + k * kPeriodUs + 10000 + late;
    f.source->slotLateUs = late;
    f.source->update(0, f.input);
    ASSERT_EQ(f.source->feed->current(), pictures[static_cast<std::size_t>(k)]) << "frame " << k;
  }
  EXPECT_EQ(f.source->passedOver(), 0);
}

TEST(MediaClock, EarlyPicturesWaitOnlyWhileSomethingWasShownAndPlaying) {
  ClockFixture f;
  f.source->play();
  f.queue(20);
  // Nothing shown since the open: the first picture is shown at once.
  EXPECT_TRUE(f.source->pick(0, nullptr));
  // The queue is emptied (a seek) with a shown picture: the next one, 20 ms
  // ahead, waits while playing and is shown when paused.
  f.source->seek(0);
  f.queue(40);
  EXPECT_FALSE(f.source->pick(20000, nullptr));
  EXPECT_TRUE(f.source->pick(25000, nullptr)) << "within 15 ms";
  f.source->seek(0);
  f.queue(60);
  f.source->pause();
  EXPECT_TRUE(f.source->pick(0, nullptr));
}

TEST(MediaClock, PausedSeekShowsItsPictureWhileTheClockStands) {
  ClockFixture f;
  f.source->seek(10000);
  EXPECT_TRUE(f.source->clockHeld());
  f.queue(10000);
  f.advanceMs(500);
  EXPECT_EQ(f.source->clockUs(), 10000000);
  EXPECT_DOUBLE_EQ(f.source->position(), 10000);
  f.source->update(0, f.input);
  EXPECT_TRUE(f.source->feed->current());
  // Output of the generation before the seek is dropped.
  const std::int64_t before = f.source->generation();
  f.source->seek(-5);
  EXPECT_DOUBLE_EQ(f.source->position(), 0);
  f.source->queuePicture(picture(), 0, before);
  EXPECT_EQ(f.source->videoQueued(), 0u);
}

TEST(MediaClock, RateAndTheRunningClock) {
  ClockFixture f;
  f.source->setRate(100);
  EXPECT_DOUBLE_EQ(f.source->rate(), 16);
  f.source->setRate(0);
  EXPECT_DOUBLE_EQ(f.source->rate(), 0.0625);
  f.source->setRate(2);
  f.source->play();
  f.queue(0);  // the first picture releases the hold
  f.advanceMs(100);
  EXPECT_EQ(f.source->clockUs(), 200000);
  f.source->pause();
  f.advanceMs(100);
  EXPECT_EQ(f.source->clockUs(), 200000);
  // Play after a pause goes on from where it stood: the paused time is not
  // played over.
  f.source->play();
  EXPECT_EQ(f.source->clockUs(), 200000);
  f.advanceMs(50);
  EXPECT_EQ(f.source->clockUs(), 300000);
}

TEST(MediaClock, LiveSourcesDoNotSeek) {
  MediaOptions options;
  options.live = true;
  ClockFixture f(options);
  f.source->seek(5000);
  EXPECT_DOUBLE_EQ(f.source->position(), 0);
  EXPECT_FALSE(f.source->clockHeld() && f.source->seekTarget() != kNoTime);
  EXPECT_EQ(f.source->queueDropped(), -1);
}

TEST(MediaClock, MarkOutLoopsOrEndsOnce) {
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "loop" : "no loop");
    ClockFixture f;
    int completed = 0;
    f.source->onCompleted = [&] { ++completed; };
    f.input.markIn = 1000;
    f.input.markOut = 5000;
    f.input.loop = loop;
    f.source->update(0, f.input);
    f.source->seek(1000);
    f.source->play();
    f.queue(1000);
    f.advanceMs(4000);
    f.source->update(0, f.input);
    if (loop) {
      EXPECT_TRUE(f.source->playing());
      EXPECT_DOUBLE_EQ(f.source->position(), 1000);
      EXPECT_EQ(completed, 0);
    } else {
      EXPECT_FALSE(f.source->playing());
      EXPECT_DOUBLE_EQ(f.source->position(), 5000);
      f.source->update(0, f.input);
      EXPECT_EQ(completed, 1);
    }
  }
}

TEST(MediaClock, ALoopsNextPassFollowsWithoutAStopOrIsCutWhenLoopingEnds) {
  for (bool stopLooping : {false, true}) {
    SCOPED_TRACE(stopLooping ? "looping switched off" : "looping");
    ClockFixture f;
    f.input.loop = true;
    f.source->update(0, f.input);
    f.source->play();
    // Five pictures of 40 ms, then the decode thread's second pass, whose
    // times run on from the end of the first.
    std::vector<std::shared_ptr<const VideoFrame>> pictures;
    auto queue = [&](std::int64_t us) {
      pictures.push_back(picture());
      f.source->queuePicture(pictures.back(), us, f.source->generation());
    };
    for (int i = 0; i < 5; ++i) queue(i * 40000);
    ASSERT_TRUE(f.source->beginPass(200000, f.source->generation()));
    for (int i = 0; i < 3; ++i) queue(200000 + i * 40000);
    const std::int64_t anchor = f.clock.us;
    if (stopLooping) f.input.loop = false;
    for (int k = 0; k < 8; ++k) {
      f.clock.us = anchor + k * 40000 + 5000;
      f.source->update(0, f.input);
      ASSERT_FALSE(f.source->clockHeld());
      const std::size_t shown = stopLooping ? std::min(k, 4) : static_cast<std::size_t>(k);
      ASSERT_EQ(f.source->feed->current(), pictures[shown]) << "frame " << k;
      if (stopLooping) queue(400000);  // decoded after the cut: dropped
    }
    if (stopLooping) {
      EXPECT_EQ(f.source->videoQueued(), 1u);
      EXPECT_FALSE(f.source->beginPass(400000, f.source->generation()));
    } else {
      // Back on the file's times: the third picture of the second pass.
      EXPECT_DOUBLE_EQ(f.source->position(), 85);
    }
  }
}

TEST(MediaClock, EndOfMediaEndsAndPlayRestartsAtMarkIn) {
  ClockFixture f;
  int completed = 0;
  f.source->onCompleted = [&] { ++completed; };
  f.input.markIn = 2000;
  f.source->update(0, f.input);
  f.source->play();
  f.queue(0);
  f.source->update(0, f.input);
  f.source->setEndOfMedia(true);
  f.advanceMs(100);
  f.source->update(0, f.input);  // one picture, shown and due: the end
  f.source->update(0, f.input);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(f.source->playing());
  f.source->seek(0);  // empties the queue as the end of the media would leave it
  f.source->setEndOfMedia(true);
  f.source->play();
  EXPECT_TRUE(f.source->playing());
  EXPECT_DOUBLE_EQ(f.source->position(), 2000);
  EXPECT_FALSE(f.source->endOfMedia());
}

TEST(MediaClock, APositionNeverPassesTheDuration) {
  // The last picture is seen late: the clock ran past the end meanwhile.
  ClockFixture f;
  f.source->setDuration(10000);
  f.source->update(0, f.input);
  f.source->play();
  f.queue(0);
  f.source->update(0, f.input);
  f.advanceMs(10500);
  EXPECT_DOUBLE_EQ(f.source->position(), 10000);  // still playing, end not yet seen
  f.source->setEndOfMedia(true);
  f.advanceMs(510);
  f.source->update(0, f.input);
  f.source->update(0, f.input);
  EXPECT_FALSE(f.source->playing());
  EXPECT_DOUBLE_EQ(f.source->position(), 10000);
}

TEST(MediaClock, ADecoderThatStaysBehindStillMovesThePictureOn) {
  // Pictures that come after the clock has passed them and the next one are
  // passed over, so a decoder that fell behind catches up; but one that
  // stays behind has a picture shown at least every quarter second's worth
  // of pictures, or the input would freeze for as long as it stays behind.
  struct Case {
    std::int64_t intervalUs;
    int longestRun;  // pictures passed over in a row at most
  };
  for (const Case c : {Case{40000, 6}, Case{20000, 12}, Case{16683, 14}, Case{300000, 1}}) {
    SCOPED_TRACE(c.intervalUs);
    ClockFixture f;
    f.source->setFrameInterval(c.intervalUs);
    f.source->play();
    f.queue(0);  // the clock starts
    f.advanceMs(600000);
    int run = 0, longest = 0, shown = 0;
    for (int i = 1; i <= 200; ++i) {
      if (f.source->passOver(i * c.intervalUs, f.source->generation())) {
        longest = std::max(longest, ++run);
      } else {
        run = 0;
        ++shown;
      }
    }
    EXPECT_EQ(longest, c.longestRun);
    EXPECT_EQ(shown, 200 / (c.longestRun + 1));
    EXPECT_TRUE(f.source->decodingBehind());
  }
}

TEST(MediaClock, LiveQueueBehindKeepsOnlyTheNewest) {
  MediaOptions options;
  options.live = true;
  options.queued = true;
  ClockFixture f(options);
  std::vector<std::shared_ptr<const VideoFrame>> sent;
  auto push = [&] {
    sent.push_back(picture());
    f.source->queueLive(sent.back());
  };
  // 60 pictures a second read at 30: two arrive per read.
  for (int i = 0; i < 119; ++i) {
    push();
    push();
    f.source->popLive();
  }
  const std::int64_t dropped = f.source->passedOver();
  EXPECT_GT(dropped, 0);  // trimmed to the default depth of 3 meanwhile
  push();
  push();
  f.source->popLive();  // the 120th read finds it behind
  push();
  push();
  push();
  EXPECT_EQ(f.source->popLive(), sent.back());
  EXPECT_FALSE(f.source->popLive());
  EXPECT_EQ(f.source->passedOver(), dropped) << "not counted while behind";
}

struct WarningCatcher {
  static inline brv::test::LockedLines warnings;
  static void handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) warnings << text;
  }
  QtMessageHandler previous = qInstallMessageHandler(&handler);
  WarningCatcher() { warnings.clear(); }
  ~WarningCatcher() { qInstallMessageHandler(previous); }
};

TEST(MediaClock, FallingBehindIsWarnedOncePerSource) {
  for (int passed : {25, 6}) {
    WarningCatcher catcher;
    ClockFixture f;
    f.input.fps = 25;
    f.input.title = "Clip";
    f.source->play();
    f.source->update(0, f.input);  // the window starts
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i <= passed; ++i) f.queue(round * 20000 + i * 40);
      f.advanceMs(round == 0 ? 5000 : 10000);
      f.source->setClock(round * 20000000 + passed * 40000);
      f.source->update(0, f.input);
    }
    if (passed == 25) {
      ASSERT_EQ(catcher.warnings.all().size(), 1);
      EXPECT_TRUE(catcher.warnings.all()[0].startsWith(
          "Video Clip: decoding falls behind, 25 of 125 pictures passed over in 5 s"))
          << catcher.warnings.all()[0].toStdString();
      EXPECT_TRUE(f.source->warned());
    } else {
      EXPECT_TRUE(catcher.warnings.all().isEmpty());
    }
  }
}

}  // namespace
}  // namespace brv
