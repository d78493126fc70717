// The generator framework: lenient params readers, time values, defaults,
// the output size, and the render thread's decisions (render once, equal
// params change nothing, a size change re-renders, the buffer pool).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <atomic>
#include <string>

#include "generators_test_support.h"
#include "sources/generators/file_watch.h"
#include "sources/generators/gen_params.h"
#include "sources/generators/gen_schema.h"
#include "state/api_error.h"

namespace brv {
namespace {

using gen::Params;
using gen::view;

TEST(GenParams, ReadersFallBackToTheDefault) {
  const json p = {{"size", "42.5"}, {"bad", "abc"}, {"on", true},  {"nil", nullptr},
                  {"yes", "yes"},   {"On", "On"},   {"zero", 0.0}, {"obj", json::object()},
                  {"n", 12},        {"big", "1e400"}};
  const Params& r = view(p);
  EXPECT_EQ(r.num("size", 10), 42.5);
  EXPECT_EQ(r.num("bad", 10), 10);
  EXPECT_EQ(r.num("on", 10), 1);
  EXPECT_EQ(r.num("nil", 10), 10);
  EXPECT_EQ(r.num("big", 10), 10);
  EXPECT_EQ(view(json::array()).num("size", 10), 10);
  EXPECT_FALSE(r.flag("yes", true));
  EXPECT_TRUE(r.flag("On", false));
  EXPECT_FALSE(r.flag("zero", true));
  EXPECT_TRUE(r.flag("obj", true));
  EXPECT_EQ(r.str("n", "x"), "12");
  EXPECT_EQ(r.str("nil", "x"), "x");
  const QColor c = view(json{{"c", "#80FF0000"}}).colour("c", Qt::black);
  EXPECT_EQ(c, QColor(255, 0, 0, 128));
  EXPECT_EQ(gen::colourToString(c), "#80FF0000");
  EXPECT_EQ(gen::colourToString(QColor(255, 0, 0)), "#FF0000");
  EXPECT_EQ(view(json{{"c", "nonsense"}}).colour("c", Qt::black), QColor(Qt::black));
}

TEST(GenParams, ParseSecondsReadsTimeValuesAndRefusesTheRest) {
  const std::pair<const char*, double> good[] = {
      {"90", 90},     {" 1:30\t", 90}, {"-1:30", -90}, {"1:02:03", 3723},
      {"1h 30m", 5400}, {"2M", 120},   {"1.5s", 1.5},  {"1:75", 135}};
  for (const auto& [text, seconds] : good) EXPECT_DOUBLE_EQ(gen::parseSeconds(text), seconds) << text;
  const std::pair<std::string, std::string> bad[] = {
      {"1h30", "Invalid time value: 1h30"},
      {"", "Missing time value"},
      {"   ", "Missing time value"},
      {"-", "Invalid time value: -"},
      {"nan", "Invalid time value: nan"},
      {"1e400", "Invalid time value: 1e400"},
      {std::string(100000, '9'), "Invalid time value: " + std::string(100000, '9')}};
  for (const auto& [text, message] : bad) {
    try {
      gen::parseSeconds(text);
      ADD_FAILURE() << text.substr(0, 20) << " was read";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

TEST(GenParams, OutputSizeAnchorsAndChecker) {
  EXPECT_EQ(gen::parseOutputSize("3840x2160"), QSize(3840, 2160));
  for (const char* text : {"8x8", "15x1080", "1920", ""})
    EXPECT_EQ(gen::parseOutputSize(text), QSize(1920, 1080)) << text;
  EXPECT_EQ(gen::anchorPos("Bottom Right", 100, 50, 1920, 1080, 40, 0, 0), QPointF(1780, 990));
  EXPECT_EQ(gen::anchorPos("top", 100, 50, 1920, 1080, 40, 0, 0), QPointF(40, 40));
  QImage image(16, 16, QImage::Format_ARGB32);
  QPainter painter(&image);
  gen::paintChecker(painter, QRect(0, 0, 16, 16), 8, true);
  painter.end();
  EXPECT_EQ(image.pixelColor(0, 0), QColor("#2C2F33"));
  EXPECT_EQ(image.pixelColor(15, 15), QColor("#2C2F33"));
  EXPECT_EQ(image.pixelColor(8, 0), QColor("#3A3D42"));
}

TEST(GenSchema, DefaultsAndCompletion) {
  const gen::Field whole = gen::number("a", "A", 2.9, 0, 10, 1, 0, "", "G");
  EXPECT_EQ(whole.kind, gen::Kind::Integer);
  EXPECT_TRUE(whole.def.is_number_integer());
  EXPECT_EQ(whole.def, 2);
  EXPECT_EQ(gen::number("a", "A", -2.9, -10, 10, 1, 0, "", "G").def, -2);
  EXPECT_EQ(gen::number("a", "A", 2.9, 0, 10, 1, 1, "", "G").kind, gen::Kind::Decimal);
  const std::vector<gen::Field> fields = {gen::check("x", "X", true, "G"),
                                          gen::check("x", "X", false, "G"), whole};
  EXPECT_EQ(gen::defaults(fields), (json{{"x", false}, {"a", 2}}));
  EXPECT_EQ(gen::withDefaults(fields, json::array()), (json{{"x", true}, {"a", 2}}));
  const json stored = {{"a", "7"}, {"running", true}, {"x", nullptr}};
  EXPECT_EQ(gen::withDefaults(fields, stored), (json{{"a", "7"}, {"running", true}, {"x", true}}));
}

// A generator that counts its renders and can hold on to its frames.
// A picture file's changes are seen at most once a second: rewritten,
// removed and written again; an unchanged file and an empty path never.
TEST(GenFileWatch, SeesAFileChangedGoneAndBackOncePerSecond) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("logo.png").toStdString();
  const auto write = [&](const QByteArray& bytes, qint64 modifiedMs) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.flush();  // written before it is stamped
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(modifiedMs),
                                 QFileDevice::FileModificationTime));
  };
  write("first", 1'700'000'000'000);
  gen::FileWatch watch;
  EXPECT_FALSE(watch.changed({path, ""}, 10.0));  // the first look
  EXPECT_FALSE(watch.changed({path, ""}, 11.5));
  write("again", 1'700'000'060'000);
  EXPECT_FALSE(watch.changed({path, ""}, 12.0));  // within a second of the last look
  EXPECT_TRUE(watch.changed({path, ""}, 12.6));
  EXPECT_FALSE(watch.changed({path, ""}, 13.7));
  QFile::remove(QString::fromStdString(path));
  EXPECT_TRUE(watch.changed({path, ""}, 14.8));
  write("back", 1'700'000'120'000);
  EXPECT_TRUE(watch.changed({path, ""}, 15.9));
  EXPECT_FALSE(watch.changed({path, ""}, 17.0));
}

class CountingGen : public gen::GenSource {
 public:
  using GenSource::GenSource;
  ~CountingGen() override { stopLoop(); }
  std::atomic<int> renders{0};
  std::atomic<bool> animate{false};
  std::atomic<bool> mustShow{false};
  using GenSource::buffer;
  using GenSource::fps;

 protected:
  bool animated(const json&) override { return animate; }
  bool needsFrame(const json&, std::int64_t, bool changed, double) override { return changed || animate; }
  bool render(QImage& image, const json&, std::int64_t, bool, double) override {
    image.fill(Qt::red);
    keepUntilShown = mustShow;
    ++renders;
    return true;
  }
};

InputState genInput(json params) {
  InputState in;
  in.key = "g";
  in.type = "Test";
  in.source.params = std::move(params);
  return in;
}

TEST(GenSource, RendersOnChangesOnly) {
  test::freshProduction();
  const InputState input = genInput(json::object());
  CountingGen source(input);
  std::vector<SourceInfo> infos;
  source.onInfo = [&infos](const SourceInfo& info) { infos.push_back(info); };
  source.start();
  ASSERT_TRUE(test::waitFor([&] { return source.published() == 1; }));
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].width, 1920);
  EXPECT_TRUE(infos[0].clearError);
  auto frame = source.feed->current();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->format, PixFmt::BgraPremultiplied);
  EXPECT_EQ(frame->width, 1920);

  // Equal params: nothing; new params: one more frame.
  source.apply(input);
  source.apply(genInput(json{{"a", 1}}));
  ASSERT_TRUE(test::waitFor([&] { return source.published() == 2; }));

  // A new output size is reported and rendered.
  Store::get().settings.display.outputSize = "1280x720";
  source.update(0, input);
  ASSERT_TRUE(test::waitFor([&] { return source.published() == 3; }));
  EXPECT_EQ(infos.back().width, 1280);
  EXPECT_EQ(source.feed->current()->height, 720);
  EXPECT_EQ(source.renders, 3);
}

// A picture drawn for an engine tick stands for the frame after the tick's
// slot, however late the tick ran, and goes into that frame when it starts.
TEST(GenSource, ATickedPictureIsStampedFromTheSlotAndHandedToTheNextFrame) {
  test::freshProduction();
  const InputState input = genInput(json::object());
  CountingGen source(input);
  source.animate = true;
  source.fps = 1.0;  // one-second periods: the render thread waits long for the frame
  source.start();
  ASSERT_TRUE(test::waitFor([&] { return source.published() == 1; }));
  source.wake();  // the loop learns that it is animated
  ASSERT_TRUE(test::waitFor([&] { return source.published() == 2; }));

  source.slotLateUs = 300'000;  // this engine frame runs 300 ms after its slot
  const double before = source.loopNow();
  source.update(0, input);
  const double after = source.loopNow();
  ASSERT_TRUE(test::waitFor([&] { return source.renders == 3 && source.holding(); }));
  source.slotLateUs = 0;
  source.update(0, input);
  // Published by the frame's start at the latest, not after it.
  EXPECT_EQ(source.published(), 3);
  const double t = double(source.feed->current()->timeUs) / 1e6;
  EXPECT_GE(t, before - 0.3 + 1.0 - 1e-6);
  EXPECT_LE(t, after - 0.3 + 1.0 + 1e-6);
}

// A picture that must be seen and whose frame was never drawn (its plan
// was replaced) stays for the next frame once; one that was drawn does not.
TEST(GenSource, AnUnseenPictureThatMustBeSeenStaysForOneMoreFrame) {
  test::freshProduction();
  const InputState input = genInput(json::object());
  CountingGen source(input);
  source.animate = true;
  source.fps = 1.0;
  source.start();
  ASSERT_TRUE(test::waitFor([&] { return source.published() == 1; }));
  source.wake();
  ASSERT_TRUE(test::waitFor([&] { return source.published() == 2; }));
  // Each frame: its start publishes what the last one drew, then a tick.
  auto frameStart = [&](int rendersBefore) {
    source.update(0, input);
    EXPECT_TRUE(test::waitFor([&] { return source.renders == rendersBefore + 1 && source.holding(); }));
  };
  source.mustShow = true;
  frameStart(2);  // draws the flash for the next frame
  source.mustShow = false;
  frameStart(3);  // hands the flash over
  const std::int64_t flash = source.feed->counter.load();
  ASSERT_EQ(source.published(), 3);
  frameStart(4);  // no frame drew it: it stays
  EXPECT_EQ(source.feed->counter.load(), flash);
  EXPECT_EQ(source.published(), 3);
  frameStart(5);  // once only
  EXPECT_EQ(source.published(), 4);

  source.mustShow = true;
  frameStart(6);
  source.mustShow = false;
  frameStart(7);
  source.feed->drawn.store(source.feed->counter.load());  // a frame drew the flash
  frameStart(8);
  EXPECT_EQ(source.published(), 7);
}

TEST(GenSource, AFourthBufferIsNotPooledWhileThreeAreHeld) {
  test::freshProduction();
  CountingGen source(genInput(json::object()));
  auto a = source.buffer(QSize(32, 32));
  auto b = source.buffer(QSize(32, 32));
  auto c = source.buffer(QSize(32, 32));
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  auto d = source.buffer(QSize(32, 32));
  EXPECT_NE(d, a);
  EXPECT_NE(d, c);
  EXPECT_EQ(d.use_count(), 1);  // held by nobody but the caller
  a.reset();
  d.reset();
  // The freed pooled buffer comes back.
  auto e = source.buffer(QSize(32, 32));
  EXPECT_EQ(e.use_count(), 2);
}

TEST(GenSource, DestroyingItWhileItWaitsReturns) {
  test::freshProduction();
  auto source = std::make_unique<CountingGen>(genInput(json::object()));
  source->start();
  ASSERT_TRUE(test::waitFor([&] { return source->published() == 1; }));
  source.reset();  // the 500 ms wait is woken; the join finishes
  SUCCEED();
}

}  // namespace
}  // namespace brv
