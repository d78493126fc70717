// The Settings window's refresh after a keystroke, with every page built:
// `refreshAll` (every control set from the working copy) against setting
// the same widgets directly with their signals blocked, in the same run.
// Target: at most 3x. Runs on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen ./build/bench/settings_window_bench
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/paths.h"
#include "app/store.h"
#include "bench_main.h"
#include "state/normalise.h"
#include "ui/settings/settings_window.h"

namespace {

using namespace brv;
using Clock = std::chrono::steady_clock;

double microseconds(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// What a hand-written page would do on each change: set every control
// once, signals blocked.
void setDirectly(QWidget& window, int round) {
  for (QComboBox* box : window.findChildren<QComboBox*>()) {
    const QSignalBlocker blocker(box);
    if (box->count() > 0) box->setCurrentIndex(round % box->count());
  }
  for (QSpinBox* box : window.findChildren<QSpinBox*>()) {
    const QSignalBlocker blocker(box);
    box->setValue(box->minimum() + round % 2);
  }
  for (QDoubleSpinBox* box : window.findChildren<QDoubleSpinBox*>()) {
    const QSignalBlocker blocker(box);
    box->setValue(box->minimum() + round % 2);
  }
  for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
    if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) continue;
    if (qobject_cast<QComboBox*>(edit->parentWidget())) continue;
    const QSignalBlocker blocker(edit);
    edit->setText(round % 2 ? "a" : "b");
  }
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isCheckable()) continue;
    const QSignalBlocker blocker(button);
    button->setChecked(round % 2);
  }
}

void BM_RefreshPerKeystroke(benchmark::State& state) {
  Paths::setDataDirOverride(QDir::tempPath() + "/brv-settings-bench");
  AppSettings settings;
  normalise(settings, Paths::documents().toStdString());
  Store::get().settings = settings;
  openSettingsWindow("display");
  SettingsWindow& window = *settingsWindow();
  for (QPushButton* tab : window.tabButtons()) window.select(tab->text());
  QCoreApplication::processEvents();

  std::vector<double> refresh, direct;
  int round = 0;
  for (auto _ : state) {
    // A keystroke in a line field: the field changes, then every control.
    window.working.web.username = round % 2 ? "admin" : "admin1";
    auto t0 = Clock::now();
    window.refreshAll();
    refresh.push_back(microseconds(t0));
    t0 = Clock::now();
    setDirectly(window, round);
    direct.push_back(microseconds(t0));
    ++round;
  }
  const double r = bench::median(refresh);
  const double d = bench::median(direct);
  state.counters["refreshAll_us"] = r;
  state.counters["direct_us"] = d;
  state.counters["ratio"] = r / d;
  state.counters["refreshers"] = static_cast<double>(window.refreshers.size());
  std::printf("refreshAll %.1f us, direct %.1f us, ratio %.2f (target <= 3), %zu refreshers\n", r,
              d, r / d, window.refreshers.size());
  delete &window;
}
BENCHMARK(BM_RefreshPerKeystroke)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks<QApplication>(argc, argv); }
