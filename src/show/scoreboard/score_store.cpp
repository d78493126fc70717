/*
 * Reads and writes the scoreboard record kept inside an input's params. Edits go through one store
 * update that reads the record, changes it and merges it back, and then ask for a save, which is
 * throttled by a timer and a last-save time shared by the whole process. The remaining functions
 * find the input a call is meant for and turn typed texts into numbers, throwing an ApiError with
 * a readable message where no sensible answer exists.
 */
#include "show/scoreboard/score_store.h"

#include <QCoreApplication>
#include <QTimer>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/presets.h"
#include "app/store.h"
#include "engine/params.h"
#include "show/scoreboard/score_time.h"
#include "state/api_error.h"

namespace brv::scoreboard {

ScoreParams scoreParams(const InputState& input) {
  return input.source.params ? readScoreParams(*input.source.params) : ScoreParams{};
}

// An unknown key gives a default record rather than an error, so a caller that must tell the two
// apart has to look the input up itself.
ScoreParams scoreParams(const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  return in ? scoreParams(*in) : ScoreParams{};
}

// The record is read inside the update, so the edit works on what the store holds then. An input
// that is gone is left out silently, and an empty edit just writes the record back with its
// defaults filled in.
void editScore(const std::string& key, const std::function<void(ScoreParams&)>& edit,
               bool markUnsaved) {
  Store::get().update(
      [&](ProductionState&) {
        InputState* in = Store::get().input(key);
        if (!in) return;
        ScoreParams p = scoreParams(*in);
        if (edit) edit(p);
        // Starting from the stored object and overwriting only the record's own keys is what keeps
        // foreign keys. Params that are not an object are replaced by a new one.
        json merged = in->source.params && in->source.params->is_object() ? *in->source.params
                                                                           : json::object();
        json written = p;
        for (auto it = written.begin(); it != written.end(); ++it) merged[it.key()] = it.value();
        in->source.params = std::move(merged);
      },
      markUnsaved);
  saveScoreNow();
}

// Handed out by reference so that the action can be replaced. An empty function turns saving off,
// because both callers test it first.
std::function<void()>& scoreSaver() {
  static std::function<void()> saver = [] {
    Store::get().bumpEditRevision();
    Presets::get().autosaveInBackground();
  };
  return saver;
}

namespace {

// Far enough in the past for the first request to save at once.
double g_lastImmediate = -1e9;

}  // namespace

void forgetScoreSaves() { g_lastImmediate = -1e9; }

void saveScoreNow() {
  double& lastImmediate = g_lastImmediate;
  static QTimer* timer = nullptr;
  if (!timer) {
    timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setInterval(150);
    QObject::connect(timer, &QTimer::timeout, [] {
      if (const auto& save = scoreSaver()) save();
    });
  }
  const double now = steadyMs();
  // A pending timer already covers this edit, since the save runs later and writes the state of
  // that moment. Edits at 0, 50 and 100 ms save at 0 and once more at 200: the second starts the
  // timer, the third returns here.
  if (timer->isActive()) return;
  // A clock that went back (a new engine) counts as long after.
  if (now - lastImmediate > 150 || now < lastImmediate) {
    lastImmediate = now;
    if (const auto& save = scoreSaver()) save();
    return;
  }
  timer->start();
}

std::vector<std::pair<std::string, QString>> inputsOfType(const std::string& type) {
  std::vector<std::pair<std::string, QString>> list;
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.type == type)
      list.emplace_back(in.key,
                        QString("%1  %2").arg(in.number).arg(QString::fromStdString(in.title)));
  return list;
}

std::string firstInputOfType(const std::string& type) {
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.type == type) return in.key;
  return {};
}

// Without an Input argument the first input of the type is used. A named input must exist and be
// of the type; an exact key is tried before the looser lookup.
std::string targetInput(const FunctionCall& call, const std::string& type) {
  const std::string reference = call.get("Input");
  if (reference.empty()) {
    std::string key = firstInputOfType(type);
    if (key.empty()) throw ApiError("No " + type + " input");
    return key;
  }
  InputState* in = Store::get().input(reference);
  if (!in) in = Store::get().resolve(reference);
  if (!in) throw ApiError("Input not found");
  if (in->type != type)
    throw ApiError("Input " + std::to_string(in->number) + " is not a " + type + " input");
  return in->key;
}

std::string trimLeft(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

// Sign and white space are handled here because from_chars accepts neither a leading plus nor
// blanks. " -12.5s" gives -12.5 with "s" as the rest; on failure the rest is left untouched.
std::optional<double> leadingNumber(const std::string& text, std::string* rest) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Only decimal digits start a number: no "nan", "inf" or hexadecimal.
  if (i >= text.size() ||
      !(std::isdigit(static_cast<unsigned char>(text[i])) ||
        (text[i] == '.' && i + 1 < text.size() &&
         std::isdigit(static_cast<unsigned char>(text[i + 1])))))
    return std::nullopt;
  double v = 0;
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  if (rest) *rest = std::string(ptr, end);
  return negative ? -v : v;
}

// With current at 10, "+5" gives 15, "-3" gives 7, "8" gives 8 and "=-3" gives -3: the equals sign
// is the way to set a negative value.
double relValue(const std::string& text, double current, double fallback) {
  std::string s = trimLeft(text);
  if (s.empty()) return fallback;
  bool absolute = false;
  if (s[0] == '=') {
    absolute = true;
    s.erase(0, 1);
  }
  // Read as every function's number is: whole, a point or a comma as the
  // decimal mark.
  const std::optional<double> v = readNumberValue(s);
  if (!v || std::fabs(*v) > std::numeric_limits<std::int32_t>::max())
    throw ApiError("Invalid value: " + text);
  if (!absolute && (s[0] == '+' || s[0] == '-')) return current + *v;
  return *v;
}

}  // namespace brv::scoreboard
