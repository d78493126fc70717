#include "insight/asrun/asrun_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <stdexcept>

#include <QtGlobal>
#include "app/paths.h"
#include "app/store.h"
#include "engine/engine.h"
#include "insight/asrun/timecode.h"
#include "state/function_call.h"
#include "state/masked_address.h"

namespace brv::asrun {

namespace {

std::string printf1024(const char* format, auto... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Cuts at a UTF-8 character boundary so a trace line never ends inside a
// character.
std::string cutUtf8(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string csvField(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += "\"\"";
    else if (c == '\r' || c == '\n') out += ' ';
    else out += c;
  }
  return out + "\"";
}

Log& Log::get() {
  static Log* log = new Log;  // lives to the end of the process
  return *log;
}

Engine& Log::engine() const {
  if (!engine_) throw std::logic_error("the as-run log was used before its module started");
  return *engine_;
}

double Log::now() const { return static_cast<double>(engine().wallMs()); }
double Log::fps() const { return timecodeRate(engine().fps()); }
std::int64_t Log::frames(double ms) const { return framesAt(ms, fps()); }
std::string Log::timecodeFrames(std::int64_t count) const {
  return timecodeText(count, fps(), options().dropFrame);
}
std::string Log::timecode(double ms) const { return timecodeFrames(frames(ms)); }

void Log::fill(Event& event, const std::string& inputKey) const {
  event.inputKey = inputKey;
  if (const InputState* in = Store::get().input(inputKey)) {
    event.title = in->title;
    event.input = in->number;
  }
}

void Log::push(Event event) {
  event.id = static_cast<std::int64_t>(nextId++);
  event.origin = sessionStart;
  event.recording = false;
  for (auto it = recordings.rbegin(); it != recordings.rend(); ++it) {
    if (event.time >= it->start - 1 && (it->end <= 0 || event.time <= it->end + 1)) {
      event.origin = it->start;
      event.recording = true;
      break;
    }
  }
  auto at = events.end();
  while (at != events.begin() && std::prev(at)->time > event.time) --at;
  at = events.insert(at, std::move(event));
  const Event stored = *at;
  if (events.size() > kMaxEvents) events.erase(events.begin(), events.begin() + kTrim);
  ++revision;
  const std::string line = printf1024(
      "[asrun] %s %s %s%s%s%s", timecode(stored.time - stored.origin).c_str(),
      stored.event.c_str(),
      stored.input != 0 ? (std::to_string(stored.input) + " ").c_str() : "",
      stored.title.c_str(), stored.details.empty() ? "" : " | ", stored.details.c_str());
  std::fputs((cutUtf8(line, 1022) + "\n").c_str(), stdout);
  std::fflush(stdout);
  if (options().dailyCsv) appendDaily(stored);
}

void Log::appendDaily(const Event& event) {
  const QString folder = Paths::dataDir() + "/asrun";
  QDir().mkpath(folder);
  const QDateTime t =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(event.time), Qt::LocalTime);
  const QString path = folder + "/asrun-" + t.toString("yyyy-MM-dd") + ".csv";
  const bool existed = QFile::exists(path);
  QFile file(path);
  std::string text;
  if (!existed)
    text = "Date,Time,Timecode,Event,Input Number,Input,Details,Effect,Transition (ms),Recording\n";
  text += t.toString("yyyy-MM-dd").toStdString() + "," +
          t.toString("HH:mm:ss.zzz").toStdString() + "," + timecode(event.time - event.origin) +
          "," + csvField(event.event) + "," +
          (event.input != 0 ? std::to_string(event.input) : std::string()) + "," +
          csvField(event.title) + "," + csvField(event.details) + "," + csvField(event.effect) +
          "," + (event.transitionMs > 0 ? printf1024("%.0f", event.transitionMs) : "") + "," +
          (event.recording ? "1" : "0") + "\n";
  const bool ok = file.open(QIODevice::Append | QIODevice::Text) &&
                  file.write(text.data(), static_cast<qint64>(text.size())) ==
                      static_cast<qint64>(text.size()) &&
                  file.flush();
  if (!ok) {
    // A full disk or a read-only folder would otherwise fail on every event.
    const double t0 = now();
    if (t0 - lastDailyWarning_ >= 60000) {
      lastDailyWarning_ = t0;
      qWarning("asrun: unable to write the daily file %s", qUtf8Printable(path));
    }
  }
}

void Log::onFunction(const FunctionCall& call) {
  const std::string name = call.get("Function");
  lastFunction = name;
  lastFunctionTime = now();
  if (name == "AddMarker" || name == "AsRunLogClear" || name.rfind("__", 0) == 0) return;
  if (!options().logFunctions) return;
  Event e;
  e.kind = Kind::Function;
  e.on = true;
  e.time = lastFunctionTime;
  e.event = name;
  for (const auto& [key, value] : call) {
    if (key == "Function") continue;
    if (!e.details.empty()) e.details += ' ';
    // An address in a value shows no login, key or token.
    e.details += key + "=" + maskedAddresses(value);
  }
  const std::string input = call.get("Input");
  if (!input.empty())
    if (const InputState* in = Store::get().resolve(input)) fill(e, in->key);
  push(std::move(e));
}

std::string Log::addMarker(const std::string& text) {
  ++markerCount;
  std::string label = text;
  for (char& c : label)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  if (label.empty()) label = "Marker " + std::to_string(markerCount);
  Event e;
  e.kind = Kind::Marker;
  e.on = true;
  e.time = now();
  e.event = "Marker";
  e.details = label;
  if (const auto& active = Store::get().production.active) fill(e, *active);
  push(std::move(e));
  flashLabel = label;
  flashUntil = now() + 2000;
  return label;
}

std::string Log::flashText() const { return now() < flashUntil ? flashLabel : std::string(); }

void Log::clear() {
  events.clear();
  ++revision;
  sessionStart = now();
  const ProductionState& p = Store::get().production;
  Event s;
  s.kind = Kind::Session;
  s.event = "Log Cleared";
  s.on = true;
  s.time = sessionStart;
  s.details = "Preset: " + p.presetName;
  push(std::move(s));
  if (p.active) {
    Event e;
    e.kind = Kind::Program;
    e.event = "Program";
    fill(e, *p.active);
    e.time = sessionStart;
    e.effect = "Cut";
    e.details = "On air when the log was cleared";
    e.on = true;
    push(std::move(e));
  }
  if (fadeToBlackOn) {
    Event e;
    e.kind = Kind::FadeToBlack;
    e.event = "Fade To Black On";
    e.effect = "Cut";
    e.time = sessionStart;
    e.on = true;
    push(std::move(e));
  }
  for (int n = 1; n <= 8; ++n) {
    if (!overlayOn[n - 1]) continue;
    Event e;
    e.kind = Kind::Overlay;
    e.event = printf1024("Overlay %d In", n);
    e.index = n;
    fill(e, overlayKeys[n - 1]);
    e.time = sessionStart;
    e.on = true;
    push(std::move(e));
  }
}

}  // namespace brv::asrun
