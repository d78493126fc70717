// The audio monitor input: the sound engineer's screen. It measures one
// audio tap (the audio of the output it shows, the master, a bus or one
// input) with a loudness meter, keeps a 300 s history and too-loud /
// too-quiet alerts, and paints meters, a big number, a status box, the
// history graph and the director's message over the chosen output, which
// the compositor draws underneath.
#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/loudness/loudness_meter.h"
#include "sources/generators/gen_schema.h"
#include "sources/generators/gen_source.h"

class QPainter;

namespace brv {
class AudioEngine;
class Compositor;
class Engine;
struct AudioTap;
struct ViewKind;
}  // namespace brv

namespace brv::gen {

// ---- settings and names ----
const std::vector<Field>& monitorSchema();
std::vector<std::pair<QString, std::string>> monitorSourceOptions();
// The tap the params measure: "Master", "BusA".."BusG" or "ch:<key>".
std::string monitorTapName(const json& params);
QString tapLabel(const std::string& tapName);
QString monitorLabel(const json& params);
bool monitorShowsPicture(const json& params);

// One 100 ms block of the history.
struct HistoryEntry {
  float momentary = -120;
  float shortTerm = -120;
  std::uint8_t flags = 0;  // bit 0 loud alert, bit 1 quiet alert, bit 2 silence
};

// The measuring state of one monitor; touched by one thread at a time.
struct Monitor {
  static constexpr int kHistory = 3000;
  Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void reset();
  bool showsMomentary() const;
  // The meter's block callback: history, averaging window and alerts.
  void onBlock(double momentary, double shortTerm);
  // Once per frame: peak bars and holds, the smoothed bar; its new value.
  double tick(double dt, double t);
  // Feeds interleaved stereo samples: sample peaks, then the meter.
  void feed(const float* samples, std::size_t frames);
  // The entry written i blocks ago (i = 0 the newest).
  const HistoryEntry& entry(int i) const {
    return history[std::size_t((head - 1 - i + 2 * kHistory) % kHistory)];
  }

  json params = json::object();
  loud::Meter meter;
  std::vector<HistoryEntry> history;
  int head = 0;
  int count = 0;
  int blockCount = 0;
  double momentary, shortTerm, windowLoudness, shownValue;
  double barValue = -120;
  bool loudAlert = false, quietAlert = false;
  double loudOnTime = 0, loudOffTime = 0, quietOnTime = 0, quietOffTime = 0;
  double silenceTime = 0;
  double lastTime = 0;
  std::array<float, 2> samplePeak{0, 0};
  std::array<double, 2> peakBar{-120, -120};
  std::array<double, 2> peakHold{-120, -120};
  std::array<double, 2> peakHoldTime{0, 0};
};

class MonitorSource : public GenSource {
 public:
  MonitorSource(const InputState& input, AudioEngine* audio);
  ~MonitorSource() override;
  // Holds the tap the params name; a new name resets the measurement.
  void retap(const json& params);
  std::string tapName() const;
  QString label() const;

 protected:
  bool needsFrame(const json& params, std::int64_t frame, bool changed, double t) override;
  bool render(QImage& image, const json& params, std::int64_t frame, bool changed,
              double t) override;
  void paramsChanged(const json& oldParams, const json& newParams) override;

 private:
  AudioEngine* audio_;
  mutable std::mutex mutex;
  std::shared_ptr<AudioTap> tap;
  QString label_;
  bool resetPending = true;
  Monitor monitor;
  std::vector<float> scratch = std::vector<float>(9600);
  double lastTickTime = -1;
  double lastFrameTime = -1;
};

// Retaps every running monitor of the production (GUI thread).
void retapAllMonitors(Engine& engine);

// ---- the director's messages ----
struct MonitorMessage {
  QString text;
  std::int64_t posted = 0;  // ms since 1970
};
constexpr int kMonitorMessageMax = 500;
// A message as shown: control characters dropped (tabs and line breaks
// become blanks), trimmed, at most 500 characters.
QString cleanMonitorMessage(const QString& text);
// Posts (non-empty cleaned text) or clears the message of each key.
void postMonitorMessage(const std::vector<std::string>& keys, const QString& text);
// The message shown now for the key, if any (hidden after `seconds` > 0).
std::optional<MonitorMessage> shownMonitorMessage(const std::string& key, double seconds);
// Every message on the board (tests).
void clearMonitorBoard();

// ---- drawing ----
QFont monitorFont(double size, bool bold);
QString formatLufs(double v);
QFont fitFont(const QString& text, bool bold, double maxWidth, double maxHeight, double maxSize);
// Box height and font for a message in a box of that width.
std::pair<double, QFont> messageBoxHeight(const QString& text, double width, double maxHeight,
                                          double s);
void paintMonitor(Monitor& monitor, QPainter& painter, QSize size, const json& params,
                  bool showsPicture, const QString& label, const QString& message,
                  std::int64_t posted, double t);

// ---- the input's screens ----
QImage monitorPreview(const json& params, QSize size, double t);
std::string monitorTitle(const json& params);
std::optional<ViewKind> monitorUnderlay(const InputState& input);
// Puts monitorUnderlay in front of the compositor's input view resolver
// (chaining to the one it had), and gives the old one back.
void installMonitorUnderlay(Compositor* compositor);
void uninstallMonitorUnderlay();

}  // namespace brv::gen
