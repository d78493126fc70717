// The Title source in virtual time: when it renders and publishes, the
// in-animation and its restarts, overlays taking it out, the ticker clock,
// pausing and size changes.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "app/store.h"
#include "engine/engine_clock.h"
#include "engine/sources/video_frame.h"
#include "state/input_state.h"
#include "titles/title_clock.h"
#include "titles/title_source.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"

namespace brv::titles {
namespace {

class TitleSourceTest : public ::testing::Test {
 protected:
  TitleSourceTest() {
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    Store::get().settings.display.outputSize = "640x360";
    auto clock = std::make_shared<ManualClock>(5000);
    setTitleClockSource(clock);
    input.key = "t1";
    input.type = "Title";
    input.title = "Title";
    make("classic-Blue");
  }
  void make(const std::string& templateId) {
    input.gt = titleStateForTemplate(templateId);
    TitleSourceEnv env;
    env.onProgram = [this](const std::string& key) { return program.count(key) != 0; };
    env.onPreview = [](const std::string&) { return false; };
    source = std::make_unique<TitleSource>(input, env);
  }
  ~TitleSourceTest() override { setTitleClockSource(nullptr); }

  std::int64_t published() const { return source->feed->counter.load(); }
  // One engine frame at `now`.
  void frame(double ms) {
    now = ms;
    source->update(now, input);
  }

  InputState input;
  std::set<std::string> program;
  std::unique_ptr<TitleSource> source;
  double now = 0;
};

TEST_F(TitleSourceTest, AStaticTitlePublishesOnceAndThenOnlyWhatChanged) {
  source->start();
  EXPECT_EQ(published(), 1);
  for (int i = 1; i <= 120; ++i) frame(10000 + i * 40.0);
  EXPECT_EQ(published(), 2);  // the first update renders once (dirty), then nothing
  const auto frame1 = source->feed->latest;
  ASSERT_TRUE(frame1);
  EXPECT_EQ(frame1->format, PixFmt::BgraPremultiplied);
  EXPECT_EQ(frame1->width, 640);
  EXPECT_EQ(frame1->height, 360);
  EXPECT_TRUE(frame1->owner);

  // A changed text renders again, into a picture no frame holds.
  input.gt->fields[0].value = "Changed";
  frame(now + 40);
  EXPECT_EQ(published(), 3);
  EXPECT_NE(source->feed->latest->data[0], frame1->data[0]);
  frame(now + 40);
  EXPECT_EQ(published(), 3);
}

TEST_F(TitleSourceTest, ADesignSavedAgainRedrawsTheTitlesThatUseIt) {
  // A custom design with one opaque box; saved again with the box moved
  // and its fields unchanged.
  const auto design = [](int x) {
    return json{{"format", "Brivane-title"}, {"name", "Box"}, {"width", 1920}, {"height", 1080},
                {"layers", json::array({json{{"type", "rect"}, {"name", "Box"}, {"x", x}, {"y", 480},
                                             {"w", 240}, {"h", 240}, {"fill", "#FF0000"},
                                             {"opacity", 1}, {"visible", true}}})}};
  };
  const std::string id = registerCustomTitleTemplate(design(760), "/nonexistent/box.brvptitle");
  make(id);
  source->start();
  frame(10000);
  frame(12000);  // the in-animation is over
  const auto alpha = [this](int x, int y) {
    const auto& f = *source->feed->latest;
    return f.data[0][y * f.stride[0] + x * 4 + 3];
  };
  EXPECT_EQ(alpha(290, 200), 255);  // the box at x 760 of 1920, drawn at 640 wide
  EXPECT_EQ(alpha(100, 200), 0);
  const auto before = published();
  registerCustomTitleTemplate(design(200), "/nonexistent/box.brvptitle");
  frame(now + 40);
  EXPECT_EQ(published(), before + 1);
  EXPECT_EQ(alpha(100, 200), 255);
  EXPECT_EQ(alpha(290, 200), 0);
}

// A picture file rewritten under a title on air shows within two seconds,
// although nothing else of the title changed.
TEST_F(TitleSourceTest, APictureFileRewrittenOnDiskIsShownWithinTwoSeconds) {
  QTemporaryDir dir;
  const QString svg = dir.filePath("mark.svg");
  const auto drawing = [&](const char* colour, qint64 modifiedMs) {
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                          "<rect width='100' height='100' fill='") +
               colour + "'/></svg>");
    file.flush();
    // The rewrite is stamped apart from the first write, as a later save is.
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(modifiedMs),
                                 QFileDevice::FileModificationTime));
  };
  drawing("#0000FF", 1'700'000'000'000);
  const json design{{"format", "Brivane-title"},
                    {"name", "Mark"},
                    {"width", 1920},
                    {"height", 1080},
                    {"layers", json::array({json{{"type", "image"},
                                                 {"name", "Mark"},
                                                 {"x", 0},
                                                 {"y", 0},
                                                 {"w", 1920},
                                                 {"h", 1080},
                                                 {"src", svg.toStdString()},
                                                 {"sizeMode", "Stretch"},
                                                 {"opacity", 1},
                                                 {"visible", true}}})}};
  make(registerCustomTitleTemplate(design, dir.filePath("mark.brvptitle")));
  program.insert("t1");
  source->start();
  frame(10000);
  frame(12000);  // the in-animation is over
  const auto pixel = [this] {
    const auto& f = *source->feed->latest;
    const std::uint8_t* p = f.data[0] + 180 * f.stride[0] + 320 * 4;
    return QColor(p[2], p[1], p[0], p[3]);
  };
  ASSERT_EQ(pixel(), QColor(0, 0, 255));

  drawing("#FF0000", 1'700'000'060'000);
  const double rewritten = now;
  while (pixel() != QColor(255, 0, 0) && now - rewritten < 2000) frame(now + 40);
  EXPECT_EQ(pixel(), QColor(255, 0, 0)) << "after " << now - rewritten << " ms";
  const auto shown = published();
  for (int i = 0; i < 60; ++i) frame(now + 40);
  EXPECT_EQ(published(), shown);  // and drawn once
}

TEST_F(TitleSourceTest, GoingOnProgramPlaysTheInAnimationOnceAcrossQuickRestarts) {
  source->start();
  program.insert("t1");
  frame(10000);  // already on program when it starts: fully in
  EXPECT_DOUBLE_EQ(source->lastProgress(), 1);
  program.clear();
  frame(10040);
  program.insert("t1");
  frame(10080);  // cut to program: the in-animation starts
  EXPECT_DOUBLE_EQ(source->lastProgress(), 0);
  // Off and on again, and the state asking for it, within 150 ms of the
  // start: no second start.
  program.clear();
  frame(10120);
  program.insert("t1");
  input.gt->animating = true;
  frame(10160);
  frame(10220);
  EXPECT_NEAR(source->lastProgress(), 140.0 / 600, 1e-9);
  frame(10380);
  EXPECT_NEAR(source->lastProgress(), 0.5, 1e-9);
  frame(10680);
  EXPECT_DOUBLE_EQ(source->lastProgress(), 1);
  // Later, the state asks for the animation again: it restarts.
  input.gt->animating = false;
  frame(11000);
  input.gt->animating = true;
  frame(11040);
  EXPECT_DOUBLE_EQ(source->lastProgress(), 0);
}

TEST_F(TitleSourceTest, AnOverlayGoingOutPlaysTheTitleBackwards) {
  source->start();
  frame(10000);
  OverlayState channel;
  channel.input = "t1";
  channel.phase = "out";
  channel.progress = 0.3;
  Store::get().production.overlays = {channel};
  frame(10040);
  EXPECT_LE(source->lastProgress(), 0.7 + 1e-9);
  // A stinger ignores the overlay.
  input.gt = titleStateForTemplate("stinger-liney-Blue");
  frame(10080);
  EXPECT_DOUBLE_EQ(source->lastProgress(), 1);
}

class TickerSourceTest : public TitleSourceTest {
 protected:
  TickerSourceTest() { make("ticker-0"); }
};

TEST_F(TickerSourceTest, TheTickerFollowsItsSpeedAndStopsWhilePaused) {
  source->start();
  frame(10000);
  EXPECT_DOUBLE_EQ(input.gt->tickerSpeed, 5);
  for (int i = 1; i <= 50; ++i) frame(10000 + i * 40.0);  // 2 s of engine time at speed 5
  EXPECT_NEAR(source->tickerSeconds(), 2.0, 1e-9);
  // Off program and preview: at most one picture per 100 ms.
  const auto before = published();
  for (int i = 1; i <= 25; ++i) frame(now + 40);
  EXPECT_LE(published() - before, 10);
  EXPECT_GE(published() - before, 8);

  input.gt->renderPaused = true;
  const auto paused = published();
  const double seconds = source->tickerSeconds();
  for (int i = 1; i <= 25; ++i) frame(now + 40);
  EXPECT_EQ(published(), paused);
  EXPECT_DOUBLE_EQ(source->tickerSeconds(), seconds);
  input.gt->renderPaused = false;
  frame(now + 40);
  EXPECT_NEAR(source->tickerSeconds(), seconds + 0.04, 1e-9);  // continues, no jump

  input.gt->tickerSpeed = -3;
  const double still = source->tickerSeconds();
  frame(now + 1000);
  EXPECT_DOUBLE_EQ(source->tickerSeconds(), still);
  // A long stall counts as at most 250 ms.
  input.gt->tickerSpeed = 5;
  frame(now + 5000);
  EXPECT_NEAR(source->tickerSeconds(), still + 0.25, 1e-9);
}

TEST_F(TitleSourceTest, AChangedOutputSizeRendersAndReportsTheNewSize) {
  std::vector<std::pair<int, int>> reports;
  source->onInfo = [&reports](const SourceInfo& info) {
    reports.emplace_back(info.width, info.height);
    EXPECT_TRUE(info.clearError);
  };
  source->start();
  frame(10000);
  Store::get().settings.display.outputSize = "1280x720";
  frame(10040);
  EXPECT_EQ(source->feed->latest->width, 1280);
  Store::get().settings.display.outputSize = "10x10";  // unreadable: 1920 x 1080
  frame(10080);
  EXPECT_EQ(source->feed->latest->height, 1080);
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{640, 360}, {1280, 720}, {1920, 1080}}));
}

}  // namespace
}  // namespace brv::titles
