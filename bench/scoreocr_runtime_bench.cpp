// Scoreboard OCR runtime, each figure against a peer of the same run:
// - a job of six text and printed-figure regions on a picture that has not
//   changed (every region reused from the cache) against the same job
//   forced to read every region (target: at least 20x cheaper);
// - delivering one job on the GUI thread (merge, judging, filter, data
//   source, scoreboard) against one "ScoreboardSetScore" call through the
//   function engine (target: at most 2x), for a board that stands still
//   and, for information, for one whose home score changes at every job.
//   ./build/bench/scoreocr_runtime_bench
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

#include "../tests/show/scoreocr/ocr_pictures.h"
#include "app/paths.h"
#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "show/prompter/prompter_module.h"
#include "show/prompter/ui/prompter_ui_module.h"
#include "show/scoreboard/score_params.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/scoreboard_module.h"
#include "show/scoreboard/ui/scoreboard_ui_module.h"
#include "show/scoreocr/ocr_module.h"
#include "show/scoreocr/readers.h"
#include "show/scoreocr/region_job.h"
#include "show/scoreocr/runtime.h"
#include "state/function_call.h"
#include "titles/datasources/data_source_services.h"

namespace {

using namespace brv;
using namespace brv::ocr;

// A drawn scoreboard and the places to read on it. Each region's position and size is a fraction
// of the picture, not a pixel count.
struct Board {
  QImage picture;
  std::vector<OcrRegion> regions;
};

// Draws six printed texts on a plain 1280x720 picture and records one region around each as it is
// placed, so picture and regions cannot drift apart.
Board makeBoard() {
  Board b;
  b.picture = QImage(1280, 720, QImage::Format_RGB32);
  b.picture.fill(QColor(235, 235, 230));
  QPainter p(&b.picture);
  int n = 0;
  const auto place = [&](const QImage& image, int x, int y, const char* kind) {
    p.drawImage(x, y, image);
    OcrRegion r;
    r.id = "r" + std::to_string(++n);
    r.kind = kind;
    // The region reaches 6 pixels past the text on every side: a text drawn at x 80 gives (80 - 6)
    // / 1280 = 0.0578, and the width grows by 12 to cover both margins.
    r.x = (x - 6) / 1280.0;
    r.y = (y - 6) / 720.0;
    r.w = (image.width() + 12) / 1280.0;
    r.h = (image.height() + 12) / 720.0;
    b.regions.push_back(r);
  };
  place(test::printedText("87", "DejaVu Sans", 70, true), 80, 60, "Number");
  place(test::printedText("65", "DejaVu Sans", 70, true), 680, 60, "Number");
  place(test::printedText("24", "DejaVu Sans", 70, true), 80, 300, "Number");
  place(test::printedText("07", "DejaVu Sans", 70, true), 680, 300, "Number");
  place(test::printedText("HOME", "DejaVu Sans", 60, true), 80, 540, "Text");
  place(test::printedText("AWAY", "DejaVu Sans", 60, true), 680, 540, "Text");
  return b;
}

// Times the same job twice per round, once served from the cache and once with `force` set. Both
// use the same tools and picture, so the flag is the only difference between them.
void BM_ReusedAgainstForcedJob(benchmark::State& state) {
  const Board board = makeBoard();
  RegionCache cache;
  JobTools tools;
  tools.cache = &cache;
  tools.clock = &steadyMs;
  Job job;
  job.readerId = "bench";
  job.picture = board.picture;
  job.regions = board.regions;
  job.refreshMs = 1e12;  // never old enough to refresh
  std::string texts;
  // Fills the cache before anything is timed; without this run the first reused sample would
  // include reading all six regions. Its raw texts are printed with the result, which shows what
  // was really recognised.
  const std::shared_ptr<JobResult> first = runJob(job, tools);
  for (const auto& [id, r] : first->readings) texts += r.raw + " ";
  double reused = 0, forced = 0;
  // Summed over all 15 reused jobs and printed: 0 means that no region was read again, anything
  // higher means that the reused figure includes real reading.
  int reads = 0;
  for (auto _ : state) {
    std::vector<double> a, b;
    // The two kinds alternate, so a slow spell of the machine falls on both, and the median of 15
    // single runs drops the outliers.
    for (int round = 0; round < 15; ++round) {
      a.push_back(bench::medianMs(1, [&](int) { reads += runJob(job, tools)->readCount; }));
      // Copied outside the timed call, so that the copy does not count as reading.
      Job forcedJob = job;
      forcedJob.force = true;
      b.push_back(bench::medianMs(1, [&](int) { benchmark::DoNotOptimize(runJob(forcedJob, tools)); }));
    }
    reused = bench::median(a);
    forced = bench::median(b);
  }
  std::printf(
      "Six text and figure regions (%s): unchanged picture %.3f ms (%d reads), forced %.2f ms, "
      "%.0fx cheaper (target >= 20x)\n",
      texts.c_str(), reused, reads, forced, forced / reused);
}
// One iteration is enough, as the body repeats its own rounds and keeps only their medians.
BENCHMARK(BM_ReusedAgainstForcedJob)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DeliverAgainstSetScore(benchmark::State& state) {
  Store& store = Store::get();
  // Replaces the score saver with one that does nothing, so score changes in the timed loops do
  // not pay for it.
  scoreboard::scoreSaver() = [] {};
  Engine& engine = Engine::get();
  ModuleContext context{store, engine, engine.sourceTypes()};
  // 3600000 ms is one hour, far longer than the run, and is set before the modules start.
  moduleSettings().tickMs = 3600000;
  ModuleHost modules;
  modules.start({{"scoreboard", &scoreboard::init, &scoreboard::shutdown},
                 {"scoreboard_ui", &scoreboard::initUi, &scoreboard::shutdownUi},
                 {"prompter", &prompter::init, &prompter::shutdown},
                 {"prompter_ui", &prompter::initUi, &prompter::shutdownUi},
                 {"scoreocr", &ocr::init, &ocr::shutdown}},
                context);
  InputState in;
  in.key = "sb";
  in.title = "Scoreboard";
  in.type = "Scoreboard";
  in.source.params = json(scoreboard::defaultScoreParams("Basketball"));
  store.production.inputs.push_back(in);
  store.renumber();

  const char* fields[] = {"Home Score", "Away Score", "Home Fouls", "Away Fouls", "Period", "Title"};
  OcrReader reader;
  reader.id = "bench";
  reader.input = "none";
  reader.running = true;
  reader.stableReads = 1;
  for (int i = 0; i < 6; ++i) {
    OcrRegion r;
    // These ids, "r0" to "r5", must match the keys that `jobWith` fills in, as they tie a reading
    // to its field.
    r.id = "r" + std::to_string(i);
    r.name = fields[i];
    r.kind = i == 5 ? "Text" : "Number";
    r.field = fields[i];
    reader.regions.push_back(r);
  }
  writeReaders({reader}, false);
  Runtime& runtime = Runtime::get();
  // Builds a finished job without reading a picture; only the home score varies. It runs inside
  // `deliver`, so its small cost is part of the delivery figures.
  const auto jobWith = [&](int home) {
    auto result = std::make_shared<JobResult>();
    const std::string texts[] = {std::to_string(home), "65", "3", "4", "2", "FINAL"};
    for (int i = 0; i < 6; ++i) {
      RegionReading& r = result->readings["r" + std::to_string(i)];
      r.raw = texts[i];
      r.confidence = 0.9;
      r.readAt = 1;
    }
    result->readCount = 6;
    return result;
  };
  const auto deliver = [&](int home) {
    // Marked by hand, because no job was started for the result handed over here.
    runtime.slotFor("bench").busy = true;
    runtime.deliver("bench", jobWith(home), true);
  };
  deliver(87);
  int score = 0;
  const auto setScore = [&](int) {
    // The score goes up with each call and wraps after 99, so no call repeats the score before it.
    // Building the call is timed along with executing it.
    FunctionCall call = makeCall("ScoreboardSetScore", "sb", std::to_string(++score % 100) + ",65");
    engine.functions().execute(call);
  };
  // What a changing delivery does besides the scoreboard call: the readers
  // read from the preset blob and the data source fed.
  int fed = 0;
  // The first cell is new on each call, so the table fed is never the same as the last one.
  const auto feed = [&](int) {
    DataTable table;
    table.name = "Values";
    table.columns = {"a", "b", "c", "d", "e", "f"};
    table.rows = {{std::to_string(++fed), "65", "3", "4", "2", "FINAL"}};
    feedDataSource("ocr-other", "ScoreboardOCR", "Other", {table});
  };
  double steady = 0, changing = 0, call = 0, parse = 0, feeding = 0;
  for (auto _ : state) {
    std::vector<double> s, c, f, r, d;
    for (int round = 0; round < 41; ++round) {
      // The changing deliveries of the round before leave another home score, so the first of
      // these 21 may still alter the board; the median leaves that one out.
      s.push_back(bench::medianMs(21, [&](int) { deliver(87); }));
      // Counts through 10 to 89, so the score always has two digits and differs from the delivery
      // before: round 3 starts at 10 + 63 = 73 and goes back to 10 after 89.
      c.push_back(bench::medianMs(21, [&](int i) { deliver(10 + (round * 21 + i) % 80); }));
      f.push_back(bench::medianMs(21, setScore));
      r.push_back(bench::medianMs(21, [&](int) { benchmark::DoNotOptimize(readers()); }));
      d.push_back(bench::medianMs(21, feed));
    }
    steady = bench::median(s);
    changing = bench::median(c);
    call = bench::median(f);
    parse = bench::median(r);
    feeding = bench::median(d);
  }
  // The medians are in milliseconds, so the factor 1000 prints microseconds; the ratios need no
  // conversion.
  std::printf(
      "Delivering a six-region job: %.1f us on a standing board, %.1f us when the home score "
      "changes; ScoreboardSetScore %.1f us; %.2fx and %.2fx (target <= 2x standing)\n"
      "  of a delivery: reading the readers %.1f us, feeding the data source %.1f us\n",
      steady * 1000, changing * 1000, call * 1000, steady / call, changing / call, parse * 1000,
      feeding * 1000);
  modules.stop();
}
BENCHMARK(BM_DeliverAgainstSetScore)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Has to happen before the application object is created, since Qt picks its platform then. A
  // platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return brv::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
