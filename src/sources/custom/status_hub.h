// What every running Custom input reports: its state, what its script
// declared, its timings and its log. One process-wide hub guarded by one
// mutex; signals are emitted after the mutex is released, from the
// writer's thread (GUI receivers get them queued).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sources/custom/control_model.h"

namespace brv::custom {

struct Status {
  std::vector<PortDef> ports;
  std::vector<ControlDef> controls;
  std::string state;  // "", "starting", "running" or "error"
  std::string error;
  std::string python;
  double ms = 0;
  double roundTripMs = 0;
  double fps = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool audio = false;
  std::int32_t underruns = 0;
  std::int32_t outputGaps = 0;
  std::uint64_t revision = 0;
};

class Hub : public QObject {
  Q_OBJECT

 public:
  static constexpr int kLogLines = 400;

  static Hub& get();

  Status status(const std::string& key);
  QStringList log(const std::string& key);
  // Runs `edit` on the input's status under the lock; with `notify` the
  // revision rises and `changed` follows.
  void setStatus(const std::string& key, const std::function<void(Status&)>& edit, bool notify);
  // Appends the text's lines (a carriage return before a line feed dropped).
  void addLog(const std::string& key, const QString& text);
  void drop(const std::string& key);
  // Forgets every input's status and log (a test's fresh production).
  void resetForTests();

 Q_SIGNALS:
  void changed(const QString& key);
  void logged(const QString& key);
  void pythonChanged();

 private:
  Hub() = default;

  std::mutex mutex_;
  std::map<std::string, Status> statuses_;
  std::map<std::string, QStringList> logs_;
};

}  // namespace brv::custom
