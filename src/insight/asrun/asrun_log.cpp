/*
 * Keeps the as-run events in time order and within bounds, and turns each new one into a trace
 * line and, if the option is on, a line of the daily CSV. Function calls, markers and clearing
 * build an event, let fill() add the input, and hand it to push(), which numbers, places, trims
 * and reports it. Time, rate, options and titles come from the engine and the store, or from the
 * snapshot in fixed_ once detached() has made a copy.
 */
#include "insight/asrun/asrun_log.h"

#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <QtGlobal>
#include "app/paths.h"
#include "app/remote_disk_room.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "insight/asrun/asrun_daily.h"
#include "insight/asrun/timecode.h"
#include "state/function_call.h"
#include "state/masked_address.h"

namespace brv::asrun {

namespace {

// Longer text is cut at 1023 bytes, possibly inside a UTF-8 character; a caller that minds must
// trim the end itself.
std::string printf1024(const char* format, auto... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Cuts at a UTF-8 character boundary so a trace line never ends inside a
// character.
std::string cutUtf8(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text;
  // If the first byte left out is a continuation byte, the cut moves back to the start of that
  // character: "é" cut at 1 gives an empty string, not half a letter.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

// A line break becomes a space even inside quotes, so a record stays on one line; a,"b" comes out
// as "a,""b""".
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

// Searches on the length of the raw text and quotes each attempt anew, since doubled quotes make
// the result longer than the prefix. The full length is not tried again because the whole field
// has already failed. With room for less than the ellipsis the result is empty.
std::string csvFieldWithin(const std::string& field, std::size_t most) {
  std::string whole = csvField(field);
  if (whole.size() <= most) return whole;
  static const std::string kEllipsis = "\u2026";
  // The longest prefix whose text, with the ellipsis, still fits.
  std::size_t fits = 0, over = field.size();
  std::string best;
  while (fits + 1 < over) {
    const std::size_t mid = (fits + over) / 2;
    std::string text = csvField(cutUtf8(field, mid) + kEllipsis);
    if (text.size() <= most) {
      fits = mid;
      best = std::move(text);
    } else {
      over = mid;
    }
  }
  if (best.empty() && kEllipsis.size() <= most) best = kEllipsis;
  return best;
}

Log& Log::get() {
  static Log* log = new Log;  // lives to the end of the process
  return *log;
}

Engine& Log::engine() const {
  if (!engine_) throw std::logic_error("the as-run log was used before its module started");
  return *engine_;
}

// fixed_ is asked first, here and in the accessors below, so that a detached copy does not reach
// the engine from another thread.
double Log::now() const { return fixed_ ? fixed_->now : static_cast<double>(engine().wallMs()); }
double Log::fps() const { return timecodeRate(fixed_ ? fixed_->fps : engine().fps()); }
std::int64_t Log::frames(double ms) const { return framesAt(ms, fps()); }
std::string Log::timecodeFrames(std::int64_t count) const {
  return timecodeText(count, fps(), exportOptions().dropFrame);
}

Log Log::detached() const {
  Surroundings s;
  s.now = now();
  // The raw rate is stored because fps() applies timecodeRate itself.
  s.fps = fixed_ ? fixed_->fps : engine().fps();
  s.options = exportOptions();
  s.presetName = presetName();
  s.outputSize = outputSize();
  if (fixed_) {
    s.titles = fixed_->titles;
  } else {
    for (const InputState& in : std::as_const(Store::get().production.inputs))
      s.titles[in.key] = in.title;
  }
  Log copy(*this);
  copy.fixed_ = std::move(s);
  return copy;
}

Options Log::exportOptions() const { return fixed_ ? fixed_->options : options(); }

std::string Log::presetName() const {
  return fixed_ ? fixed_->presetName : Store::get().production.presetName;
}

std::string Log::outputSize() const {
  return fixed_ ? fixed_->outputSize : Store::get().settings.display.outputSize;
}

std::string Log::inputTitle(const std::string& inputKey) const {
  if (fixed_) {
    const auto it = fixed_->titles.find(inputKey);
    return it == fixed_->titles.end() ? std::string() : it->second;
  }
  const InputState* in = std::as_const(Store::get()).input(inputKey);
  return in ? in->title : std::string();
}

// Counts text lengths, not capacities, so an event weighs the same when it is added and when it is
// dropped.
std::size_t Log::bytesOf(const Event& e) {
  return sizeof(Event) + e.event.size() + e.inputKey.size() + e.title.size() + e.details.size() +
         e.effect.size();
}

void Log::keepBounds() {
  if (eventsCounted_ != events.size()) {
    eventBytes_ = 0;
    for (const Event& e : events) eventBytes_ += bytesOf(e);
  }
  // Dropping a block keeps the costly erase at the front rare: at 100001 events the oldest 10000
  // go, and about as many pushes pass before the next trim.
  if (events.size() > kMaxEvents) {
    for (auto it = events.begin(); it != events.begin() + kTrim; ++it) eventBytes_ -= bytesOf(*it);
    events.erase(events.begin(), events.begin() + kTrim);
  }
  // Few events with long texts can pass the byte bound well before the count does. Dropping goes
  // on to nine tenths of it, again so that the next push does not trim at once.
  if (eventBytes_ > kMaxEventBytes) {
    std::size_t drop = 0;
    while (drop < events.size() && eventBytes_ > kMaxEventBytes - kMaxEventBytes / 10)
      eventBytes_ -= bytesOf(events[drop++]);
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  eventsCounted_ = events.size();
}
std::string Log::timecode(double ms) const { return timecodeFrames(frames(ms)); }

// The title and number are copied as they are now, so later changes to the input leave the event
// alone. An unknown key is still stored, with title and number untouched.
void Log::fill(Event& event, const std::string& inputKey) const {
  event.inputKey = inputKey;
  if (const InputState* in = std::as_const(Store::get()).input(inputKey)) {
    event.title = in->title;
    event.input = in->number;
  }
}

void Log::push(Event event) {
  event.id = static_cast<std::int64_t>(nextId++);
  event.origin = sessionStart;
  event.recording = false;
  // The newest recording that covers the event gives its timecode origin, with 1 ms of slack at
  // both ends; an end of 0 or less means still running. For a recording from 5000 to 9000, an
  // event at 9001 still belongs to it and one at 9002 does not.
  for (auto it = recordings.rbegin(); it != recordings.rend(); ++it) {
    if (event.time >= it->start - 1 && (it->end <= 0 || event.time <= it->end + 1)) {
      event.origin = it->start;
      event.recording = true;
      break;
    }
  }
  // Searching from the back is short because events mostly arrive in order. An event with an
  // earlier time is moved before later ones, and equal times keep their order of arrival.
  auto at = events.end();
  while (at != events.begin() && std::prev(at)->time > event.time) --at;
  const bool counted = eventsCounted_ == events.size();
  at = events.insert(at, std::move(event));
  // A copy is needed because keepBounds() may erase from the front, which invalidates the iterator
  // and could remove this very event.
  const Event stored = *at;
  if (counted) {
    eventBytes_ += bytesOf(stored);
    eventsCounted_ = events.size();
  }
  keepBounds();
  ++revision;
  const std::string line = printf1024(
      "[asrun] %s %s %s%s%s%s", timecode(stored.time - stored.origin).c_str(),
      stored.event.c_str(),
      stored.input != 0 ? (std::to_string(stored.input) + " ").c_str() : "",
      stored.title.c_str(), stored.details.empty() ? "" : " | ", stored.details.c_str());
  // The limit of 1022 is one below the longest text printf1024 returns, so a line cut there is cut
  // again at a character boundary.
  std::fputs((cutUtf8(line, 1022) + "\n").c_str(), stdout);
  std::fflush(stdout);
  if (options().dailyCsv) appendDaily(stored);
}

void Log::appendDaily(const Event& event) {
  const QDateTime t =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(event.time), Qt::LocalTime);
  // The day comes from the event's own time, so one from just before midnight goes into that day's
  // file even if it is logged after it.
  const QString day = t.toString("yyyy-MM-dd");
  DailyLine line;
  line.folder = Paths::dataDirPath() + "/asrun";
  line.path = line.folder + "/asrun-" + day + ".csv";
  line.header =
      "Date,Time,Timecode,Event,Input Number,Input,Details,Effect,Transition (ms),Recording\n";
  // The line keeps its bound: where the texts are too long together, each
  // is cut to one length, the shorter ones kept whole.
  const std::string* texts[] = {&event.event, &event.title, &event.details, &event.effect};
  std::string fields[4];
  std::size_t textBytes = 0;
  for (int i = 0; i < 4; ++i) textBytes += (fields[i] = csvField(*texts[i])).size();
  const std::string number = event.input != 0 ? std::to_string(event.input) : std::string();
  const std::string ms = event.transitionMs > 0 ? printf1024("%.0f", event.transitionMs) : "";
  const std::string stamp = timecode(event.time - event.origin);
  // The date, the time, the numbers, nine commas, the flag and the line
  // feed.
  const std::size_t fixed = 10 + 12 + stamp.size() + number.size() + ms.size() + 9 + 2;
  const std::size_t budget = kMaxDailyLineBytes > fixed ? kMaxDailyLineBytes - fixed : 0;
  // Finds the largest common cap whose total fits. With a budget of 100 and fields of 10, 20, 200
  // and 300 bytes the cap is 35: the first two stay whole and the others are cut to 35.
  if (textBytes > budget) {
    std::size_t low = 0, high = 0;
    for (const std::string& f : fields) high = std::max(high, f.size());
    const auto within = [&](std::size_t cap) {
      std::size_t sum = 0;
      for (const std::string& f : fields) sum += std::min(f.size(), cap);
      return sum <= budget;
    };
    while (low < high) {
      // Rounding up makes low = mid advance; rounded down, low 1 and high 2 would give 1 forever.
      const std::size_t mid = (low + high + 1) / 2;
      if (within(mid))
        low = mid;
      else
        high = mid - 1;
    }
    // The cut starts from the raw text, since cutting the quoted field could lose its closing
    // quote or split a doubled one.
    for (int i = 0; i < 4; ++i)
      if (fields[i].size() > low) fields[i] = csvFieldWithin(*texts[i], low);
  }
  line.text = day.toStdString() + "," + t.toString("HH:mm:ss.zzz").toStdString() + "," + stamp +
              "," + fields[0] + "," + number + "," + fields[1] + "," + fields[2] + "," + fields[3] +
              "," + ms + "," + (event.recording ? "1" : "0") + "\n";
  const bool remote = engine().functions().origin().remote();
  line.limit = remote ? kRemoteDailyBytes : kMaxDailyBytes;
  if (remote) {
    line.fullReason = "it holds what remote callers may write into it";
    line.floor = static_cast<std::int64_t>(remoteFreeSpaceFloor());
    if (line.floor > 0) line.floorReason = remoteFloorReason();
  }
  DailyWriter::get().add(std::move(line));
}

void Log::waitForDaily() { DailyWriter::get().wait(); }

void Log::onFunction(const FunctionCall& call) {
  const std::string name = call.get("Function");
  // Name and time are remembered before the filters below, so they are also set for calls that are
  // not logged.
  lastFunction = name;
  lastFunctionTime = now();
  // Markers and clearing push events of their own, so logging the call too would list them twice.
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
    if (const InputState* in = std::as_const(Store::get()).resolve(input)) fill(e, in->key);
  push(std::move(e));
}

std::string Log::addMarker(const std::string& text) {
  // Named markers count as well, so an unnamed one after two named ones is "Marker 3".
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

// Starts a new session whose first events restate what is on air, so that the list does not begin
// without a known state. Event ids and the marker count run on. sessionStart must be set before
// the first push, which uses it as the origin outside recordings.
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
  // Overlays are numbered from 1 in events but from 0 in the arrays.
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
  // Taken after the last push: a later push raises the revision, so the pair no longer matches.
  cleared_ = std::make_pair(revision, events.size());
}

bool Log::holdsNothingToClear() const {
  // Before the first clear cleared_ is empty and equals no pair, so a log with events counts as
  // clearable.
  return events.empty() || cleared_ == std::make_pair(revision, events.size());
}

}  // namespace brv::asrun
