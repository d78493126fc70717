// Read-only answers derived from the event list: report windows, the
// program timeline, screen time, event durations and the best take.
#include <algorithm>
#include <map>

#include "app/store.h"
#include "insight/asrun/asrun_log.h"

namespace brv::asrun {

std::pair<double, double> Log::range(Range wanted, Range* actual) const {
  const double t = now();
  const std::vector<Span>* spans = wanted == Range::LastRecording ? &recordings
                                   : wanted == Range::LastStream  ? &streams
                                                                  : nullptr;
  if (spans && !spans->empty()) {
    const Span& s = spans->back();
    if (s.end == 0 || s.end > sessionStart) {
      if (actual) *actual = wanted;
      return {std::max(s.start, sessionStart), s.end == 0 ? t : s.end};
    }
  }
  if (actual) *actual = Range::WholeSession;
  return {sessionStart, t};
}

namespace {

// What the program shows as the events go by. An input put in place of the
// one on air keeps its key: a Program event for the key already on air is
// such a replacement, and what it shows from then on is a shot of its own,
// named as the event names it (as the log does), never after whatever
// holds the key when the report is made. An input put in place of another
// off air is seen when its key comes back on air under another name.
struct ProgramState {
  std::string key, title;
  int input = 0;
  bool black = false;
  std::map<std::string, int> replacements;
  std::map<std::string, std::string> titles;  // each key's title when last on air
  void apply(const Event& e) {
    if (e.kind == Kind::FadeToBlack) black = e.on;
    if (e.kind == Kind::Program) {
      const auto seen = titles.find(e.inputKey);
      if (!key.empty() && e.inputKey == key)
        ++replacements[key];
      else if (!e.inputKey.empty() && seen != titles.end() && seen->second != e.title)
        ++replacements[e.inputKey];
      if (!e.inputKey.empty()) titles[e.inputKey] = e.title;
      key = e.inputKey;
      title = e.title;
      input = e.input;
    }
  }
  int generation() const {
    const auto it = replacements.find(key);
    return it == replacements.end() ? 0 : it->second;
  }
  std::string shown() const {
    return black ? std::string() : key + '\n' + std::to_string(generation());
  }
  Shot shot(const Log& log, const std::string& effect, double ms, double start) const {
    Shot s;
    s.start = start;
    s.inputKey = black ? std::string() : key;
    s.effect = effect;
    s.transitionMs = ms;
    if (s.inputKey.empty()) {
      s.title = "Black";
      return s;
    }
    s.title = title;
    s.input = input;
    s.replacement = generation();
    if (s.title.empty()) s.title = log.inputTitle(s.inputKey);
    return s;
  }
};

}  // namespace

std::vector<Shot> Log::program(double from, double to) const {
  std::vector<Shot> shots;
  ProgramState state;
  std::size_t i = 0;
  for (; i < events.size() && events[i].time <= from; ++i) state.apply(events[i]);
  Shot current = state.shot(*this, "Cut", 0, from);
  for (; i < events.size() && events[i].time < to; ++i) {
    const Event& e = events[i];
    const std::string before = state.shown();
    state.apply(e);
    if (state.shown() == before) continue;
    if (current.start < e.time) {
      current.end = e.time;
      shots.push_back(current);
    }
    current = state.shot(*this, e.effect.empty() ? "Cut" : e.effect, e.transitionMs, e.time);
  }
  if (to > current.start) {
    current.end = to;
    shots.push_back(current);
  }
  return shots;
}

std::vector<ScreenTimeRow> Log::screenTime(double from, double to) const {
  std::map<std::string, ScreenTimeRow> byKey;
  for (const Shot& s : program(from, to)) {
    ScreenTimeRow& r = byKey[s.inputKey];
    const double length = s.end - s.start;
    r.inputKey = s.inputKey;
    r.onAirMs += length;
    r.longestMs = std::max(r.longestMs, length);
    ++r.shots;
    r.title = s.title;
    r.input = s.input;
  }
  const double length = std::max(to - from, 1.0);
  std::vector<ScreenTimeRow> rows;
  for (auto& [key, row] : byKey) {
    row.percent = row.onAirMs / length * 100;
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end(),
            [](const ScreenTimeRow& a, const ScreenTimeRow& b) { return a.onAirMs > b.onAirMs; });
  return rows;
}

std::vector<double> Log::durations(std::vector<char>* open) const {
  std::vector<double> result(events.size(), -1);
  constexpr long kNone = -1;
  long program = kNone;
  std::array<long, 8> overlay, stream;
  overlay.fill(kNone);
  stream.fill(kNone);
  std::map<Kind, long> single;
  auto close = [&](long& slot, std::size_t i) {
    if (slot != kNone) result[slot] = events[i].time - events[slot].time;
    slot = kNone;
  };
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    switch (e.kind) {
      case Kind::Program:
        close(program, i);
        program = static_cast<long>(i);
        break;
      case Kind::Overlay:
      case Kind::Streaming: {
        if (e.index < 1 || e.index > 8) break;
        long& slot = (e.kind == Kind::Overlay ? overlay : stream)[e.index - 1];
        close(slot, i);
        if (e.on) slot = static_cast<long>(i);
        break;
      }
      case Kind::Recording:
      case Kind::ZiredAvazoz:
      case Kind::External:
      case Kind::FadeToBlack: {
        auto [it, added] = single.emplace(e.kind, kNone);
        close(it->second, i);
        if (e.on) it->second = static_cast<long>(i);
        break;
      }
      default: break;
    }
  }
  if (open) open->assign(events.size(), 0);
  const double t = now();
  auto finish = [&](long slot) {
    if (slot == kNone) return;
    result[slot] = t - events[slot].time;
    if (open) (*open)[slot] = 1;
  };
  finish(program);
  for (long s : overlay) finish(s);
  for (long s : stream) finish(s);
  for (const auto& [kind, s] : single) finish(s);
  return result;
}

const McTake* Log::mcFor(double from, double to) const {
  const double t = now();
  const McTake* best = nullptr;
  double bestOverlap = 0;
  for (const McTake& take : takes) {
    const double overlap =
        std::min(to, take.end <= 0 ? t : take.end) - std::max(from, take.start);
    if (overlap > bestOverlap) {
      bestOverlap = overlap;
      best = &take;
    }
  }
  return best;
}

}  // namespace brv::asrun
