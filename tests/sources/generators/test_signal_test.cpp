// The test signal: bar edges, AV sync frames, timecode, the tones written
// into the ring, the beep's length, name resolution and the audio flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/mix/audio_types.h"
#include "outputs/enc/picture_clock.h"
#include "generators_test_support.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/test_signal.h"

namespace brv {
namespace {

QImage picture(const json& params, std::int64_t frame = 0, double fps = 25, int w = 1920,
               int h = 1080) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  gen::paintTestSignal(image, params, frame, double(frame) / fps, fps);
  return image;
}

QRgb rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

TEST(TestSignalPictures, BarEdges) {
  const QImage smpte = picture({{"pattern", "SMPTE Bars"}});
  EXPECT_EQ(rgb(smpte, 100, 300), 0xBFBFBFu);
  EXPECT_EQ(rgb(smpte, 400, 300), 0xBFBF00u);
  const int edges[] = {0, 274, 549, 823, 1097, 1371, 1646, 1920};
  const QRgb bars[] = {0xBFBFBF, 0xBFBF00, 0x00BFBF, 0x00BF00, 0xBF00BF, 0xBF0000, 0x0000BF};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(rgb(smpte, edges[i], 100), bars[i]) << i;
    EXPECT_EQ(rgb(smpte, edges[i + 1] - 1, 100), bars[i]) << i;
  }
  EXPECT_EQ(rgb(smpte, 100, 719), 0xBFBFBFu);
  EXPECT_EQ(rgb(smpte, 100, 720), 0x0000BFu);  // middle row from 720
  EXPECT_EQ(rgb(smpte, 100, 810), 0x00214Cu);  // bottom row from 810
  const QImage hd = picture({{"pattern", "HD Bars (RP 219)"}});
  EXPECT_EQ(rgb(hd, 239, 100), 0x686868u);
  EXPECT_EQ(rgb(hd, 240, 100), 0xBFBFBFu);
  EXPECT_EQ(rgb(hd, 445, 100), 0xBFBFBFu);
  EXPECT_EQ(rgb(hd, 446, 100), 0xBFBF00u);
  EXPECT_EQ(rgb(hd, 1680, 100), 0x686868u);
  const QImage ebu75 = picture({{"pattern", "EBU Bars 75%"}});
  EXPECT_EQ(rgb(ebu75, 10, 10), 0xFFFFFFu);
  EXPECT_EQ(rgb(ebu75, 250, 10), 0xBFBF00u);
}

TEST(TestSignalPictures, AvSyncFlashesOnFrameZeroAndTimecodeCounts) {
  for (std::int64_t k : {0, 3}) {
    EXPECT_EQ(rgb(picture({{"pattern", "AV Sync"}}, 25 * k), 20, 20), 0xFFFFFFu) << k;
    EXPECT_EQ(rgb(picture({{"pattern", "AV Sync"}}, 25 * k + 1), 20, 20), 0x000000u) << k;
  }
  EXPECT_EQ(gen::runningTimecode(107892, 30), "00:59:56:12");
  EXPECT_EQ(gen::runningTimecode(0, 25), "00:00:00:00");
  // A translucent solid colour is written as it is, not blended.
  const QImage solid = picture({{"pattern", "Solid Colour"}, {"colour", "#80FF0000"}});
  EXPECT_EQ(qAlpha(solid.pixel(5, 5)), 0x80);
  // One pixel wide: ramps without a division by zero.
  EXPECT_EQ(rgb(picture({{"pattern", "Grey Ramp"}}, 0, 25, 1, 100), 0, 0), 0u);
}

TEST(TestSignalSound, ToneFillsOneFrameAndFortyMillisecondsAhead) {
  gen::TestSignalAudio audio;
  AudioRing ring(2, 48000);
  audio.fill(ring, {{"tone", "1 kHz -18 dBFS"}}, 2.0, 29.97);
  EXPECT_EQ(audio.generatedFrames, 96000 + 3521);
  ASSERT_EQ(ring.queued(), 3521u);
  std::vector<float> samples(3521 * 2);
  ring.read(samples.data(), 3521);
  float peak = 0;
  for (std::size_t i = 0; i < samples.size(); i += 2) {
    EXPECT_EQ(samples[i], samples[i + 1]);
    peak = std::max(peak, std::abs(samples[i]));
  }
  EXPECT_NEAR(peak, 0.125892535f, 1e-6f);
  // No tone: nothing written, the clock followed.
  AudioRing quiet(2, 48000);
  gen::TestSignalAudio none;
  none.fill(quiet, json::object(), 5.0, 25);
  EXPECT_EQ(quiet.queued(), 0u);
  EXPECT_EQ(none.generatedFrames, 5 * 48000);
}

TEST(TestSignalSound, LeftRightIdentAndTheBeep) {
  gen::TestSignalAudio audio;
  float frame[2];
  const std::pair<double, std::pair<bool, bool>> ident[] = {
      {0.25, {true, false}}, {1.25, {false, true}}, {0.75, {false, false}}, {1.75, {false, false}}};
  for (const auto& [t, sounding] : ident) {
    // The strongest sample of a millisecond around t.
    float l = 0, r = 0;
    for (int k = 0; k < 48; ++k) {
      audio.synthesise(frame, 1, std::int64_t(t * 48000) + k, {{"tone", "L/R Ident"}}, 25);
      l = std::max(l, std::abs(frame[0]));
      r = std::max(r, std::abs(frame[1]));
    }
    EXPECT_EQ(l > 0.05f, sounding.first) << t;
    EXPECT_EQ(r > 0.05f, sounding.second) << t;
  }
  // At 25 fps the beep sounds for the 40 ms of frame 00, whatever the tone.
  std::vector<float> second(48000 * 2);
  audio.synthesise(second.data(), 48000, 48000, {{"pattern", "AV Sync"}, {"tone", "Pink Noise"}},
                   25);
  int last = -1;
  for (int i = 0; i < 48000; ++i)
    if (second[std::size_t(2 * i)] != 0) last = i;
  EXPECT_GT(last, 1800);
  EXPECT_LT(last, 1920);  // 40 ms = 1920 frames
}

// An engine that draws fewer frames than its rate, and unevenly: every
// second still shows one white frame, within a frame of the second's beep
// (or, drawing slower than that, by the next picture it draws).
TEST(TestSignalAvSync, TheWhiteFrameIsTheBeepsFrameAtAnyDrawingRate) {
  for (const double drawn : {25.0, 21.0, 13.0}) {
    gen::AvSyncClock clock;
    gen::TestSignalAudio audio;
    std::vector<double> whites;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.1, 0.1);
    for (double t = 0.5; t < 5.5; t += (1 + jitter(rng)) / drawn) {
      const std::int64_t frame = clock.frameAt(t, 25);
      // The first picture starts a second too; a white frame drawn twice
      // counts once.
      if (frame % 25 == 0 && t > 0.6 && (whites.empty() || t - whites.back() > 0.5)) whites.push_back(t);
    }
    ASSERT_EQ(whites.size(), 5u) << drawn;
    for (const double white : whites) {
      // The beep that follows the whole second nearest the white frame.
      const double second = std::round(white);
      std::vector<float> sound(48000 / 10 * 2);
      audio.synthesise(sound.data(), 4800, std::int64_t((second - 0.05) * 48000), {{"pattern", "AV Sync"}}, 25);
      int onset = -1;
      for (int i = 0; i < 4800 && onset < 0; ++i)
        if (std::abs(sound[std::size_t(2 * i)]) > 1e-4f) onset = i;
      ASSERT_GE(onset, 0) << drawn << " " << white;
      const double beep = second - 0.05 + onset / 48000.0;
      const double late = std::max(1.0 / 25, 1.1 / drawn - 0.5 / 25);
      EXPECT_GE(white - beep, -0.5 / 25 - 0.002) << drawn << ": white at " << white << ", beep at " << beep;
      EXPECT_LE(white - beep, late + 0.002) << drawn << ": white at " << white << ", beep at " << beep;
    }
  }
}

// The way to a recording in virtual time: engine frames on a 25 fps grid
// that run late and unevenly, a compositor that draws their plans later
// still, in bursts, and replaces a plan it had no time for. Each picture is
// chosen on the beep's clock at the slot of the frame it goes into, and
// the captures of a drawn frame carry that slot, as the compositor stamps
// them; the encoder's picture clock sees them arrive when they are drawn.
// In the recording every second's white picture lies on that second's beep,
// the one of a replaced plan is missing, and no other picture is white.
TEST(TestSignalAvSync, LateDrawsAndReplacedPlansKeepTheWhiteFrameOnTheBeep) {
  constexpr double kFps = 25;
  constexpr double kPeriod = 1 / kFps;
  struct Case {
    const char* name;
    double lateMs;     // each frame's draw comes up to this late
    double stallMs;    // a stall every 1.3 s, then a burst of draws
    int replaceWhite;  // the white plan of this second is replaced (0: none)
  } cases[] = {{"draws up to 35 ms late", 35, 0, 0},
               {"stalls of 150 ms and bursts", 20, 150, 0},
               {"the white plan of second 3 replaced", 30, 0, 3}};
  for (const Case& k : cases) {
    gen::AvSyncClock pictures;
    enc::PictureClock recording(25, 1);
    std::vector<enc::PictureClock::Slot> slots;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> late(0, k.lateMs / 1000);
    const std::int64_t origin = 10'000'000;  // the beep's clock starts here
    double stallUntil = -1;
    double nextStall = 1.3;
    for (int n = 8; n < 6 * 25 + 5; ++n) {
      const double slot = n * kPeriod;
      const std::int64_t frame = pictures.frameAt(slot, kFps);
      if (k.replaceWhite > 0 && frame == k.replaceWhite * 25) continue;
      if (k.stallMs > 0 && slot >= nextStall) {
        stallUntil = slot + k.stallMs / 1000;
        nextStall += 1.3;
      }
      const double drawn = std::max(slot + late(rng), stallUntil);
      auto captured = std::make_shared<enc::CapturedFrame>();
      captured->pixels = {std::uint8_t(frame % 25 == 0 ? 235 : 16)};
      captured->timeUs = origin + static_cast<std::int64_t>(std::llround(slot * 1e6));
      const auto arrived = origin + static_cast<std::int64_t>(std::llround((drawn + 0.005) * 1e6));
      recording.tick(arrived, slots);
      recording.picture(captured, arrived, slots);
    }
    recording.finish(slots);
    ASSERT_FALSE(slots.empty()) << k.name;
    const double t0 = double(slots.front().frame->timeUs - origin) / 1e6 - double(slots.front().pts) / kFps;
    std::vector<double> whites;
    bool before = false;
    for (const auto& slot : slots) {
      const bool white = slot.frame->pixels[0] == 235;
      const double at = t0 + double(slot.pts) / kFps;
      if (white && !before && at > 0.5 && at < 5.5) whites.push_back(at);
      before = white;
    }
    std::vector<double> want;
    for (int second = 1; second <= 5; ++second)
      if (second != k.replaceWhite) want.push_back(second);
    ASSERT_EQ(whites.size(), want.size()) << k.name;
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(whites[i], want[i], 1e-3) << k.name << ": white frame off the beep of second " << want[i];
  }
}

TEST(TestSignalNames, ResolveAndAudioFlags) {
  const auto pattern = [](const char* v) {
    return gen::resolveListName(gen::TEST_PATTERNS, v, gen::patternAliases()).toStdString();
  };
  EXPECT_EQ(pattern("ebu"), "EBU Bars 100%");
  EXPECT_EQ(pattern("EBU-75"), "EBU Bars 75%");
  EXPECT_EQ(pattern("z"), "Zone Plate");
  EXPECT_EQ(pattern("cross"), "Crosshatch");
  EXPECT_EQ(pattern("hd bars (rp 219)"), "HD Bars (RP 219)");
  EXPECT_EQ(pattern(""), "");
  const auto tone = [](const char* v) {
    return gen::resolveListName(gen::TEST_TONES, v, gen::toneAliases()).toStdString();
  };
  EXPECT_EQ(tone("0"), "None");
  EXPECT_EQ(tone("-20"), "1 kHz -20 dBFS");
  EXPECT_EQ(tone("x"), "");

  test::freshProduction();
  test::addGenInput("t", "TestSignal", {{"pattern", "AV Sync"}});
  test::addGenInput("u", "TestSignal", json::object());
  gen::syncAudioFlags();
  EXPECT_TRUE(Store::get().input("t")->hasAudio);
  EXPECT_FALSE(Store::get().input("u")->hasAudio);
  gen::patchParams("u", {{"tone", "Sweep"}}, false);
  gen::patchParams("t", {{"pattern", "PLUGE"}}, false);
  gen::syncAudioFlags();
  EXPECT_FALSE(Store::get().input("t")->hasAudio);
  EXPECT_TRUE(Store::get().input("u")->hasAudio);
}

}  // namespace
}  // namespace brv
