// The clock title inputs and their feeder.
#include "show/clocks/clock_titles.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/store.h"
#include "engine/engine.h"
#include "show/clocks/prod_clock.h"
#include "show/schedule/scheduler.h"
#include "ui/kit/toast.h"

namespace brv::show {

namespace {

// Holds the single feeder. It is empty before initProductionClocks and after
// shutdownProductionClocks, and inputFeeder returns null then.
std::unique_ptr<InputFeeder>& feeder() {
  static std::unique_ptr<InputFeeder> f;
  return f;
}

// The clock number an input is bound to, or 0.
int boundClock(const InputState& in) {
  // An input without a title field counts as unbound, which lets tick use fields[0] without a
  // check. The number must be exactly 1 or 2; 1.5 or 3 gives 0.
  if (!in.source.params || !in.source.params->is_object()) return 0;
  if (!in.gt || in.gt->fields.empty()) return 0;
  const auto it = in.source.params->find("productionClock");
  if (it == in.source.params->end() || !it->is_number()) return 0;
  const double n = it->get<double>();
  return n == 1 ? 1 : n == 2 ? 2 : 0;
}

}  // namespace

InputFeeder::InputFeeder(Engine& engine) : engine_(engine) {
  timer_.setInterval(250);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_.start();
}

void InputFeeder::tick() {
  Store& store = Store::get();
  const auto clocks = loadClocks();
  // The time is taken from the engine once, so both clocks and all bound inputs show the same
  // instant in a pass.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(engine_.wallMs());
  std::vector<std::pair<std::string, std::string>> changes;
  for (const InputState& in : std::as_const(store.production.inputs)) {
    const int n = boundClock(in);
    if (n == 0) continue;
    // This is a copy, so the change of precision below does not reach the settings.
    ProdClock clock = clocks[n - 1];
    if (clock.precision == "Fractions") clock.precision = "Seconds";  // titles never show tenths
    const std::string text = readClock(clock, now).text.toStdString();
    if (text != in.gt->fields[0].value) changes.emplace_back(in.key, text);
  }
  // Without this check the store would be updated four times a second even when no digit changed.
  if (changes.empty()) return;
  ++updates_;
  store.update(
      [&](ProductionState& p) {
        // The inputs are found again by key and their title is checked again, because the update
        // works on the state it is handed, not on the one read above.
        for (const auto& [key, text] : changes)
          for (InputState& in : p.inputs)
            if (in.key == key && in.gt && !in.gt->fields.empty()) in.gt->fields[0].value = text;
      },
      false);
}

void initProductionClocks(Engine& engine) {
  // A second call keeps the running feeder and the engine it was made with.
  if (!feeder()) feeder() = std::make_unique<InputFeeder>(engine);
}

void shutdownProductionClocks() { feeder().reset(); }

InputFeeder* inputFeeder() { return feeder().get(); }

void createClockInput(int index) {
  Engine* engine = Scheduler::get().engine();
  if (!engine || index < 0 || index > 1) return;
  InputSource source;
  source.path = "timer-timer-centre";
  source.params = nlohmann::json{{"productionClock", index + 1}};
  const InputState* added =
      engine->inputList().add("Title", source, "Production Clock " + std::to_string(index + 1));
  if (!added) return;
  // The steps after the store update look the input up by this key instead of keeping the pointer
  // across the change.
  const std::string key = added->key;
  // An input without title fields would never be fed, as boundClock returns 0 for it, so it gets a
  // plain text title.
  if (!added->gt || added->gt->fields.empty()) {
    const TitleState plain = engine->inputList().newTitleState("text-text-middle-centre");
    Store::get().update(
        [&](ProductionState& p) {
          for (InputState& in : p.inputs)
            if (in.key == key) in.gt = plain;
        },
        true);
  }
  if (const InputState* in = std::as_const(Store::get()).input(key))
    showToast(QStringLiteral("Added Input %1 %2").arg(in->number).arg(QString::fromStdString(in->title)), 2500);
  // Feeds at once, so the new title does not wait up to 250 ms for the timer.
  if (InputFeeder* f = inputFeeder()) f->tick();
}

}  // namespace brv::show
