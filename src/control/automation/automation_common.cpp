/*
 * Holds the state the automation features share, which is the attached engines, the nesting depth
 * of running functions and the clock, along with helpers that read the store. Features call
 * attach() first; until then levels read as 0 and runFunction() fails with a message. Input
 * lookups go through the store by key, while InputKeySet keeps a sorted copy that it renews when
 * productionEdits() or the list itself shows a change.
 */
#include "control/automation/automation_common.h"

#include <QElapsedTimer>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/mix/audio_types.h"

namespace brv::automation {

namespace {

Engine* gEngine = nullptr;
AudioEngine* gAudio = nullptr;
// A count instead of a flag, so that a function started from within another doesn't clear the mark
// when the inner one ends.
int gDepth = 0;

std::function<double()>& testClock() {
  static std::function<double()> clock;
  return clock;
}

}  // namespace

// The negated comparison also catches NaN, for which every comparison is false. An amplitude of
// 1.0 gives 0 dB and 0.5 gives about -6 dB.
double toDb(double linear) {
  if (!(linear > 1e-6)) return -120.0;
  return std::max(-120.0, 20.0 * std::log10(linear));
}

double fromDb(double db) {
  if (!(db > -120.0)) return 0.0;
  return std::pow(10.0, db / 20.0);
}

QString fmtDb(double db, int decimals) {
  if (db <= -119.5) return QStringLiteral("-inf dB");
  return QStringLiteral("%1 dB").arg(db, 0, 'f', decimals);
}

void attach(Engine* engine, AudioEngine* audio) {
  gEngine = engine;
  gAudio = audio;
}

Engine* engine() { return gEngine; }
AudioEngine* audioEngine() { return gAudio; }

double preLevel(const std::string& key) {
  if (key.empty() || !std::as_const(Store::get()).input(key)) return 0.0;
  return meterLevel(key);
}

double meterLevel(const std::string& key) {
  if (key.empty() || !gAudio) return 0.0;
  const auto meters = gAudio->meters(key);
  if (!meters) return 0.0;
  // The channels are two separate atomics, each read on its own, so the pair need not stem from
  // the same instant.
  return std::max(meters->preL.load(std::memory_order_relaxed),
                  meters->preR.load(std::memory_order_relaxed));
}

std::uint64_t productionEdits() {
  static std::uint64_t edits = 0;
  // The static initialiser connects to the store once, on the first call. Edits before that call
  // are not counted, so the number is useful only for comparing with an earlier one.
  static const bool watching = [] {
    QObject::connect(&Store::get(), &Store::changed, [](const StoreChange& change) {
      if (!change.runTimeOnly()) ++edits;
    });
    return true;
  }();
  (void)watching;
  return edits;
}

void InputKeySet::refresh() {
  const std::vector<InputState>& inputs = Store::get().production.inputs.list();
  const std::uint64_t edits = productionEdits();
  // The pointer is only compared, never followed. Checking address, length and the outer keys
  // catches a list that changed before the store announced it; a key in the middle relies on the
  // edit count. edits_ starts at the largest value, so the first call takes the keys.
  if (edits == edits_ && inputs.data() == list_ && inputs.size() == size_ &&
      (inputs.empty() || (inputs.front().key == first_ && inputs.back().key == last_)))
    return;
  edits_ = edits;
  list_ = inputs.data();
  size_ = inputs.size();
  first_ = inputs.empty() ? std::string() : inputs.front().key;
  last_ = inputs.empty() ? std::string() : inputs.back().key;
  keys_.clear();
  for (const InputState& input : inputs) keys_.push_back(input.key);
  std::sort(keys_.begin(), keys_.end());
}

bool InputKeySet::has(const std::string& key) const {
  // binary_search needs the order that refresh() leaves behind; before the first refresh() no key
  // is found.
  return !key.empty() && std::binary_search(keys_.begin(), keys_.end(), key);
}

QString inputLabel(const std::string& key) {
  if (key.empty()) return QStringLiteral("(none)");
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input) return QStringLiteral("(missing)");
  return QStringLiteral("%1 %2").arg(input->number).arg(QString::fromStdString(input->title));
}

bool inputExists(const std::string& key) {
  return !key.empty() && std::as_const(Store::get()).input(key);
}

std::string inputsSignature() {
  std::string out;
  for (const InputState& input : std::as_const(Store::get().production.inputs)) {
    out += input.key;
    out += '#';
    out += std::to_string(input.number);
    out += input.title;
    out += '\x1f';
  }
  return out;
}

std::string portableRef(const std::string& reference) {
  if (reference.empty()) return reference;
  const InputState* found = std::as_const(Store::get()).resolve(reference);
  if (!found) return reference;
  const QString title = QString::fromStdString(found->title);
  int same = 0;
  // The input itself is counted too, so 1 means the title is unique. Inputs titled "Cam" and "cam"
  // give 2, and the key is returned.
  for (const InputState& input : std::as_const(Store::get().production.inputs))
    if (QString::fromStdString(input.title).compare(title, Qt::CaseInsensitive) == 0) ++same;
  if (same == 1 && !title.isEmpty()) return found->title;
  return found->key;
}

bool runFunction(const FunctionCall& call, std::string* error, CallOrigin origin, bool* refused) {
  if (refused) *refused = false;
  if (!gEngine) {
    if (error) *error = "The engine is not running";
    return false;
  }
  // The destructor lowers the depth on every way out, an exception included, so internalExec()
  // can't stay true.
  struct Depth {
    Depth() { ++gDepth; }
    ~Depth() { --gDepth; }
  } depth;
  return gEngine->functions().tryExecute(call, error, origin, refused);
}

bool internalExec() { return gDepth > 0; }

QStringList allFunctionNames() {
  QStringList names;
  std::set<std::string> seen;
  for (const FunctionDef& def : functions())
    if (seen.insert(def.name).second) names << QString::fromStdString(def.name);
  // Names that differ only in case compare as equal here, and the stable sort keeps them in
  // catalog order.
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return names;
}

void answerSwitch(Engine& engine, bool switched, const std::string& subject, bool on) {
  if (!switched)
    engine.functions().setNothingMatched("Nothing changed: " + subject + " is already " +
                                         (on ? "on" : "off"));
}

double nowMs() {
  if (testClock()) return testClock()();
  // The timer starts with the first call that finds no test clock, so that call returns a value
  // near 0.
  static QElapsedTimer timer;
  if (!timer.isValid()) timer.start();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void setClockForTests(std::function<double()> clock) { testClock() = std::move(clock); }

QString clockTime() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

}  // namespace brv::automation
