// The script runner: starts and stops named scripts, each on its own thread
// with its own JavaScript engine, and keeps the script output log. One
// object for the process; it lives on the GUI thread, and its table of runs
// and its log may be read from any thread.
#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/edit_authors.h"
#include "state/call_origin.h"

class QJSEngine;
class QThread;

namespace brv {

class FunctionEngine;

class Scripting : public QObject {
  Q_OBJECT

 public:
  // One started script.
  struct Run {
    std::string name;
    std::atomic<bool> stopping{false};
    // Guards `engine`: `stop` interrupts a live engine or none.
    std::mutex lock;
    QJSEngine* engine = nullptr;
    QThread* thread = nullptr;  // GUI thread only
    // Runs the script's API.Function calls (on the GUI thread); null before
    // init, when they fail.
    FunctionEngine* functions = nullptr;
    // Who made the script: its calls run with this origin.
    CallOrigin origin;
    // Who started it: what its calls change is that author's.
    EditAuthor author;
    // The remote caller whose call started it (empty: none): its heavy
    // calls wait for that caller's turn, readied first, as the caller's own
    // calls do.
    std::string turnCaller;
  };

  // The log keeps at most this many lines; past it the oldest 100 go.
  static constexpr int kMaxLines = 500;
  static constexpr int kDropLines = 100;
  // How long quitting waits for each run's thread.
  static constexpr int kQuitWaitMs = 1500;

  static Scripting& get();

  // Connects the quit handler; the scripts started from now on run their
  // functions through `functions`.
  void init(FunctionEngine& functions);
  // The quit handler: from now on hand-overs to the GUI thread fail at once;
  // every run is stopped and its thread joined. A thread still alive at the
  // deadline is logged and left running, never destroyed.
  void quit();

  void start(const std::string& name, const std::string& code,
             CallOrigin origin = CallOrigin::Local);
  void stop(const std::string& name);
  void stopAll();
  bool isRunning(const std::string& name) const;
  std::vector<std::string> running() const;
  QStringList output() const;
  void clearOutput();
  Q_INVOKABLE void print(const QString& text);

  // True once quitting has begun: script calls that need the GUI thread fail.
  static bool quitting();
  // Waits, running GUI events, until no script runs; false at the deadline.
  bool waitUntilIdle(int ms);

 Q_SIGNALS:
  void changed();

 private:
  Scripting() = default;
  void threadEnded(const std::shared_ptr<Run>& run);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Run>> runs_;
  QStringList lines_;
  // Every run whose thread has not yet been handled as ended (GUI thread).
  std::vector<std::shared_ptr<Run>> live_;
  FunctionEngine* functions_ = nullptr;
};

}  // namespace brv
