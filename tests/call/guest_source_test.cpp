/*
 * Drives guest sources through the delivery functions, which find an input by its key and pass on
 * only what carries the serial bound to it. setActive binds a serial, and serial 0 unbinds.
 * Bindings belong to the key and not to a source object, so they can exist before any source does;
 * the tests therefore use their own keys and mostly unbind at the end. Time comes from one
 * replaceable clock shared by all sources.
 */
#include <gtest/gtest.h>

#include "call/guest_source.h"
#include "engine/mix/audio_types.h"
#include "engine/sources/frame_feed.h"
#include "engine/sources/video_frame.h"
#include "state/input_state.h"

namespace brv::call {
namespace {

// Sets only format and size and fills in no pixels, as the tests tell pictures apart by width.
std::shared_ptr<const VideoFrame> picture(int width, int height) {
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Nv12;
  f->width = width;
  f->height = height;
  return f;
}

InputState callInput(const std::string& key, const std::string& resolution = "", int fps = 0) {
  InputState in;
  in.key = key;
  in.type = "VideoCall";
  in.source.call = CallSource{};
  in.source.call->guestResolution = resolution;
  in.source.call->guestFps = fps;
  return in;
}

// A source with its reports recorded and the clock under the test's hand.
struct Watched {
  // Both callbacks hold this, so a Watched must stay where it was built. The clock is shared, so
  // with two alive at once the later one would set the time for both.
  explicit Watched(const InputState& in) : source(in) {
    source.onInfo = [this](const SourceInfo& info) { reports.push_back(info); };
    GuestSource::clock() = [this] { return now; };
  }
  // Replaces the clock because the old one would read now from a destroyed object.
  ~Watched() { GuestSource::clock() = [] { return std::int64_t(0); }; }
  GuestSource source;
  std::vector<SourceInfo> reports;
  std::int64_t now = 100000;
};

TEST(CallDelivery, OnlyTheBoundSerialReachesTheInput) {
  Watched w(callInput("d1"));
  std::uint64_t frames = 9, audio = 9;
  // Nothing is bound yet, so even serial 0, the unbound value, must not let a picture through.
  delivery::frame("d1", 0, picture(640, 360));
  delivery::frame("d1", 5, picture(640, 360));
  delivery::frame("nobody", 5, picture(640, 360));
  delivery::stats("d1", frames, audio);
  EXPECT_EQ(frames, 0u);
  delivery::setActive("d1", 5, false);
  delivery::frame("d1", 5, picture(640, 360));
  // A late picture from an earlier serial is not counted.
  delivery::frame("d1", 4, picture(640, 360));
  // 96 floats are 48 stereo frames, and the audio count is in frames.
  const float sound[96] = {};
  delivery::audio("d1", 5, sound, 48);
  delivery::stats("d1", frames, audio);
  EXPECT_EQ(frames, 1u);
  EXPECT_EQ(audio, 48u);
  EXPECT_EQ(w.source.feed->current()->width, 640);
  // Binding a new serial resets the counts; a key without an entry has none.
  delivery::setActive("d1", 6, false);
  delivery::stats("d1", frames, audio);
  EXPECT_EQ(frames + audio, 0u);
  delivery::stats("nobody", frames, audio);
  EXPECT_EQ(frames + audio, 0u);
  // Unbinding with keep leaves the last picture; without it the input idles.
  delivery::frame("d1", 6, picture(320, 180));
  delivery::setActive("d1", 0, true);
  EXPECT_EQ(w.source.feed->current()->width, 320);
  delivery::setActive("d1", 0, false);
  // 1280 is the width of the idle picture, which replaces the guest's last one.
  EXPECT_EQ(w.source.feed->current()->width, 1280);
  EXPECT_EQ(w.reports.back().fps, 30);
}

TEST(CallDelivery, AFrameForAnInputWithoutASourceIsCountedAndDropped) {
  delivery::setActive("d2", 3, false);
  delivery::frame("d2", 3, picture(640, 360));
  std::uint64_t frames = 0, audio = 0;
  delivery::stats("d2", frames, audio);
  EXPECT_EQ(frames, 1u);
  delivery::setActive("d2", 0, false);
}

TEST(CallGuestSource, ConfiguredFormatThenTheMeasuredRate) {
  // A width of 0 and a rate of 0 are no usable format, so the source reports 1280x720 at 30.
  Watched w(callInput("r1", "0x720", 0));
  w.source.start();
  ASSERT_FALSE(w.reports.empty());
  EXPECT_EQ(w.reports.back().width, 1280);
  EXPECT_EQ(w.reports.back().height, 720);
  EXPECT_EQ(w.reports.back().fps, 30);
  delivery::setActive("r1", 1, false);
  // 25 pictures a second: the size is reported at once, the rate after
  // about twenty pictures.
  for (int i = 0; i < 40; ++i) {
    delivery::frame("r1", 1, picture(1280, 720));
    // 40 ms between pictures gives 1000 / 40 = 25 a second.
    w.now += 40;
  }
  EXPECT_EQ(w.reports.back().fps, 25);
  EXPECT_EQ(w.reports.back().width, 1280);
  // A size change is told at once.
  delivery::frame("r1", 1, picture(640, 360));
  EXPECT_EQ(w.reports.back().width, 640);
  delivery::setActive("r1", 0, false);
}

TEST(CallGuestSource, RatesSnapWithinFourPercent) {
  const std::pair<double, double> cases[] = {{24.5, 24}, {27, 27}, {29.9, 29.97}, {59, 59.94},
                                             {12, 12}};
  // 24.5 is about 2 percent from 24 and snaps to it. 27 is 12.5 percent from 24 and about 10 from
  // 29.97, so it stays as measured.
  for (const auto& [rate, want] : cases) {
    std::deque<std::int64_t> arrivals;
    for (int i = 0; i < 50; ++i) arrivals.push_back(static_cast<std::int64_t>(i * 1000.0 / rate));
    EXPECT_DOUBLE_EQ(measuredRate(arrivals, arrivals.back()), want) << rate;
  }
  // Three arrivals are too few to measure, and 0 says so.
  EXPECT_EQ(measuredRate({1, 2, 3}, 4), 0);
}

TEST(CallGuestSource, SoundAfterADryRingStartsWithSilence) {
  Watched w(callInput("a1"));
  delivery::setActive("a1", 2, false);
  const std::vector<float> sound(960 * 2, 0.5f);
  delivery::audio("a1", 2, sound.data(), 960);
  const std::shared_ptr<AudioRing> ring = w.source.audioRing.load();
  ASSERT_TRUE(ring);
  // 1920 frames of silence are queued ahead of the 960 of sound, so the read below gets silence up
  // to its last sample.
  EXPECT_EQ(ring->queued(), 1920u + 960u);
  std::vector<float> out(1920 * 2);
  ring->read(out.data(), 1920);
  EXPECT_EQ(out.back(), 0.0f);
  // More than the ring holds is cut off.
  const std::vector<float> lot(60000 * 2, 0.25f);
  delivery::audio("a1", 2, lot.data(), 60000);
  EXPECT_LE(ring->queued(), ring->capacity());
  delivery::setActive("a1", 0, false);
}

}  // namespace
}  // namespace brv::call
