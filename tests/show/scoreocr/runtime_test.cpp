// The runtime: pacing by rate and watch, jobs that never overlap, regions
// reused while their picture stands and read again when it changes or grows
// old, test reads waiting behind a job, the start messages, and threads
// that end with their reader and with the module.
#include <QDir>
#include <QFile>

#include "ocr_module_fixture.h"
#include "show/scoreocr/region_job.h"

using namespace brv;
using namespace brv::ocr;
using namespace brv::ocr::test;

namespace {

// Threads of this process named by the OCR workers; other libraries start
// and end their own threads at any time, so the whole task list would race.
int threadCount() {
  int n = 0;
  const QDir tasks("/proc/self/task");
  for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(t + "/comm"));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "brv-ocr") ++n;
  }
  return n;
}

// A joined thread can linger in /proc for a moment after its join returns
// (the kernel wakes the joiner before it removes the task), so the count is
// awaited rather than read once.
::testing::AssertionResult threadsReach(int expected) {
  if (brv::test::waitFor([&] { return threadCount() == expected; }, 5000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << threadCount() << " OCR threads, expected " << expected;
}

}  // namespace

TEST_F(OcrModuleTest, PacingFollowsRateAndWatch) {
  setRecogniserTable({{"t", "12"}});
  addStill("cam", flat(320, 180, 30));
  OcrReader r = addReaderFor("cam", {region("t", "Digits", 0.1, 0.1, 0.5, 0.3)});
  runtime().tick();
  EXPECT_EQ(runtime().slot(r.id), nullptr);  // neither running nor watched

  setRunning(r.id, true);
  std::vector<double> starts;
  for (int step = 0; step < 50; ++step) {  // one second in 20 ms steps
    const double before = runtime().slotFor(r.id).lastStart;
    ASSERT_TRUE(tickAndDeliver(r.id));
    if (runtime().slotFor(r.id).lastStart != before) starts.push_back(engine().now());
    advance(20);
  }
  ASSERT_EQ(starts.size(), 5u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_DOUBLE_EQ(starts[i] - starts[i - 1], 200);

  // Rate 0 counts as 0.2 a second; a watched stopped reader every 500 ms.
  editReader(r.id, [](OcrReader& x) { x.rate = 0; }, true);
  advance(4000);
  const double last = runtime().slotFor(r.id).lastStart;
  tickAndDeliver(r.id);
  EXPECT_EQ(runtime().slotFor(r.id).lastStart, last);
  advance(1000);
  tickAndDeliver(r.id);
  EXPECT_GT(runtime().slotFor(r.id).lastStart, last);

  EXPECT_EQ(live(r.id)->readings["t"].value, "12");
  setRunning(r.id, false);
  watch(r.id, true);
  answer("t", "34");
  const double stopped = runtime().slotFor(r.id).lastStart;
  advance(499);
  tickAndDeliver(r.id);
  EXPECT_EQ(runtime().slotFor(r.id).lastStart, stopped);
  advance(1);
  tickAndDeliver(r.id);
  EXPECT_GT(runtime().slotFor(r.id).lastStart, stopped);
  // Read for display: the live reading changes, nothing is taken.
  EXPECT_EQ(live(r.id)->readings["t"].raw, "34");
  EXPECT_EQ(live(r.id)->readings["t"].value, "12");
  EXPECT_FALSE(live(r.id)->preview.isNull());

  // A busy reader is skipped: no second job while the first one runs.
  runtime().slotFor(r.id).busy = true;
  advance(1000);
  const double busyStart = runtime().slotFor(r.id).lastStart;
  runtime().tick();
  EXPECT_EQ(runtime().slotFor(r.id).lastStart, busyStart);
  runtime().slotFor(r.id).busy = false;
}

TEST_F(OcrModuleTest, UnchangedRegionsAreReusedThenRefreshed) {
  setRecogniserTable({{"d1", "12"}, {"d2", "34"}, {"t", "HOME"}});
  QImage picture = flat(320, 180, 30);
  addStill("cam", picture);
  OcrReader r = addReaderFor("cam", {region("d1", "Digits", 0, 0, 0.2, 0.2),
                                     region("d2", "Digits", 0.3, 0, 0.2, 0.2),
                                     region("t", "Text", 0.1, 0.5, 0.5, 0.3)});
  editReader(r.id, [](OcrReader& x) { x.textEveryMs = 100; }, true);  // counts as 250
  setRunning(r.id, true);
  ASSERT_TRUE(tickAndDeliver(r.id));
  EXPECT_EQ(reads(), 3);
  EXPECT_EQ(live(r.id)->lastRecognised, 3);
  advance(200);
  ASSERT_TRUE(tickAndDeliver(r.id));
  EXPECT_EQ(reads(), 5);  // the digit regions only
  EXPECT_EQ(live(r.id)->lastRecognised, 2);
  EXPECT_TRUE(live(r.id)->readings["t"].reused);
  EXPECT_FALSE(live(r.id)->readings["d1"].reused);
  advance(200);  // 400 ms old: refreshed
  ASSERT_TRUE(tickAndDeliver(r.id));
  EXPECT_EQ(reads(), 8);
  EXPECT_FALSE(live(r.id)->readings["t"].reused);

  // A changed picture, or a changed reading setting, is read at once; a new
  // name or field is not.
  advance(200);
  QPainter(&picture).fillRect(QRect(40, 100, 120, 40), Qt::white);
  show("cam", picture);
  ASSERT_TRUE(tickAndDeliver(r.id));
  EXPECT_EQ(reads(), 11);
  advance(200);
  editReader(r.id, [](OcrReader& x) { x.regions[2].name = "Team"; x.regions[2].field = "Title"; }, true);
  ASSERT_TRUE(tickAndDeliver(r.id));
  EXPECT_EQ(reads(), 13);
  advance(200);
  editReader(r.id, [](OcrReader& x) { x.regions[2].language = "English"; }, true);
  ASSERT_TRUE(tickAndDeliver(r.id));
  EXPECT_EQ(reads(), 16);
}

TEST_F(OcrModuleTest, TestReadsWaitBehindAJobAndMerge) {
  setRecogniserTable({{"a", "HOME"}, {"b", "AWAY"}});
  addStill("cam", flat(320, 180, 30));
  OcrReader r = addReaderFor("cam", {region("a", "Text", 0, 0, 0.5, 0.5), region("b", "Text", 0.5, 0.5, 0.5, 0.5)});
  int done = 0;
  testRead(r.id, "a", [&] { ++done; });
  EXPECT_TRUE(runtime().slotFor(r.id).busy);
  testRead(r.id, "a", [&] { ++done; });
  EXPECT_EQ(runtime().slotFor(r.id).rerunFilter, "a");
  testRead(r.id, "b", [&] { ++done; });  // another region: the waiting read covers all
  EXPECT_EQ(runtime().slotFor(r.id).rerunFilter, "");
  ASSERT_TRUE(brv::test::waitFor([&] { return done == 3; }));
  EXPECT_EQ(reads(), 3);  // a, then a and b (forced: no reuse)
  EXPECT_EQ(live(r.id)->lastRegionCount, 2);
  testRead("nobody", "", [&] { ++done; });
  EXPECT_EQ(done, 4);
}

TEST_F(OcrModuleTest, StartsWithoutAPictureSayWhy) {
  setRecogniserTable({{"a", "1"}});
  OcrReader r = addReaderFor("", {region("a", "Number", std::nan(""), 0, 1e9, 1e9)});
  int done = 0;
  const auto status = [&] {
    testRead(r.id, "", [&] { ++done; });
    return live(r.id)->status.toStdString();
  };
  EXPECT_EQ(status(), "Choose the input that shows the scoreboard");
  editReader(r.id, [](OcrReader& x) { x.input = "gone"; }, true);
  EXPECT_EQ(status(), "The input was removed: choose another one");
  addStill("gone");
  EXPECT_EQ(status(), "The input has no picture yet");
  EXPECT_EQ(done, 3);
  EXPECT_FALSE(runtime().slotFor(r.id).busy);

  // Sizes out of all proportion are clamped to the picture.
  show("gone", flat(64, 36, 0));
  testRead(r.id, "", [] {});
  ASSERT_TRUE(brv::test::waitFor([&] { return !runtime().slotFor(r.id).busy; }));
  EXPECT_EQ(live(r.id)->status, "");
  EXPECT_EQ(live(r.id)->readings["a"].error, "");
  EXPECT_EQ(live(r.id)->readings["a"].raw, "1");
  // Read for real, the clamped region of a flat picture is blank.
  runtime().setRegionReader({});
  editReader(r.id, [](OcrReader& x) { x.regions[0].kind = "Digits"; }, true);
  testRead(r.id, "", [] {});
  ASSERT_TRUE(brv::test::waitFor([&] { return !runtime().slotFor(r.id).busy; }));
  EXPECT_TRUE(live(r.id)->readings["a"].blank);
  EXPECT_TRUE(live(r.id)->readings["a"].accepted);
  EXPECT_EQ(live(r.id)->readings["a"].error, "");

  // Removing the input: the reader idles and says so; a frozen reader reads on.
  setFrozen(r.id, true);
  ASSERT_TRUE(frozen(r.id));
  Store::get().production.inputs.clear();
  testRead(r.id, "", [] {});
  ASSERT_TRUE(brv::test::waitFor([&] { return !runtime().slotFor(r.id).busy; }));
  EXPECT_EQ(live(r.id)->status, "");
  setFrozen(r.id, false);
  EXPECT_EQ(status(), "The input was removed: choose another one");
}

TEST_F(OcrModuleTest, ThreadsEndWithTheirReaderAndTheModule) {
  setRecogniserTable({{"a", "HOME"}});
  addStill("cam", flat(320, 180, 30));
  brv::test::processPending();
  const int baseline = threadCount();
  OcrReader r = addReaderFor("cam", {region("a", "Text", 0, 0, 0.5, 0.5)});
  setRunning(r.id, true);
  ASSERT_TRUE(tickAndDeliver(r.id));
  EXPECT_TRUE(threadsReach(baseline + 1));
  EXPECT_EQ(runtime().cache().size(), 1u);

  // Removed while its job runs: the thread ends once the job is delivered.
  advance(1000);
  runtime().tick();
  ASSERT_TRUE(runtime().slotFor(r.id).busy);
  removeReader(r.id);
  EXPECT_EQ(live(r.id), nullptr);
  ASSERT_TRUE(brv::test::waitFor([&] { return runtime().readerWorkerCount() == 0; }));
  EXPECT_TRUE(threadsReach(baseline));
  EXPECT_EQ(runtime().cache().size(), 0u);
  EXPECT_EQ(runtime().slot(r.id), nullptr);

  // Removed while idle: at once.
  OcrReader s = addReaderFor("cam", {region("a", "Text", 0, 0, 0.5, 0.5)});
  setRunning(s.id, true);
  advance(1000);
  ASSERT_TRUE(tickAndDeliver(s.id));
  EXPECT_TRUE(threadsReach(baseline + 1));
  removeReader(s.id);
  EXPECT_TRUE(threadsReach(baseline));

  // A reader whose input went idles without a thread.
  addStill("cam2", flat(320, 180, 30));
  OcrReader u = addReaderFor("cam2", {region("a", "Text", 0, 0, 0.5, 0.5)});
  setRunning(u.id, true);
  advance(1000);
  ASSERT_TRUE(tickAndDeliver(u.id));
  EXPECT_TRUE(threadsReach(baseline + 1));
  Store::get().production.inputs.pop_back();
  advance(1000);
  ASSERT_TRUE(tickAndDeliver(u.id));
  EXPECT_EQ(live(u.id)->status, "The input was removed: choose another one");
  EXPECT_TRUE(threadsReach(baseline));
  removeReader(u.id);

  // The module's stop joins the pool and every reader's thread.
  OcrReader t = addReaderFor("cam", {region("a", "Text", 0, 0, 0.5, 0.5)});
  setRunning(t.id, true);
  advance(1000);
  ASSERT_TRUE(tickAndDeliver(t.id));
  EXPECT_EQ(runtime().poolSize(), 2);
  modules.stop();
  EXPECT_TRUE(threadsReach(baseline - 2));
  EXPECT_TRUE(runtime().stopped());
}

TEST(OcrRuntimePool, WorkersByHardwareThreads) {
  const struct {
    unsigned threads;
    int workers;
  } cases[] = {{0, 1}, {2, 1}, {3, 1}, {4, 1}, {8, 2}, {12, 3}, {64, 3}};
  for (const auto& c : cases) EXPECT_EQ(poolWorkersFor(c.threads), c.workers) << c.threads;
}

TEST(OcrRegionJob, ThumbnailsAndSignatures) {
  QImage crop(64, 24, QImage::Format_RGB32);
  crop.fill(qRgb(10, 200, 30));
  std::vector<int> thumb = regionThumb(crop, "Brightest");
  ASSERT_EQ(thumb.size(), 384u);
  EXPECT_EQ(thumb[0], 200);
  EXPECT_EQ(regionThumb(crop, "Red")[383], 10);
  EXPECT_EQ(regionThumb(crop, "Luma")[100], (54 * 10 + 183 * 200 + 19 * 30) >> 8);
  // A crop narrower than the grid leaves empty bins at 0.
  EXPECT_EQ(regionThumb(QImage(), "Red"), std::vector<int>(384, 0));
  QImage narrow(3, 2, QImage::Format_RGB32);
  narrow.fill(qRgb(90, 90, 90));
  thumb = regionThumb(narrow, "Blue");
  EXPECT_EQ(thumb[0], 90);
  EXPECT_EQ(thumb[1], 0);

  OcrRegion r;
  EXPECT_EQ(regionSignature(r),
            "{\"c\":\"Brightest\",\"d\":0,\"h\":0.1,\"j\":-1,\"k\":\"Digits\",\"l\":\"Auto\","
            "\"p\":\"Auto\",\"s\":0.0,\"t\":0,\"w\":0.2,\"x\":0.4,\"y\":0.4}");
  OcrRegion named = r;
  named.name = "Clock";
  named.field = "Clock";
  named.minConfidence = 0.9;
  EXPECT_EQ(regionSignature(named), regionSignature(r));
}
