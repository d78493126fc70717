/*
 * Checks the arithmetic behind the exchange with a script: where pictures and sound lie in one
 * block, how large a picture is and how many samples fall due. Two tests push sound through an
 * AudioRing and watch the reserve or pad grow when sound runs out. The last covers the status hub,
 * one object for the whole process, so it works under its own key and drops it at the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/mix/audio_types.h"
#include "sources/custom/exchange.h"
#include "sources/custom/status_hub.h"

namespace brv {
namespace {

using namespace custom;

TEST(CustomExchange, LayoutOfTwoPicturesAndOneSoundAt960x540) {
  const ExchangeLayout layout = exchangeLayout(960, 540, {"a", "b"}, {"mic"});
  ASSERT_EQ(layout.video.size(), 2u);
  EXPECT_EQ(layout.video[0].second, 0u);
  // A picture takes 960 * 540 * 4 = 2,073,600 bytes, so b starts there and the sound after both,
  // at 4,147,200. A sound region adds 384,000 bytes.
  EXPECT_EQ(layout.video[1].second, 2073600u);
  EXPECT_EQ(layout.audio[0].second, 4147200u);
  EXPECT_EQ(layout.out, 4531200u);
  EXPECT_EQ(layout.aout, 6604800u);
  EXPECT_EQ(layout.size, 6988800u);
}

TEST(CustomExchange, ProcessingSizeFollowsTheOutputSizeAndTheFraction) {
  // An unknown fraction such as Huge counts as Half. An output of 100x10 gives the same size as
  // 1920x1080, and half of 20x20 is raised from 10 to 16.
  struct Case {
    const char* output;
    const char* size;
    int w, h;
  } cases[] = {{"1920x1080", "Quarter", 480, 270}, {"1920x1080", "Third", 640, 360},
               {"100x10", "Half", 960, 540},       {"20x20", "Full", 20, 20},
               {"20x20", "Half", 16, 16},          {"1920x1080", "Huge", 960, 540},
               {"1280x720", "Full", 1280, 720}};
  for (const Case& c : cases)
    EXPECT_EQ(processingSize(c.output, c.size), std::make_pair(c.w, c.h)) << c.output << " " << c.size;
}

TEST(CustomExchange, SampleClockCarriesDueSamplesAndJumpsAfterAStall) {
  SampleClock clock;
  double t = 100.0;
  int total = 0;
  clock.next(t);
  for (int i = 0; i < 30; ++i) total += clock.next(t += 1.0 / 30);
  EXPECT_NEAR(total / 30.0, 1600, 1);
  // At 48,000 samples a second 0.3 s would be 14,400; the clock gives 2,400 and forgets the rest.
  EXPECT_EQ(clock.next(t += 0.3), 2400);
  // After the jump the clock is only 2,400 behind where it would have been.
  EXPECT_NEAR(clock.next(t += 1.0 / 30), 1600, 1);
}

TEST(CustomExchange, ShortTapsGiveSilenceAndGrowTheReserve) {
  AudioRing tap(2, 96000);
  SoundPort port;
  std::vector<float> region(4800 * 2, 1.0f);
  int underruns = 0;
  std::vector<float> frames(3600 * 2, 0.5f);
  tap.write(frames.data(), 3600);  // 1,920 reserve + 1,600 asked: enough to start
  readSoundPort(&tap, port, region.data(), 1600, underruns);
  EXPECT_TRUE(port.started);
  EXPECT_EQ(region[0], 0.5f);
  readSoundPort(&tap, port, region.data(), 1600, underruns);  // 2,000 left: fine
  readSoundPort(&tap, port, region.data(), 1600, underruns);  // 400 left: short
  EXPECT_EQ(underruns, 1);
  EXPECT_FALSE(port.started);
  EXPECT_EQ(port.prebuffer, 1920u + 960u);
  EXPECT_EQ(region[0], 0.0f);
  // The drained tap cannot start the port again, so started is set by hand and the reads run
  // short. Twenty steps of 960 on top of 2,880 would reach 22,080.
  for (int i = 0; i < 20; ++i) {
    port.started = true;
    readSoundPort(&tap, port, region.data(), 1600, underruns);
  }
  EXPECT_EQ(port.prebuffer, 12000u);  // never above
  // A tap far ahead is cut back to the reserve.
  std::vector<float> many(40000 * 2, 0.25f);
  AudioRing full(2, 96000);
  full.write(many.data(), 40000);
  SoundPort fresh;
  readSoundPort(&full, fresh, region.data(), 1600, underruns);
  EXPECT_EQ(full.queued(), 1920u);
}

TEST(CustomExchange, AnEmptyOutputRingGetsAGrowingPadOfSilence) {
  AudioRing ring(2, 96000);
  std::vector<float> sound(1600 * 2, 0.5f);
  std::int64_t pad = 960;
  int gaps = 0;
  // The empty ring counts as a gap: the pad grows from 960 to 1,920 before it is written ahead of
  // the sound. The second call finds frames queued and adds none.
  writeSoundOut(ring, sound.data(), 1600, pad, gaps);
  EXPECT_EQ(gaps, 1);
  EXPECT_EQ(pad, 1920);
  EXPECT_EQ(ring.queued(), 1920u + 1600u);
  writeSoundOut(ring, sound.data(), 1600, pad, gaps);
  EXPECT_EQ(gaps, 1);
}

TEST(CustomStatusHub, RevisionsSignalsAndTheLog) {
  custom::Hub& hub = custom::Hub::get();
  EXPECT_EQ(hub.status("none").revision, 0u);
  EXPECT_TRUE(hub.status("none").state.empty());
  int changed = 0;
  // The hub outlives the test: the connection ends with it.
  QObject test;
  QObject::connect(&hub, &custom::Hub::changed, &test, [&](const QString&) { ++changed; });
  hub.setStatus("k", [](custom::Status& s) { s.state = "running"; }, true);
  hub.setStatus("k", [](custom::Status& s) { s.error = "x"; }, true);
  // With false as the last argument the value is stored, but neither the revision nor the signal
  // moves.
  hub.setStatus("k", [](custom::Status& s) { s.fps = 29.97; }, false);
  EXPECT_EQ(hub.status("k").revision, 2u);
  EXPECT_EQ(hub.status("k").fps, 29.97);
  EXPECT_EQ(changed, 2);
  hub.addLog("k", "one\r\ntwo\r\nthree");
  EXPECT_EQ(hub.log("k"), (QStringList{"one", "two", "three"}));
  // Three lines plus 401 make 404; the oldest four go, which are the three words and "0".
  for (int i = 0; i < 401; ++i) hub.addLog("k", QString::number(i));
  const QStringList log = hub.log("k");
  EXPECT_EQ(log.size(), 400);
  EXPECT_EQ(log.front(), "1");
  EXPECT_EQ(log.back(), "400");
  hub.drop("k");
  EXPECT_EQ(hub.status("k").revision, 0u);
  EXPECT_TRUE(hub.log("k").isEmpty());
}

}  // namespace
}  // namespace brv
