// What the Title Editor costs the GUI thread.
//
// Prints, for one classic-Blue title input with 40 text fields and its
// editor open:
// - one live keystroke: the text box's edit, the store update, the
//   editor's refresh and a 1080p drawing of the title, against drawing the
//   title alone with a new text each round in the same run (target at most
//   1.5 times); also with the window's repaint, which Qt does once per
//   keystroke whatever the editor does;
// - the editor's reaction to a change of another input against its
//   refresh after a change of its own input, both timed inside the store's
//   change notice (target at most 0.05 times).
// Run by hand: QT_QPA_PLATFORM=offscreen ./build/bench/title_editor_bench
#include <QApplication>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/store.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/input_state.h"
#include "titles/editor/ui/title_editor.h"
#include "titles/title_state_ops.h"
#include "titles/titles_module.h"
#include "ui/kit/window.h"
#include "ui/monitors/monitor_view.h"

using namespace brv;

namespace {

using Clock = std::chrono::steady_clock;

// Delivers the store's pending change notice without painting anything.
void deliverChange() { QCoreApplication::sendPostedEvents(&Store::get(), QEvent::MetaCall); }

void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  setMonitorViewsRasterForTesting(true);
  Engine& engine = Engine::get();
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"titles", &titles::init, &titles::shutdown}}, context);
  Store& store = Store::get();
  InputState title;
  title.key = "t";
  title.title = "Lower third";
  title.type = "Title";
  title.gt = titleStateForTemplate("classic-Blue");
  while (title.gt->fields.size() < 40) {
    TitleField extra;
    extra.name = "Extra" + std::to_string(title.gt->fields.size()) + ".Text";
    extra.value = "Extra text";
    title.gt->fields.push_back(extra);
  }
  InputState other;
  other.key = "c";
  other.title = "Red";
  other.type = "Colour";
  store.production.inputs = {title, other};
  store.renumber();

  // The editor's own reaction is timed between a notice slot connected
  // before it and one connected after it.
  Clock::time_point noticeStart;
  std::vector<double> reactions;
  QObject::connect(&store, &Store::changed, &app, [&] { noticeStart = Clock::now(); });
  Window* editor = showTitleEditor(Engine::get(), "t");
  QObject::connect(&store, &Store::changed, &app, [&] {
    reactions.push_back(std::chrono::duration<double, std::milli>(Clock::now() - noticeStart).count());
  });
  auto* text = editor->findChild<QPlainTextEdit*>("teText");
  settle();

  const int rounds = 300;
  const auto type = [&](int i) {
    text->moveCursor(QTextCursor::End);
    text->insertPlainText(i % 2 ? "x" : "y");
  };
  const auto draw = [&] {
    const QImage image = renderTitleImage(*store.input("t")->gt, 1920, 1080, 0, 1, -1);
    benchmark::DoNotOptimize(image.constBits());
  };
  // The baseline draws the title with a new text each round, as after a
  // keystroke (an unchanged text would be drawn from the layout cache).
  TitleState alone = *store.input("t")->gt;
  const double drawOnly = bench::medianMs(rounds, [&](int i) {
    alone.fields[0].value += i % 2 ? "x" : "y";
    const QImage image = renderTitleImage(alone, 1920, 1080, 0, 1, -1);
    benchmark::DoNotOptimize(image.constBits());
  });
  const double keystroke = bench::medianMs(rounds, [&](int i) {
    type(i);
    deliverChange();
    draw();
  });
  settle();
  const double painted = bench::medianMs(rounds, [&](int i) {
    type(i);
    settle();
    draw();
  });
  std::printf("one live keystroke: %.3f ms; drawing the title alone: %.3f ms; ratio %.2f "
              "(target <= 1.5); with the window's repaint %.3f ms\n",
              keystroke, drawOnly, keystroke / drawOnly, painted);

  const auto reaction = [&](const std::string& key) {
    reactions.clear();
    for (int i = 0; i < rounds; ++i) {
      store.updateInput(key, [i](InputState& s) { s.title = "Title " + std::to_string(i); }, true);
      deliverChange();
    }
    return bench::median(reactions);
  };
  const double own = reaction("t");
  const double unrelated = reaction("c");
  std::printf("editor's refresh after an own change (40 fields): %.4f ms; after another "
              "input's change: %.4f ms; ratio %.3f (target <= 0.05)\n",
              own, unrelated, unrelated / own);
  delete editor;
  modules.stop();
  return 0;
}
