#include "sdi/data/simulated_feed.h"
#include "state/json_reader.h"

#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "sdi/codec/timecode.h"
#include "sdi/data/capture_log.h"
#include "sdi/data/clock.h"

namespace brv::sdidata {

namespace {

using nlohmann::json;

struct Feed {
  std::unique_ptr<QTimer> timer;
  double deadlineMs = 0;
  double startedMs = 0;
  int64_t counter = 0;  // the frame of the start timecode
  int rate = 25;
  bool drop = false;
  bool recording = false;
  bool run = true;
  double fps = 25;
};

std::map<std::string, Feed>& feeds() {
  static std::map<std::string, Feed> table;
  return table;
}

// A member of the expected type, else the default (and a note in the log).
template <typename T>
T member(const json& j, const char* key, T fallback) {
  const auto it = j.find(key);
  if (it == j.end()) return fallback;
  bool fits;
  if constexpr (std::is_same_v<T, bool>) fits = it->is_boolean();
  else if constexpr (std::is_same_v<T, std::string>) fits = it->is_string();
  else fits = it->is_number();
  if (!fits) {
    qWarning("sdiFeed: \"%s\" has the wrong type; using its default", key);
    return fallback;
  }
  return it->template get<T>();
}

void tick(const std::string& key) {
  auto it = feeds().find(key);
  if (it == feeds().end()) return;
  Feed& f = it->second;
  if (nowMs() > f.deadlineMs) {
    f.timer->stop();
    return;
  }
  // The frame follows the time since the start, not the ticks that came:
  // on a busy machine the timer fires late and some ticks never come, and
  // a card's timecode runs with the clock all the same.
  const double elapsedMs = std::max(0.0, nowMs() - f.startedMs);
  const int64_t frame =
      f.counter + (f.run ? static_cast<int64_t>(std::floor(elapsedMs * f.fps / 1000.0)) : 0);
  Capture capture;
  CapturedTimecode tc;
  tc.kind = "RP188 VITC1";
  tc.timecode = sdi::fromFrames(frame, f.rate, f.drop);
  tc.recording = f.recording;
  capture.timecodes.push_back(tc);
  captured(key, std::move(capture), f.fps);
}

}  // namespace

std::string sdiFeed(const std::string& argument) {
  const json arg = brv::readJson(argument);
  if (arg.is_discarded() || !arg.is_object()) return "bad json";
  const std::string key = member<std::string>(arg, "key", "");
  if (key.empty()) return "no key";
  feeds().erase(key);
  const double ms = member<double>(arg, "ms", 5000);
  if (!(ms > 0)) return "stopped";
  const double fps = member<double>(arg, "fps", 25.0);
  if (!(fps > 0) || !std::isfinite(fps)) return "bad fps";
  const sdi::Timecode start = sdi::Timecode::parse(member<std::string>(arg, "tc", "10:00:00:00"));
  if (!start.valid) return "bad timecode";
  Feed& f = feeds()[key];
  f.rate = sdi::nominalRate(fps);
  f.counter = sdi::toFrames(start, f.rate);
  // Drop-frame labels follow the start timecode's own flag.
  f.drop = start.dropFrame;
  f.run = member<bool>(arg, "run", true);
  f.recording = member<bool>(arg, "recording", false);
  f.fps = fps;
  f.startedMs = nowMs();
  f.deadlineMs = f.startedMs + std::fmin(ms, 1e12);
  f.timer = std::make_unique<QTimer>();
  QObject::connect(f.timer.get(), &QTimer::timeout, f.timer.get(), [key] { tick(key); });
  f.timer->start(static_cast<int>(std::clamp(std::lround(1000.0 / fps), 1L, 1000000L)));
  return "feeding";
}

void stopAllFeeds() { feeds().clear(); }

}  // namespace brv::sdidata
