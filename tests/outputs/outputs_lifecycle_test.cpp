#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/store.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/recording_border.h"
#include "outputs/manager/stable_clock.h"
#include "outputs/record/take_export.h"
#include "test_support.h"

using brv::Outputs;
using brv::ViewKind;

namespace {

// Every capture delivers one picture at once, `lag` frames old.
class LaggingCaptures : public brv::out::CaptureSource {
 public:
  int lag = 0;
  int captureAll(const std::string&, const ViewKind&, int w, int h, int, const PixelCallback& cb,
                 std::int64_t) override {
    cb(std::vector<std::uint8_t>(static_cast<size_t>(w * h * 3 / 2), 16), lag);
    return 1;
  }
  void releaseCapture(const std::string&) override {}
};

std::shared_ptr<brv::enc::Session> idleSession(const std::string& name) {
  brv::enc::VideoSpec v;
  v.width = 64;
  v.height = 64;
  brv::enc::AudioSpec a;
  a.enabled = false;
  return std::make_shared<brv::enc::Session>(name, v, a, nullptr, false);
}

brv::enc::VideoSpec noVideo() {
  brv::enc::VideoSpec v;
  v.enabled = false;
  return v;
}

}  // namespace

TEST(OutputsLifecycle, InitAttachesItsHooksOnce) {
  Outputs::get().resetInitForTests();  // an earlier test of the process may have started it
  int attached = 0;
  Outputs::get().init([&attached] { ++attached; });
  Outputs::get().init([&attached] { ++attached; });
  EXPECT_EQ(attached, 1);
}

TEST(OutputsLifecycle, StopAllInATakeWritesTheTimelinesOnce) {
  auto& o = Outputs::get();
  auto& takes = brv::nle::takeExport();
  int ended = 0, exported = 0;
  takes.endTake = [&ended](bool exportTimeline, std::function<bool()>) {
    EXPECT_FALSE(exportTimeline);
    ++ended;
  };
  takes.exportLastTake = [&exported]() -> std::vector<std::string> {
    ++exported;
    return {"/takes/a.fcpxml", "/takes/a.edl"};
  };
  brv::enc::AudioSpec noAudio;
  noAudio.enabled = false;
  o.createSession("ziredavazoz", 0, "Take Output", noVideo(), noAudio, "", ViewKind{}, {});
  o.stopAll(true);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(exported, 1);
  EXPECT_TRUE(o.entries().empty());
  EXPECT_TRUE(o.stopping().empty());
  int written = 0;
  for (const auto& line : o.log()) written += line.find("ZiredAvazoz timeline written: /takes/") != std::string::npos;
  EXPECT_EQ(written, 2);
  o.stopAll(true);  // nothing ran: no timelines again
  EXPECT_EQ(exported, 1);
  takes = {};
}

TEST(OutputsLifecycle, AutostartUsesTheOptionsOfStartUp) {
  auto& settings = brv::Store::get().settings;
  settings.options.startSrt = true;
  auto& o = Outputs::get();
  // The lines as they come, not by their place in the log: the log keeps
  // its newest lines only, and the lines earlier tests of the process left
  // move its places when it drops the oldest.
  bool srtLine = false;
  const QMetaObject::Connection logged =
      QObject::connect(&o, &Outputs::logAdded, [&srtLine](const QString& line) {
        if (line.contains("SRT")) srtLine = true;
      });
  o.resetInitForTests();
  o.init();
  settings.options.startSrt = false;  // too late: the start-up options hold
  EXPECT_TRUE(brv::test::waitFor([&] { return srtLine; }, 30000))
      << (o.log().empty() ? "" : o.log().back());
  QObject::disconnect(logged);
}

TEST(OutputsWorkers, CapturesAreStampedByTheirLagAndReachLiveSessionsOnly) {
  // Two frames behind at 50 fps: 40 ms before the frame's stable time.
  EXPECT_EQ(brv::out::captureTimeUs(1'000'000, 1e6 / 50, 2), 960'000);
  EXPECT_EQ(brv::out::captureTimeUs(1'000'000, 1e6 / 29.97, 1), 1'000'000 - 33'366);

  auto& o = Outputs::get();
  auto captures = std::make_shared<LaggingCaptures>();
  captures->lag = 2;
  o.hooks.captures = captures;
  auto live = std::make_shared<Outputs::Entry>();
  live->id = "live";
  live->session = idleSession("live");
  auto gone = std::make_shared<Outputs::Entry>();
  gone->id = "gone";
  gone->session = idleSession("gone");
  o.subscribe(live, ViewKind{}, 64, 64, brv::enc::kFormatNv12, false);
  o.subscribe(gone, ViewKind{}, 64, 64, brv::enc::kFormatNv12, false);
  std::weak_ptr<brv::enc::Session> goneSession = gone->session;
  gone.reset();  // its session is released: the group must not keep it alive
  EXPECT_TRUE(goneSession.expired());
  o.onFrame(1, 50);
  EXPECT_EQ(live->session->queuedFrames(), 1u);
  o.hooks = {};
}

TEST(OutputsWorkers, RecordingBorderIsTwoRedPixelsInside) {
  QImage image(40, 20, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  brv::out::paintRecordingBorder(painter, image.rect());
  painter.end();
  const QRgb red = QColor("#FF2A2A").rgba();
  for (QPoint p : {QPoint(1, 10), QPoint(38, 10), QPoint(20, 1), QPoint(20, 18)})
    EXPECT_EQ(image.pixel(p), red) << p.x() << "," << p.y();
  for (QPoint p : {QPoint(20, 10), QPoint(4, 10), QPoint(20, 4)})
    EXPECT_EQ(qAlpha(image.pixel(p)), 0) << p.x() << "," << p.y();
}
