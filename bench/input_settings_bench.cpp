// What the Input Settings window's refresh costs the GUI thread.
//
// Prints, with every tab of one window built: the refresh steps run for a
// change of another input (target 0), and a refresh after a change of the
// window's own input against setting the same kind of widgets directly
// with their signals blocked, in the same run (target at most 3 times);
// the latter also for the General page of a Video Call input, the largest
// source section.
// Run by hand (the window's monitors need OpenGL):
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./build/bench/input_settings_bench
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/engine.h"
#include "app/store.h"
#include "state/input_state.h"
#include "bench_main.h"
#include "ui/inputsettings/input_settings_window.h"

using namespace brv;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

struct Ratio {
  double refresh = 0, direct = 0;
  double ratio() const { return direct > 0 ? refresh / direct : 0.0; }
};

// Medians of a refresh after a change of the window's own input and of
// setting the window's widgets directly with their signals blocked.
Ratio ownChange(Store& store, InputSettingsWindow* w, const std::string& key) {
  const int rounds = 300;
  std::vector<double> refresh, direct;
  const auto widgets = w->findChildren<QWidget*>();
  for (int i = 0; i < rounds; ++i) {
    store.updateInput(key, [i](InputState& s) { s.title = "Own " + std::to_string(i); }, true);
    auto start = Clock::now();
    settle();
    refresh.push_back(msSince(start));
    start = Clock::now();
    for (QWidget* widget : widgets) {
      const QSignalBlocker block(widget);
      if (auto* e = qobject_cast<QLineEdit*>(widget))
        e->setText(QString("Own %1").arg(i));
      else if (auto* c = qobject_cast<QComboBox*>(widget))
        c->setCurrentIndex(c->count() > 0 ? i % c->count() : -1);
      else if (auto* b = qobject_cast<QCheckBox*>(widget))
        b->setChecked(i % 2);
      else if (auto* s = qobject_cast<QSpinBox*>(widget))
        s->setValue(i % 10);
    }
    QCoreApplication::processEvents();
    direct.push_back(msSince(start));
  }
  return {bench::median(refresh), bench::median(direct)};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Store& store = Store::get();
  for (int i = 0; i < 20; ++i) {
    InputState in;
    in.key = "k" + std::to_string(i);
    in.title = "Input " + std::to_string(i);
    in.type = i == 0 ? "Video" : "Colour";
    InputTrigger trigger;
    trigger.trigger = "OnCompletion";
    trigger.function = "Cut";
    in.triggers.assign(8, trigger);
    store.production.inputs.push_back(in);
  }
  store.renumber();
  openInputSettings(Engine::get(), "k0", "General");
  InputSettingsWindow* w = inputSettingsWindow("k0");
  for (QPushButton* tab : w->tabButtons()) w->select(tab->text().trimmed());
  settle();

  const auto before = w->stepsRun();
  for (int i = 0; i < 200; ++i) {
    store.updateInput("k5", [i](InputState& s) { s.title = "Other " + std::to_string(i); }, true);
    settle();
  }
  const auto otherSteps = w->stepsRun() - before;

  const Ratio general = ownChange(store, w, "k0");
  std::printf("steps run for 200 changes of another input: %llu (target 0)\n",
              static_cast<unsigned long long>(otherSteps));
  std::printf("refresh after an own change: %.3f ms; the widgets set directly: %.3f ms; "
              "ratio %.2f (target <= 3)\n",
              general.refresh, general.direct, general.ratio());
  delete w;
  settle();

  store.updateInput("k1", [](InputState& s) {
    s.type = "VideoCall";
    s.source.call = CallSource{};
  }, false);
  settle();
  openInputSettings(Engine::get(), "k1", "General");
  InputSettingsWindow* call = inputSettingsWindow("k1");
  settle();
  const Ratio calls = ownChange(store, call, "k1");
  std::printf("Video Call page, refresh after an own change: %.3f ms; directly: %.3f ms; "
              "ratio %.2f (target <= 3)\n",
              calls.refresh, calls.direct, calls.ratio());
  delete call;
  return 0;
}
