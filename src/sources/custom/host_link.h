// The child process of one Custom input and the line protocol with it: one
// JSON object per line on its standard input and output, its standard
// error collected for the log. The process runs in a process group of its
// own with a cleaned environment and only its three pipes; stopping it asks
// it to quit and then kills the whole group. Used on one thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QProcess;

namespace brv {
class ChildGuard;
}

namespace brv::custom {

class HostLink {
 public:
  // Longest line taken from the host; longer ones are dropped whole.
  static constexpr int kMaxLine = 1 << 20;

  struct StopTimes {
    int writeMs = 200;
    int waitMs = 600;
    int killMs = 1500;
  };

  HostLink();
  ~HostLink();

  // Starts `python -u host`; false with the process's error text when it
  // did not start within `startMs`.
  bool start(const QString& python, const QString& host, int startMs, QString* error);
  bool exists() const { return process_ != nullptr; }
  bool running() const;
  long long pid() const;

  // The next object line within `timeoutMs`; lines that are not objects are
  // skipped. Nothing when the time runs out, the process ended or `stopped`
  // says so (asked at least every 50 ms).
  std::optional<nlohmann::json> readMessage(int timeoutMs, const std::function<bool()>& stopped);
  // Writes one compact line; false when it could not all be written.
  bool send(const nlohmann::json& message);
  // Quit, close its input, wait, then kill its process group.
  void stop(const StopTimes& times);

  // Whole lines of standard error collected so far (a partial line longer
  // than 8,000 bytes too); with `all`, everything. Empty when none.
  QString takeLog(bool all);
  // Lines dropped for being too long since the last call.
  int takeDroppedLines();

 private:
  void pull();

  std::unique_ptr<QProcess> process_;
  std::unique_ptr<ChildGuard> guard_;
  QByteArray out_;
  QByteArray err_;
  bool skipping_ = false;
  int dropped_ = 0;
};

}  // namespace brv::custom
