#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "outputs/netvideo/syphon/syphon_loopback.h"
#include "outputs/netvideo/syphon/syphon_module.h"
#include "outputs/netvideo/syphon/ui/syphon_ui_module.h"
#include "outputs/netvideo/syphon/ui/syphon_page.h"
#include "outputs/netvideo/syphon/syphon_sender.h"
#include "outputs/netvideo/syphon/syphon_servers.h"
#include "outputs/netvideo/syphon/syphon_source.h"
#include "source_reports.h"
#include "state/input_state.h"
#include "state/test_hooks.h"
#include "test_support.h"

using namespace brv;
using namespace brv::syphon;

namespace {

InputState syphonInput(const std::string& deviceId, const std::string& label = "") {
  InputState in;
  in.key = "sy-1";
  in.type = "Syphon";
  if (!deviceId.empty()) in.source.deviceId = deviceId;
  if (!label.empty()) in.source.deviceLabel = label;
  return in;
}


// Four quarters, the top row first: red, green / blue, white (BGRA).
std::vector<std::uint8_t> quarters(int w, int h) {
  std::vector<std::uint8_t> p(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool right = x >= w / 2, bottom = y >= h / 2;
      const std::array<std::uint8_t, 3> rgb = !bottom ? (right ? std::array<std::uint8_t, 3>{0, 255, 0}
                                                               : std::array<std::uint8_t, 3>{255, 0, 0})
                                                      : (right ? std::array<std::uint8_t, 3>{255, 255, 255}
                                                               : std::array<std::uint8_t, 3>{0, 0, 255});
      std::uint8_t* q = p.data() + (std::size_t(y) * w + x) * 4;
      q[0] = rgb[2], q[1] = rgb[1], q[2] = rgb[0], q[3] = 255;
    }
  return p;
}

// The source's picture as shown: pixel (x, y) counted from the top.
std::array<int, 3> shownPixel(const Source& s, int x, int y) {
  auto f = s.feed->current();
  const int row = f->topDown ? y : f->height - 1 - y;
  const std::uint8_t* p = f->data[0] + std::size_t(row) * f->stride[0] + std::size_t(x) * 4;
  return {p[2], p[1], p[0]};
}

class SyphonLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    auto lb = std::make_unique<LoopbackPlatform>();
    loopback = lb.get();
    previous = setPlatform(std::move(lb));
  }
  void TearDown() override { setPlatform(std::move(previous)); }
  // Runs the source's checks at engine times 500 ms apart until `done`.
  bool checkUntil(SyphonSource& s, const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      clockMs += 500;
      s.update(clockMs, InputState{});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  LoopbackPlatform* loopback = nullptr;
  std::unique_ptr<Platform> previous;
  double clockMs = 0;
};

// A client whose picture the test chooses.
struct FixedClient : Client {
  std::shared_ptr<Surface> surface;
  bool valid() const override { return true; }
  std::shared_ptr<const Surface> newFrameImage() override { return surface; }
  void stop() override {}
};

}  // namespace

TEST(SyphonNames, TargetsAndDisplayNames) {
  const Server s{"U1", "Mapper", "Stage"};
  EXPECT_EQ(targetId(s), "U1|Mapper|Stage");
  EXPECT_EQ(parseTarget(targetId(s)), s);
  const std::pair<const char*, Server> cases[] = {
      {"Stage", {"", "", "Stage"}},
      {"U1|Mapper", {"U1", "Mapper", ""}},
      {"U1|Mapper|St|age", {"U1", "Mapper", "St|age"}},
      {"", {"", "", ""}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parseTarget(text), want) << text;
  EXPECT_EQ(displayName({"U", "Mapper", "Stage"}), "Mapper - Stage");
  EXPECT_EQ(displayName({"U", "", "Stage"}), "Stage");
  EXPECT_EQ(displayName({"U", "Mapper", ""}), "Mapper");
  EXPECT_EQ(displayName({"U", "", ""}), "Syphon");
}

// Sorted by app and name without regard to case; no UUID, not listed. The
// announce request goes out at most every 8 s, the first at once.
TEST_F(SyphonLoopback, DirectoryAndAnnounce) {
  loopback->addForeign({"U2", "Mapper", "b"}, true);
  loopback->addForeign({"U3", "arena", "z"}, true);
  loopback->addForeign({"", "Anon", "x"}, true);
  loopback->addForeign({"U4", "Mapper", "A"}, true);
  const std::vector<Server> want{{"U3", "arena", "z"}, {"U4", "Mapper", "A"}, {"U2", "Mapper", "b"}};
  EXPECT_EQ(servers(), want);
  requestAnnounce();
  requestAnnounce();
  EXPECT_EQ(loopback->announceRequests(), 1);
  // Matching: own UUID first, then the same app and name; a bare name
  // matches any app.
  loopback->addForeign({"U5", "Other", "b"}, true);
  EXPECT_EQ(matchingServers({"U2", "Mapper", "b"}).size(), 1u);
  EXPECT_EQ(matchingServers({"", "", "b"}).size(), 2u);
  EXPECT_EQ(matchingServers({"U9", "Mapper", "b"}).front().uuid, "U2");
}

// Our own output reaches our own input: the top-left colour stays top-left
// (servers publish flipped, the input says its rows run bottom-up); the
// size is reported once with the error cleared.
TEST_F(SyphonLoopback, OutputToInput) {
  netout::SenderPlan plan;
  plan.name = "Output 1";
  std::string error;
  auto sender = makeSender(plan, &error);
  ASSERT_TRUE(sender->ok()) << error;
  const Server published = servers().at(0);
  EXPECT_EQ(published.app, "Brivane");
  SyphonSource source(syphonInput(targetId(published), "Brivane - Output 1"));
  test::SourceReports reports;
  reports.attach(source);
  source.start();
  ASSERT_TRUE(source.bound());
  EXPECT_EQ(sender->stats().connections, 1);
  const std::vector<std::uint8_t> picture = quarters(64, 32);
  ASSERT_TRUE(test::waitFor(
      [&] {
        netout::Frame f;
        f.width = 64;
        f.height = 32;
        f.format = CaptureFormat::BgraOpaque;
        f.data = picture;
        sender->push(f);
        auto cur = source.feed->current();
        return cur && cur->format == PixFmt::Bgra && cur->width == 64;
      },
      20000));
  EXPECT_EQ(shownPixel(source, 0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(shownPixel(source, 63, 0), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(shownPixel(source, 0, 31), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(shownPixel(source, 63, 31), (std::array<int, 3>{255, 255, 255}));
  ASSERT_TRUE(test::waitFor([&] { return !reports.copy().empty(); }));  // after the frame
  const auto list = reports.copy();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].width, 64);
  EXPECT_TRUE(list[0].clearError);
  // Counted once the publish returns, which is after the input has it.
  ASSERT_TRUE(
      test::waitFor([] { return outputStats().size() == 1 && outputStats()[0].frames > 0; }));
  const std::vector<OutputStat> stats = outputStats();
  EXPECT_EQ(stats[0].name, "Output 1");
  EXPECT_TRUE(stats[0].clients);
}

// A server that restarts with a new UUID: waiting card, the error, and a
// new binding by app and name at a later check.
TEST_F(SyphonLoopback, FindsARestartedServerAgain) {
  auto server = loopback->createServer("Stage");
  const Server first = servers().at(0);
  SyphonSource source(syphonInput(targetId(first), "Brivane - Stage"));
  test::SourceReports reports;
  reports.attach(source);
  source.start();
  ASSERT_TRUE(source.bound());
  loopback->restart("Stage");
  const std::string notRunning = "Syphon server Brivane - Stage is not running";
  ASSERT_TRUE(checkUntil(source, [&] { return reports.errors(notRunning) == 1; }));
  ASSERT_TRUE(checkUntil(source, [&] { return source.bound(); }));
  EXPECT_NE(source.boundUuid(), first.uuid);
  EXPECT_EQ(source.boundUuid(), servers().at(0).uuid);
}

// Stalled frames: with a live port (and a second instance listed) the
// binding stays; once the port dies the input lets go and says so.
TEST_F(SyphonLoopback, StallsDuplicatesAndDeadPorts) {
  auto server = loopback->createServer("Stage");
  SyphonSource source(syphonInput(targetId(servers().at(0))));
  test::SourceReports reports;
  reports.attach(source);
  source.start();
  ASSERT_TRUE(source.bound());
  loopback->setStalled("Stage", true);
  loopback->addDuplicate("Stage");
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  for (int i = 0; i < 6; ++i) {
    clockMs += 500;
    source.update(clockMs, InputState{});
  }
  EXPECT_TRUE(source.bound());
  loopback->killPort("Stage");
  ASSERT_TRUE(checkUntil(source, [&] { return !source.bound(); }));
  EXPECT_EQ(reports.errors("Syphon server Brivane - Stage is not running"), 1);
  EXPECT_GE(loopback->announceRequests(), 1);
}

// No target: nothing to connect to, ever. A target with no server: the
// error once, however often it retries.
TEST_F(SyphonLoopback, NoTargetAndNoServer) {
  SyphonSource none(syphonInput(""));
  test::SourceReports quiet;
  quiet.attach(none);
  none.start();
  none.update(1000, InputState{});
  EXPECT_FALSE(none.bound());
  EXPECT_TRUE(quiet.copy().empty());
  SyphonSource missing(syphonInput("U1|Mapper|Stage"));
  EXPECT_EQ(missing.label(), "Mapper - Stage");
  test::SourceReports reports;
  reports.attach(missing);
  missing.start();
  for (int i = 1; i < 5; ++i) missing.update(i * 600, InputState{});
  EXPECT_EQ(reports.errors("Syphon server Mapper - Stage is not running"), 1);
}

// Surfaces that cannot be read as BGRA rows are dropped and counted; a
// surface of no size is ignored.
TEST_F(SyphonLoopback, UnreadableSurfaces) {
  SyphonSource source(syphonInput(""));
  const auto card = source.feed->current();
  FixedClient client;
  struct Case {
    const char* what;
    int w, h, bytesPerRow;
    std::uint32_t format;
    std::size_t bytes;
    bool counted;
  } cases[] = {
      {"rows shorter than the width", 16, 8, 60, kPixelFormatBgra, 60 * 8, true},
      {"rows past the pixels", 16, 8, 64, kPixelFormatBgra, 64 * 8 - 1, true},
      {"another pixel format", 16, 8, 64, 0x34323076, 64 * 8, true},
      {"no width", 0, 8, 64, kPixelFormatBgra, 64 * 8, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    client.surface = std::make_shared<Surface>(Surface{c.w, c.h, c.bytesPerRow, c.format, {}});
    client.surface->pixels.resize(c.bytes);
    source.deliver(client);
    n += c.counted;
    EXPECT_EQ(source.droppedFrames(), n) << c.what;
    EXPECT_EQ(source.feed->current(), card) << c.what;
  }
  client.surface = std::make_shared<Surface>(Surface{16, 8, 80, kPixelFormatBgra, std::vector<std::uint8_t>(80 * 8, 9)});
  source.deliver(client);  // padded rows are fine
  EXPECT_EQ(source.feed->current()->width, 16);
}

// Inputs destroyed while the server delivers frames from another thread:
// each waits for a delivery in progress and gets none after.
TEST_F(SyphonLoopback, DestroyedDuringDelivery) {
  auto server = loopback->createServer("Busy");
  const std::string target = targetId(servers().at(0));
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    const std::vector<std::uint8_t> picture = quarters(32, 16);
    while (!stop) server->publish(picture.data(), 32, 16, 128);
  });
  for (int i = 0; i < 50; ++i) {
    auto source = std::make_unique<SyphonSource>(syphonInput(target));
    source->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  publisher.join();
  EXPECT_FALSE(server->hasClients());
}

TEST(SyphonStats, WindowFps) {
  std::deque<std::int64_t> one{5'000'000};
  EXPECT_EQ(windowFps(one, 5'500'000), 0);
  std::deque<std::int64_t> times;
  for (int i = 0; i <= 30; ++i) times.push_back(10'000'000 + i * 1'000'000 / 30);
  EXPECT_NEAR(windowFps(times, 11'000'000), 30, 1e-9);
  EXPECT_EQ(times.size(), 31u);
  EXPECT_EQ(windowFps(times, 20'000'000), 0);  // all older than a second
}

TEST_F(SyphonLoopback, OutputStatsSortedByName) {
  EXPECT_TRUE(outputStats().empty());
  netout::SenderPlan two, one;
  two.name = "Output 2";
  one.name = "Output 1";
  std::string error;
  auto b = makeSender(two, &error), a = makeSender(one, &error);
  const auto stats = outputStats();
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0].name, "Output 1");
  EXPECT_FALSE(stats[0].clients);
  b.reset();
  EXPECT_EQ(outputStats().size(), 1u);
}

// This system's own platform: no servers, outputs refused with a reason.
TEST(SyphonUnavailable, RefusesOutputsAndListsNothing) {
  unsetenv("BRV_SYPHON_LOOPBACK");
  std::string error;
  EXPECT_FALSE(outputsAvailable(&error));
  EXPECT_EQ(error, "Syphon is not available on Linux");
  EXPECT_TRUE(servers().empty());
  netout::SenderPlan plan;
  plan.name = "Output 1";
  error.clear();
  auto sender = makeSender(plan, &error);
  EXPECT_FALSE(sender->ok());
  EXPECT_EQ(error, "unable to create the Syphon server");
}

// Where Syphon is missing the page says so, and tells no one to start
// another app's Syphon output.
TEST(SyphonUnavailable, ThePageSaysSyphonIsMissing) {
  unsetenv("BRV_SYPHON_LOOPBACK");
  InputPageRegistry::NewInputs collect;
  std::unique_ptr<QWidget> page(inputPage(collect));
  auto* list = page->findChild<QListWidget*>("syphonServers");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
  QString error;
  EXPECT_TRUE(collect(error).empty());
  QStringList shown;
  for (QLabel* label : page->findChildren<QLabel*>())
    if (!label->isHidden()) shown << label->text();
  for (const QString& text : QStringList{list->item(0)->text(), error} + shown) {
    EXPECT_TRUE(text.startsWith("Syphon is not available on Linux")) << text.toStdString();
    EXPECT_FALSE(text.contains("other app") || text.contains("running on this computer"))
        << text.toStdString();
  }
}

// The page: a disabled row and a refusal without servers; with servers the
// selection survives a refresh and becomes the input.
TEST_F(SyphonLoopback, InputPage) {
  InputPageRegistry::NewInputs collect;
  std::unique_ptr<QWidget> page(inputPage(collect));
  auto* list = page->findChild<QListWidget*>("syphonServers");
  ASSERT_TRUE(list);
  QStringList texts;
  for (QLabel* label : page->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.join('\n').contains("Syphon servers running on this computer:"));
  EXPECT_FALSE(texts.join('\n').contains("Mac")) << texts.join('\n').toStdString();
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
  QString error;
  EXPECT_TRUE(collect(error).empty());
  EXPECT_EQ(error, "No Syphon server selected. Start the other app's Syphon output first.");
  loopback->addForeign({"U1", "Mapper", "Stage"}, true);
  loopback->addForeign({"U2", "Arena", ""}, true);
  fillServerList(list);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->toolTip(), "App: Mapper\nServer: Stage");
  EXPECT_EQ(list->item(0)->toolTip(), "App: Arena\nServer: (unnamed)");
  list->setCurrentRow(1);
  loopback->addForeign({"U3", "Aaa", "x"}, true);
  fillServerList(list);
  EXPECT_EQ(list->currentItem()->text(), "Mapper - Stage");
  error.clear();
  const auto added = collect(error);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].type, "Syphon");
  EXPECT_EQ(added[0].source.deviceId, "U1|Mapper|Stage");
  EXPECT_EQ(added[0].source.deviceLabel, "Mapper - Stage");
  EXPECT_EQ(added[0].title, "Mapper - Stage");
}

// On this system the module leaves Syphon inputs to the built-in card (their
// settings untouched), answers empty lists and registers the page; with
// the loopback platform it builds Syphon sources.
TEST(SyphonModule, InputsListsAndPage) {
  unsetenv("BRV_SYPHON_LOOPBACK");
  test::resetProduction();
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"syphon", &syphon::init, &syphon::shutdown}, {"syphon_ui", &syphon::initUi, &syphon::shutdownUi}},
                context);
  const InputState in = syphonInput("U1|Mapper|Stage", "Mapper - Stage");
  EXPECT_EQ(engine.sourceTypes().build(in), nullptr);
  EXPECT_EQ((*TestOperations::find("syphonServers"))({}).toString(), "[]");
  EXPECT_EQ((*TestOperations::find("syphonOutputs"))({}).toString(), "[]");
  EXPECT_EQ(std::count_if(InputPageRegistry::list().begin(), InputPageRegistry::list().end(),
                          [](const InputPage& p) { return p.name == "Syphon"; }),
            1);
  auto previous = setPlatform(std::make_unique<LoopbackPlatform>());
  auto built = engine.sourceTypes().build(in);
  EXPECT_TRUE(dynamic_cast<SyphonSource*>(built.get()));
  built.reset();
  {
    auto server = platform().createServer("Output 1");
    const std::string json = (*TestOperations::find("syphonServers"))({}).toString().toStdString();
    EXPECT_NE(json.find("\"app\":\"Brivane\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"label\":\"Brivane - Output 1\""), std::string::npos) << json;
  }
  setPlatform(std::move(previous));
  modules.stop();
}
