// Fixture of the reader tests: a fresh production, the process's engine on
// a manual clock, the scoreboard, prompter and scoreocr modules and their ui modules
// started as the application starts them (the tick left to the test), still
// inputs whose frames the test publishes, and a recogniser that answers
// from a table.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "app/paths.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_clock.h"
#include "engine/module.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "show/prompter/prompter_module.h"
#include "show/prompter/ui/prompter_ui_module.h"
#include "show/scoreboard/score_clock.h"
#include "show/scoreboard/score_params.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/scoreboard_module.h"
#include "show/scoreboard/ui/scoreboard_ui_module.h"
#include "show/scoreocr/ocr_module.h"
#include "show/scoreocr/readers.h"
#include "show/scoreocr/runtime.h"
#include "show/scoreocr/ui/ocr_ui_module.h"
#include "state/function_call.h"
#include "test_support.h"

namespace brv::ocr::test {

// Sets up the modules around process-wide objects and resets those objects for each test. A test
// adds inputs and readers, publishes pictures on the inputs, then either calls functions with
// run() or moves the clock and ticks the runtime itself. A tick may start a job that works in the
// background, so tickAndDeliver() waits until the reader's slot is free again. With a recogniser
// table set, jobs take their answers from it by region id and the picture's content does not
// matter. This source class adds nothing to Source, so its frames come from show().
class OcrStillSource : public Source {
 public:
  explicit OcrStillSource(const InputState& in) : Source(in) {}
};

// A frame holding the picture's pixels (B, G, R, padding).
inline std::shared_ptr<VideoFrame> frameOf(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  auto pixels = std::make_shared<QImage>(rgb);
  auto frame = std::make_shared<VideoFrame>();
  // Format_RGB32 stores each pixel as B, G, R and a filler byte on little-endian machines, which
  // matches this layout; the opaque flag covers the filler.
  frame->format = PixFmt::Bgra;
  frame->opaque = true;
  frame->width = rgb.width();
  frame->height = rgb.height();
  // constBits() is used because bits() could detach the image and copy its pixels. The pointer
  // stays valid because the frame owns the QImage through owner.
  frame->data[0] = const_cast<std::uint8_t*>(pixels->constBits());
  frame->stride[0] = static_cast<std::int32_t>(rgb.bytesPerLine());
  frame->owner = pixels;
  return frame;
}

// Store, Engine and Runtime live as long as the process, while a fixture object lives for one
// test. Whatever a test leaves in them has to be cleared in SetUp or TearDown.
class OcrModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first so that whatever is started below finds its data folder inside the temporary
    // one.
    Paths::setDataDirOverride(dir.filePath("data"));
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    scoreboard::forgetScoreRts();
    scoreboard::scoreSaver() = [] {};
    Engine& e = Engine::get();
    auto owned = std::make_unique<ManualClock>(100000, 1780315200000);
    // The engine takes ownership of the clock on the next line. The plain pointer is kept so that
    // advance() can still move it.
    clock = owned.get();
    e.setClock(std::move(owned));
    e.sourceTypes().add({"OcrStill", std::nullopt, [](const InputState& in) {
                           return std::make_unique<OcrStillSource>(in);
                         }});
    // One hour, so the module's own timer does not fire during a test. Both settings are made
    // before the modules start, and the fixed thread count keeps results independent of the
    // machine.
    moduleSettings().tickMs = 3600000;  // the test ticks
    moduleSettings().hardwareThreads = 8;
    context = std::make_unique<ModuleContext>(ModuleContext{Store::get(), e, e.sourceTypes()});
    // Each ui module comes after the module it belongs to.
    modules.start({{"scoreboard", &scoreboard::init, &scoreboard::shutdown},
                   {"scoreboard_ui", &scoreboard::initUi, &scoreboard::shutdownUi},
                   {"prompter", &prompter::init, &prompter::shutdown},
                   {"prompter_ui", &prompter::initUi, &prompter::shutdownUi},
                   {"scoreocr", &ocr::init, &ocr::shutdown},
                   {"scoreocr_ui", &ocr::initUi, &ocr::shutdownUi}},
                  *context);
  }
  void TearDown() override {
    // The modules stop while the production still exists. Events they leave queued are run last,
    // so they do not reach the next test.
    modules.stop();
    // An empty table takes the test's function out of the runtime, which outlives this object.
    setRecogniserTable({});
    Store::get().production = ProductionState();
    brv::test::processPending();
  }

  Runtime& runtime() { return Runtime::get(); }
  Engine& engine() { return Engine::get(); }

  // A still input showing `picture` (null: no frame yet).
  std::string addStill(const std::string& key, const QImage& picture = QImage()) {
    Store& store = Store::get();
    InputState in;
    in.key = key;
    in.title = key;
    in.type = "OcrStill";
    store.production.inputs.push_back(in);
    store.renumber();
    // The source has to exist before show(), which looks it up by key and publishes on it.
    engine().sources().createSource(store.production.inputs.back());
    if (!picture.isNull()) show(key, picture);
    return key;
  }
  void show(const std::string& key, const QImage& picture) {
    engine().sources().source(key)->publish(frameOf(picture));
  }
  std::string addBoard(const std::string& key, const std::string& sport = "Basketball") {
    Store& store = Store::get();
    InputState in;
    in.key = key;
    in.title = key;
    in.type = "Scoreboard";
    in.source.params = json(scoreboard::defaultScoreParams(sport));
    store.production.inputs.push_back(in);
    // Unlike addStill(), this creates no source: the board exists in the production only.
    store.renumber();
    return key;
  }
  OcrReader addReaderFor(const std::string& input, std::vector<OcrRegion> regions) {
    OcrReader r = newReader();
    r.input = input;
    r.regions = std::move(regions);
    addReader(r);
    return r;
  }
  static OcrRegion region(const std::string& id, const std::string& kind, double x, double y,
                          double w, double h, const std::string& field = "None") {
    OcrRegion r;
    r.id = id;
    r.name = id;
    r.kind = kind;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.field = field;
    return r;
  }

  // Regions read as the table says (by region id); counts every read.
  void setRecogniserTable(std::map<std::string, std::string> answers) {
    table_ = std::make_shared<std::map<std::string, std::string>>(std::move(answers));
    // No function is installed in this case, so later calls of answer() change a table that
    // nothing reads. Start with at least one entry to change answers during a test.
    if (table_->empty()) {
      runtime().setRegionReader({});
      return;
    }
    auto table = table_;
    auto reads = reads_;
    // The function holds shared pointers and not the fixture, so a job that is still running when
    // the test ends uses valid memory. The counter is atomic because reads can happen on another
    // thread.
    runtime().setRegionReader([table, reads](const QImage&, const OcrRegion& region) {
      ++*reads;
      RegionReading r;
      const auto it = table->find(region.id);
      // A region missing from the table reads as empty and therefore blank, still with confidence
      // 0.9.
      r.raw = it == table->end() ? std::string() : it->second;
      r.blank = r.raw.empty();
      r.confidence = 0.9;
      return r;
    });
  }
  // Changes what a region reads from now on (before the next job is posted).
  void answer(const std::string& regionId, const std::string& text) { (*table_)[regionId] = text; }
  int reads() const { return *reads_; }

  // Runs one tick and waits for the job it started, if any.
  bool tickAndDeliver(const std::string& readerId) {
    runtime().tick();
    // A reader without a slot, or a tick that started no job, ends the wait at once. A job that
    // takes longer than 20 seconds makes the result false.
    ReaderSlot* s = runtime().slot(readerId);
    return brv::test::waitFor([&] { return !s || !s->busy; }, 20000);
  }
  void advance(double ms) { clock->advance(ms); }
  std::string run(const std::string& name, const std::string& value = {},
                  const std::string& input = {}) {
    // makeCall() takes the input before the value, the reverse of this method's own order.
    FunctionCall call = makeCall(name, input, value);
    std::string error;
    engine().functions().tryExecute(call, &error);
    return error;
  }

  // Members are destroyed in reverse order, so the folder outlasts the modules and the context
  // declared below it. For the same reason the context outlasts the modules started with it.
  QTemporaryDir dir;
  ManualClock* clock = nullptr;
  std::unique_ptr<ModuleContext> context;
  ModuleHost modules;
  std::shared_ptr<std::map<std::string, std::string>> table_ =
      std::make_shared<std::map<std::string, std::string>>();
  // Setting a new table does not reset the count; it runs on for the whole test, so compare
  // differences after a change.
  std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
};

// A picture of the given size in one grey level.
inline QImage flat(int w, int h, int level) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(qRgb(level, level, level));
  return image;
}

}  // namespace brv::ocr::test
