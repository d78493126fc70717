// The meeting kit's inputs: the delivery table, the participant source's
// reports, card and sound, and the status card's picture.
#include <gtest/gtest.h>

#include "engine/mix/audio_types.h"
#include "engine/sources/frame_feed.h"
#include "engine/sources/video_frame.h"
#include "meetings/kit/delivery.h"
#include "meetings/kit/participant_source.h"
#include "meetings/kit/status_card.h"
#include "state/input_state.h"

namespace brv::meet {
namespace {

std::shared_ptr<const VideoFrame> picture(int width, int height) {
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Nv12;
  f->width = width;
  f->height = height;
  return f;
}

InputState meetingInput(const std::string& key) {
  InputState in;
  in.key = key;
  in.type = "Jitsi";
  return in;
}

struct Watched {
  Watched(const std::string& key, Delivery& d) : source(meetingInput(key), d) {
    source.onInfo = [this](const SourceInfo& info) { reports.push_back(info); };
    ParticipantSource::clock() = [this] { return now; };
  }
  ~Watched() { ParticipantSource::clock() = [] { return std::int64_t(0); }; }
  ParticipantSource source;
  std::vector<SourceInfo> reports;
  std::int64_t now = 100000;
};

TEST(MeetKitDelivery, StreamsSoundAndMixReachTheBoundInputs) {
  Delivery d("Jitsi");
  Watched a("a", d), b("b", d);
  d.bind("a", "ep1", "ep1", false);
  d.bind("b", "ep1", "", true);
  d.bind("c", "ep1", "ep1", false);  // no source: counts only
  d.frame("ep1", picture(640, 360));
  d.frame("ep2", picture(320, 180));
  EXPECT_EQ(a.source.feed->current()->width, 640);
  EXPECT_EQ(b.source.feed->current()->width, 640);
  EXPECT_EQ(d.frames("a"), 1u);
  EXPECT_EQ(d.frames("c"), 1u);
  std::vector<float> s(960, 0.25f);
  d.audio("ep1", s.data(), 480);
  d.mixed(s.data(), 480);
  EXPECT_EQ(d.audioFrames("a"), 480u);
  EXPECT_EQ(d.audioFrames("b"), 480u);
  // Sound after a pause first plays 40 ms of silence.
  EXPECT_EQ(a.source.audioRing.load()->queued(), 1920u + 480u);
  // A changed stream restarts the count; forget stops video and sound.
  d.bind("a", "ep2", "ep1", false);
  EXPECT_EQ(d.frames("a"), 0u);
  EXPECT_EQ(d.audioFrames("a"), 480u);
  d.forget("a");
  d.forget("c");
  d.frame("ep2", picture(320, 180));
  EXPECT_EQ(a.source.feed->current()->width, 640);
  EXPECT_EQ(d.frames("a"), 0u);
  EXPECT_EQ(d.frames("c"), 0u);
  EXPECT_EQ(d.frames("nobody"), 0u);
}

TEST(MeetKitDelivery, CardsAndReplacedSources) {
  Delivery d("Jitsi");
  {
    // A new input shows the brand card until it is given one.
    Watched w("k", d);
    EXPECT_EQ(w.source.feed->current()->width, 1280);
    w.source.start();
    ASSERT_FALSE(w.reports.empty());
    EXPECT_EQ(w.reports.back().width, 1280);
    EXPECT_EQ(w.reports.back().hasAudio, true);
  }
  d.showCard("k", card("Ann Lee", "Waiting", {}).scaled(640, 360));
  Watched older("k", d);
  EXPECT_EQ(older.source.feed->current()->width, 640);  // the key's card at once
  auto newer = std::make_unique<Watched>("k", d);
  d.bind("k", "ep", "", false);
  d.frame("ep", picture(800, 600));
  EXPECT_EQ(newer->source.feed->current()->width, 800);
  EXPECT_EQ(older.source.feed->current()->width, 640);
  // Destroying an older source does not unregister the newer one.
  {
    Watched third("k", d);
    newer.reset();
  }
  d.frame("ep", picture(320, 240));
  EXPECT_EQ(d.frames("k"), 2u);
}

TEST(MeetKitDelivery, RatesSnapAndAreReportedAtMostOncePerSecond) {
  const struct {
    double measured, want;
  } cases[] = {{29.5, 29.97}, {30.4, 30}, {59.8, 59.94}, {24.5, 24}, {12, 12}, {15.3, 15}, {0, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(snapRate(c.measured), c.want) << c.measured;

  Delivery d("Jitsi");
  Watched w("k", d);
  d.bind("k", "ep", "", false);
  w.reports.clear();
  d.frame("ep", picture(1920, 1080));
  ASSERT_EQ(w.reports.size(), 1u);  // the size at once
  EXPECT_EQ(w.reports[0].fps, 30);
  for (int i = 0; i < 60; ++i) {
    w.now += 40;  // 25 per second
    d.frame("ep", picture(1920, 1080));
  }
  ASSERT_EQ(w.reports.size(), 2u);
  EXPECT_DOUBLE_EQ(w.reports[1].fps, 25);
  // Drifting to 30: at most one report per second.
  for (int i = 0; i < 30; ++i) {
    w.now += 33;
    d.frame("ep", picture(1920, 1080));
  }
  EXPECT_LE(w.reports.size(), 3u);
  d.frame("ep", picture(640, 360));
  EXPECT_EQ(w.reports.back().width, 640);
}

TEST(MeetKitCard, PaintsInitialsTitleAndBrand) {
  EXPECT_EQ(initials("ann  lee smith"), "AL");
  EXPECT_EQ(initials(""), "");
  const QImage c = card("Ann Lee", "Speaking", {});
  ASSERT_EQ(c.size(), QSize(1280, 720));
  EXPECT_EQ(c.pixelColor(5, 5), QColor(0x1F, 0x1F, 0x22));
  EXPECT_EQ(c.pixelColor(640, 180), QColor(0x3A, 0x3A, 0x40));  // the circle, above the letters
  const QImage b = card({}, "Not connected", "Jitsi");
  EXPECT_EQ(b.pixelColor(640, 180), QColor(0x1F, 0x1F, 0x22));  // no circle on a brand card
  bool brandBlue = false;
  for (int x = 400; x < 880 && !brandBlue; ++x)
    brandBlue = b.pixelColor(x, 275) == QColor(0x4A, 0x9B, 0xF0);
  EXPECT_TRUE(brandBlue);
}

}  // namespace
}  // namespace brv::meet
