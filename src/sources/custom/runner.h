// The worker of one Custom input: starts the host process, loads and
// configures the script, exchanges one frame per wanted frame through the
// frame file, restarts on failures and hangs, reloads on file changes, and
// reports to the status hub. `run` is the worker thread's loop.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "sources/custom/exchange.h"
#include "sources/custom/frame_file.h"
#include "sources/custom/host_link.h"
#include "sources/custom/shared.h"

namespace brv {
class AudioRing;
struct VideoFrame;
}  // namespace brv

namespace brv::custom {

// Waits and pauses, in milliseconds; tests shorten them.
struct Timeouts {
  int startMs = 5000;
  int greetingMs = 20000;
  int loadMs = 60000;
  int configMs = 10000;
  int frameMs = 8000;
  int restartMs = 3000;
  int fatalRestartMs = 4000;
  int fileCheckMs = 500;
  HostLink::StopTimes stop;
};

// What the worker needs of the rest of the program.
struct RunnerEnv {
  std::function<QString()> python;
  std::function<QString()> host;
  Timeouts timeouts;
  std::function<void(std::shared_ptr<VideoFrame>)> publish;
  std::function<void(const QImage&)> publishImage;
  // Queued to the GUI thread by the caller: control values the script set,
  // merged so that at most one pass waits at a time.
  std::function<void(const nlohmann::json&)> applySet;
  // The script returned sound for the first time.
  std::function<void()> audioStarted;
  std::shared_ptr<AudioRing> ring;
  // The script file's content no longer has the approved hash.
  std::function<void()> approvalLost;
};

inline constexpr const char* kNoPython =
    "Python was not found on this computer.\nInput Settings > Custom > Set up Python... installs "
    "what the script needs,\nor choose the interpreter there.";
inline constexpr const char* kHangNote =
    "The script did not answer for 8 seconds (an endless loop?); it was restarted.";

class Runner {
 public:
  Runner(std::shared_ptr<Shared> shared, RunnerEnv env);
  ~Runner();

  // The worker's loop; returns once `stop` is set, with the process ended.
  void run();
  // Asks for a new process at the next pass (any thread).
  void requestRestart();

  // Message card at the processing size (also used by tests).
  static QImage messageCard(int width, int height, const QString& script, const QString& text);
  // SHA-256 of a regular file in hex; empty when it cannot be read.
  static std::string fileHash(const QString& path);

 private:
  double now() const;
  bool startProcess();
  void loadScript(const QString& path, std::uint64_t generation);
  bool configure();
  void frame();
  void fail(const QString& message, bool restart);
  void stopProcess();
  void collectLog(bool all);
  std::optional<nlohmann::json> readMessage(int timeoutMs);
  void showMessage(const QString& text);
  void status(const std::function<void(struct Status&)>& edit, bool notify);
  void log(const QString& text);
  void removePending(int attempts);

  std::shared_ptr<Shared> shared_;
  RunnerEnv env_;
  std::string key_;
  HostLink link_;
  std::atomic<bool> restartRequested_{false};

  FrameFile file_;
  ExchangeLayout layout_;
  std::uint32_t fileCounter_ = 0;
  std::vector<QString> pendingRemovals_;

  QString scriptPath_;
  QDateTime scriptTime_;
  std::uint64_t loadedGeneration_ = 0;
  std::uint64_t blockedGeneration_ = 0;
  std::uint64_t configuredGeneration_ = 0;
  std::uint64_t sentValuesGeneration_ = 0;
  bool loaded_ = false;
  bool configured_ = false;
  bool audioSeen_ = false;
  int configuredWidth_ = 0;
  int configuredHeight_ = 0;
  std::uint64_t frameNumber_ = 0;
  double startTime_ = 0;
  double restartAfter_ = 0;
  double statsStart_ = 0;
  double lastFileCheck_ = 0;
  double msSum_ = 0;
  double roundTripSum_ = 0;
  int answered_ = 0;
  int published_ = 0;
  QString lastError_;
  QString restartNote_;
  QString loadNote_;
  int underruns_ = 0;
  int outputGaps_ = 0;
  SampleClock clock_;
  std::int64_t outputPad_ = 960;
  std::vector<float> soundScratch_;
};

}  // namespace brv::custom
