// The Signal Monitor: six checks of the running production (program black,
// program frozen, master silence, master clipping, input errors, low render
// rate), each with a threshold, a duration, an action and an alarm option.
// Every 250 ms, while it is on or one of its windows is open, it measures
// and evaluates; when a condition lasted its duration a problem is raised
// (a log line, the action, the alarm), and when it ends a second line says
// so. Its configuration is the settings blob "watchdog". GUI thread only.
#pragma once

#include <QObject>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class QPainter;
class QRect;

namespace brv {
class Compositor;
struct AudioTap;
struct ModuleContext;
}  // namespace brv

namespace brv::automation {

struct WdCheckDef {
  const char* id;
  const char* label;
  const char* bannerText;
  const char* unit;
  const char* tooltip;
  double defaultThreshold;
  double defaultDuration;  // s
  bool defaultEnabled;
  double minimum, maximum, step;
  int decimals;
};

inline constexpr int kWdChecks = 6;
enum WdCheckIndex { kWdBlack = 0, kWdFrozen, kWdSilence, kWdClipping, kWdInputError, kWdLowFps };
extern const std::array<WdCheckDef, kWdChecks> wdCheckDefs;

struct WdCheck {
  std::string id;
  bool enabled = true;
  double threshold = 0.0;
  double duration = 3.0;  // s
  std::string action = "Alert";
  std::string fn;
  std::string input;
  std::string value;
  bool sound = false;
};

struct WdCheckState {
  double since = -1;
  double problemSince = -1;
  double lastClip = -1e12;
  bool problem = false;
  QString value;
  QString detail;
  int clipCount = 0;
};

struct WdLogEntry {
  QDateTime time;
  QString level;
  QString text;
};

// Plays the alarm; tests and machines without sound use their own.
class AlarmPlayer {
 public:
  virtual ~AlarmPlayer() = default;
  // Plays the WAV at `path` once.
  virtual void play(const QString& path, double volume) = 0;
  // The system beep, when there is no file to play.
  virtual void beep() = 0;
};
using AlarmPlayerFactory = std::function<std::unique_ptr<AlarmPlayer>(QObject* parent)>;
// An empty factory restores the sound-effect player.
void setAlarmPlayerFactory(AlarmPlayerFactory factory);

class Monitor : public QObject {
 public:
  static Monitor& get();
  ~Monitor() override;

  bool active = false;
  bool banner = true;
  QString soundFile;
  std::vector<WdCheck> checks;
  std::array<WdCheckState, kWdChecks> states;
  std::deque<WdLogEntry> log;
  int logRevision = 0;
  int configRevision = 0;
  int openWindows = 0;
  double luma = -1;
  double change = -1;
  double masterPeak = -120;
  QTimer timer;
  nlohmann::json savedJson;
  std::shared_ptr<AudioTap> masterTap;
  std::vector<float> peakBuffer;
  double lastCaptureMs = 0;
  bool capturing = false;
  std::vector<std::uint8_t> captureBuf;
  std::vector<float> prevLuma;
  std::unique_ptr<AlarmPlayer> alarm;
  // Where the program picture comes from; the engine's compositor unless
  // a test puts its own.
  std::function<Compositor*()> compositor;

  void load();
  void save();
  void syncFromSettings();
  // False when it was so already: nothing changes then.
  bool setActive(bool on);
  void updateRunning();
  bool running() const { return active || openWindows > 0; }
  void tick();
  void addLog(const QString& level, const QString& text);
  void clearLog();
  QString logText() const;
  void playAlarm();
  void analyseFrame();
  // Stops measuring and lets go of the tap and the capture (module end).
  void shutdown();

 private:
  Monitor();
  void raise(int index, double now);
  double readMasterPeak();
};

// The status document of the web page and the log as UTF-8 text.
nlohmann::json watchdogStatus();
std::string watchdogLogText();
// The labels of the active problems, in table order.
QStringList activeProblemLabels();

// The built-in alarm: three beeps, 48 kHz mono 16-bit, 63,404 bytes.
std::int16_t alarmSample(double frequency, int i);
QByteArray alarmWav();
// The built-in alarm's file in the per-user cache, written when missing or
// not the alarm; empty when it cannot be written.
QString builtinAlarmPath();

// Luma (BT.709) of 4-byte RGBx pixels, and their average in percent.
std::vector<float> lumaOf(const std::uint8_t* pixels, std::size_t count);
double averagePercent(const std::vector<float>& luma);
double changePercent(const std::vector<float>& luma, const std::vector<float>& previous);

// The problem banner on the Output monitor.
QRect bannerRect(const QRect& monitor, int fontHeight);
int bannerFontPixels(int monitorHeight);
void paintProblemBanner(QPainter& painter, const QRect& rect, bool output);

void initSignalMonitor(ModuleContext& context);
void shutdownSignalMonitor();

}  // namespace brv::automation
