// The command palette and the serial tally against the plain work they
// stand on, in the same run:
//  - one keystroke's refilter of the palette over 10,000 input items and
//    1,500 function items (fuzzy match of every label, the ready calls of
//    the first word, pruning, grouping, caps) against a plain
//    case-insensitive substring filter over the same labels (target: at
//    most 20x);
//  - one full serial tally pass over 64 inputs on four ports against
//    building the same lines without the tally's bookkeeping or writing
//    (target: at most 2x). The ports are in-process sinks: what is
//    measured is the tally, not the serial driver.
// Run by hand: ./build/bench/control_palette_bench
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "app/store.h"
#include "bench_main.h"
#include "control/palette/palette_search.h"
#include "control/palette/palette_sources.h"
#include "control/tally/serial_tally.h"
#include "engine/catalog/function_catalog.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

class SinkLink : public brv::TallyLink {
 public:
  explicit SinkLink(std::size_t* bytes) : bytes_(bytes) {}
  bool open() override { return true; }
  bool isOpen() const override { return true; }
  QString errorText() const override { return {}; }
  void write(const QByteArray& b) override { *bytes_ += std::size_t(b.size()); }
  void flush() override {}
  bool waitForWritten(int) override { return true; }

 private:
  std::size_t* bytes_;
};

std::vector<brv::PaletteItem> paletteItems() {
  std::vector<brv::PaletteItem> items;
  const char* const actions[] = {"Preview", "Cut", "Fade", "Quick Play", "Overlay 1",
                                 "Overlay 2", "Overlay 3", "Overlay 4", "Audio On / Off", "Input Settings…"};
  for (int n = 1; n <= 1000; ++n)
    for (const char* action : actions) {
      brv::PaletteItem item;
      item.group = "Inputs";
      item.label = QStringLiteral("%1 Camera %1 › %2").arg(n).arg(QString::fromUtf8(action));
      items.push_back(item);
    }
  int functions = 0;
  for (const brv::FunctionDef& def : brv::functions()) {
    if (functions == 1500) break;
    brv::PaletteItem item;
    item.group = "Functions";
    item.label = QString::fromStdString(def.name);
    items.push_back(item);
    ++functions;
  }
  for (int i = 0; functions < 1500; ++i, ++functions) {
    brv::PaletteItem item;
    item.group = "Functions";
    item.label = QStringLiteral("SetLayer%1Zoom").arg(i);
    items.push_back(item);
  }
  return items;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  brv::Store& store = brv::Store::get();
  store.setSettingsSaveDelayMs(3600000);

  // ---- the palette ----
  const std::vector<brv::PaletteItem> items = paletteItems();
  const QStringList queries = {"c", "ca", "cam", "cam ", "cam 7", "cam 77", "cut", "cut 3", "fade 2 500", "zoom"};
  std::vector<double> fuzzy, substring;
  std::size_t shown = 0, kept = 0;
  for (int round = 0; round < 7; ++round)
    for (const QString& q : queries) {
      auto t0 = Clock::now();
      shown += brv::searchPalette(items, q).results.size();
      fuzzy.push_back(msSince(t0));
      const QString needle = q.trimmed();
      t0 = Clock::now();
      std::vector<const brv::PaletteItem*> hits;
      for (const brv::PaletteItem& item : items)
        if (item.label.contains(needle, Qt::CaseInsensitive)) hits.push_back(&item);
      kept += hits.size();
      substring.push_back(msSince(t0));
    }
  const double f = brv::bench::median(fuzzy), s = brv::bench::median(substring);
  std::printf("palette refilter, %zu items (10,000 input + 1,500 function): %8.3f ms per keystroke\n",
              items.size(), f);
  std::printf("plain case-insensitive substring filter, same items:         %8.3f ms\n", s);
  std::printf("  refilter / substring = %.1f (target <= 20)   [%zu rows shown, %zu substring hits]\n", f / s,
              shown, kept);

  // ---- the serial tally ----
  store.production = brv::ProductionState();
  store.settings.tally.arduino.clear();
  for (int t = 1; t <= 16; ++t) store.settings.tally.arduino.push_back({t, 2 * t, 2 * t + 1});
  std::set<std::string> program, preview;
  for (int n = 1; n <= 64; ++n) {
    brv::InputState in;
    in.key = "in" + std::to_string(n);
    in.number = n;
    in.comPort = "/dev/ttyBench" + std::to_string(n % 4);
    in.tallyNumber = 1 + (n - 1) / 4 % 16;
    store.production.inputs.push_back(in);
    if (n % 3 == 0) program.insert(in.key);
    if (n % 5 == 0) preview.insert(in.key);
  }
  int64_t now = 1000000;
  std::size_t written = 0;
  brv::SerialTally tally(
      store, [&] { return std::make_pair(&program, &preview); },
      [&written](const QString&) { return std::make_unique<SinkLink>(&written); }, [&now] { return now; });
  tally.update(false);
  now += brv::SerialTally::kSettleMs;
  tally.update(true);

  // The same lines built straight from the inputs: the rows looked up, the
  // pins of each port merged and written out in order.
  auto buildLines = [&] {
    std::map<std::string, std::map<int, int>> wanted;
    for (const brv::InputState& in : store.production.inputs) {
      const brv::ArduinoTally* row = nullptr;
      for (const brv::ArduinoTally& r : store.settings.tally.arduino)
        if (r.tally == *in.tallyNumber) row = &r;
      const bool air = program.count(in.key) != 0;
      const bool pre = !air && preview.count(in.key) != 0;
      auto& pins = wanted[*in.comPort];
      pins[row->preview] = std::max(pins[row->preview], pre ? 1 : 0);
      pins[row->active] = std::max(pins[row->active], air ? 1 : 0);
    }
    std::size_t bytes = 0;
    for (const auto& [port, pins] : wanted) {
      QByteArray batch;
      for (const auto& [pin, value] : pins)
        batch += QByteArrayLiteral("P") + QByteArray::number(pin) + '=' + QByteArray::number(value) + '\n';
      bytes += std::size_t(batch.size());
    }
    return bytes;
  };
  constexpr int kPasses = 2000;
  std::vector<double> passUs, buildUs;
  std::size_t built = 0;
  for (int round = 0; round < 15; ++round) {
    auto t0 = Clock::now();
    for (int i = 0; i < kPasses; ++i) tally.update(true);
    passUs.push_back(msSince(t0) * 1000 / kPasses);
    t0 = Clock::now();
    for (int i = 0; i < kPasses; ++i) built += buildLines();
    buildUs.push_back(msSince(t0) * 1000 / kPasses);
  }
  const double pass = brv::bench::median(passUs), build = brv::bench::median(buildUs);
  std::printf("serial tally full pass, 64 inputs on 4 ports: %8.2f us\n", pass);
  std::printf("the same lines built without writing:         %8.2f us\n", build);
  std::printf("  pass / build = %.2f (target <= 2)   [%zu bytes written, %zu built]\n", pass / build, written,
              built);
  return 0;
}
