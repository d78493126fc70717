// The scoreboard readers at run time. One Runtime per process, on the GUI
// thread: a 40 ms tick decides which reader is due, takes its input's
// newest frame and posts a job to the reader's own worker thread; the job
// reads the regions with the help of a small pool and its result comes back
// to the GUI thread as a queued call, where the readings are judged, the
// reader's data source is republished and the scoreboard follows.
//
// Everything but the worker and pool threads is GUI-thread state.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include "show/scoreocr/readers.h"
#include "show/scoreocr/region_job.h"
#include "show/scoreocr/serial_worker.h"

namespace brv {
class Engine;
class FunctionEngine;
}

namespace brv::ocr {

// A reader's reads per second, held to 0.2 to 30 (0.2 when it is not a number).
inline double clampedRate(double rate) {
  return std::clamp(std::isnan(rate) ? 0.2 : rate, 0.2, 30.0);
}

// What the window and the state document show of one reader.
struct ReaderLive {
  QImage frozen;   // non-null while the reader is frozen
  QImage preview;  // the last picture handed over for display
  std::map<std::string, RegionReading> readings;  // by region id
  double readsPerSecond = 0;
  double lastMs = 0;
  int lastRecognised = 0;
  int lastRegionCount = 0;
  QString status;  // why the last start found no picture; empty otherwise
  bool boardShown = true;
  std::string hiddenBy;  // the gate region's name while the board is hidden
};

struct Candidate {
  std::string text;
  int count = 0;
};

struct SeenText {
  std::string text;
  double time = 0;
};

// The pacing and stable-read state of one reader.
struct ReaderSlot {
  std::atomic<bool> busy{false};
  double lastStart = -1e9;
  double lastPreview = -1e9;
  std::deque<double> completions;
  std::map<std::string, Candidate> candidates;
  std::map<std::string, double> firstSeen;
  std::set<std::string> acceptedIds;
  std::map<std::string, int> direction;
  std::map<std::string, SeenText> lastSeen;
  std::map<std::string, std::string> gateRefs;
  std::string lastPublished;
  double lastClock = -1;
  double clockChangedAt = -1e9;
  bool clockDown = true;
  std::vector<std::function<void()>> doneCallbacks;
  bool rerun = false;
  std::string rerunFilter;
  std::vector<std::function<void()>> pendingCallbacks;

  // What a start or stop of the reader begins afresh.
  void clearReadingState();
};

class Runtime : public QObject {
  Q_OBJECT

 public:
  static Runtime& get();

  // ---- set-up (the module; tests inject their own) -------------------------
  // Milliseconds of the time base every pacing and stability time uses.
  void setClock(std::function<double()> clock);
  double now() const;
  // Where the scoreboard's named functions run; null leaves boards alone.
  void setFunctions(FunctionEngine* functions) { functions_ = functions; }
  FunctionEngine* functions() const { return functions_; }
  // Whose inputs the readers read; null reads no picture.
  void setEngine(Engine* engine) { engine_ = engine; }
  Engine* engine() const { return engine_; }
  // Creates the pool: `workers` helper threads for the regions of a job.
  void startPool(int workers);
  int poolSize() const { return static_cast<int>(pool_.size()); }
  // Starts the tick at this interval.
  void startTimer(int intervalMs);
  // How one region is read (tests count reads); empty restores readRegion.
  void setRegionReader(RegionReader read) { read_ = std::move(read); }
  // Stops the timer and joins every thread; queued jobs are dropped.
  void shutdown();
  bool stopped() const { return stopping_; }
  // Makes a runtime that was shut down usable again, for its module started
  // once more in the same process: the stopped threads go, and every
  // reader's live state, slot and cached region is forgotten.
  void reopen();

  // ---- the readers' live state ---------------------------------------------
  ReaderLive* live(const std::string& id);
  ReaderLive& liveFor(const std::string& id);
  ReaderSlot& slotFor(const std::string& id);
  ReaderSlot* slot(const std::string& id);
  int watchers(const std::string& id) const;
  void watch(const std::string& id, bool on);
  // Forgets a removed reader: live state and slot now; its worker and cached
  // regions once its job in flight has been delivered.
  void forget(const std::string& id);
  // Worker threads of readers that still have one (tests).
  int readerWorkerCount() const { return static_cast<int>(readerWorkers_.size()); }
  bool hasWorker(const std::string& id) const { return readerWorkers_.count(id) != 0; }
  const RegionCache& cache() const { return cache_; }

  // ---- pacing ---------------------------------------------------------------
  void tick();
  void start(const OcrReader& reader, const std::string& regionFilter, bool running, bool watched,
             bool force);
  // Reads the reader once now (one region, or all for an empty id); `done`
  // runs on the GUI thread once that read has ended.
  void testRead(const std::string& readerId, const std::string& regionId,
                std::function<void()> done);
  void parallelFor(int n, const std::function<void(int)>& fn);

  // ---- the GUI-thread end of a job ------------------------------------------
  void deliver(const std::string& readerId, const std::shared_ptr<JobResult>& result,
               bool running);
  // Applies the regions whose value changed in this delivery to the scoreboard.
  void applyFields(const OcrReader& reader, const std::vector<const OcrRegion*>& changed);
  // Every reader's data source in the shape of its regions.
  void syncSources();

 private:
  Runtime() = default;
  void finish(const std::string& readerId);
  void rerunPending(const std::string& readerId);
  void runDoneCallbacks(ReaderSlot& slot);
  void retireWorker(const std::string& readerId);
  void publish(const OcrReader& reader, ReaderSlot& slot, const ReaderLive& live);
  void followClock(const OcrReader& reader, ReaderSlot& slot, const RegionReading& reading,
                   double now);

  std::map<std::string, ReaderLive> live_;
  std::map<std::string, std::unique_ptr<ReaderSlot>> slots_;
  std::map<std::string, int> watchers_;
  std::map<std::string, std::unique_ptr<SerialWorker>> readerWorkers_;
  std::set<std::string> retiring_;  // removed while their job ran
  std::vector<std::unique_ptr<SerialWorker>> pool_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> poolStopped_{false};
  RegionCache cache_;
  QTimer timer_;
  double lastSourceSync_ = -1e9;
  std::function<double()> clock_;
  FunctionEngine* functions_ = nullptr;
  Engine* engine_ = nullptr;
  RegionReader read_;
};

// The operations the window, the functions and the state document use.
ReaderLive* live(const std::string& id);
bool frozen(const std::string& id);
void setFrozen(const std::string& id, bool on);
// Stores the flag and begins the stable-read filter afresh, changed or not.
void setRunning(const std::string& id, bool on);
void watch(const std::string& id, bool on);
void testRead(const std::string& readerId, const std::string& regionId, std::function<void()> done);
// The slant of a region's digits in its reader's held or current picture; 0
// without reader, region or picture.
double detectRegionSkew(const std::string& readerId, const std::string& regionId);

// The pool size for a machine with this many hardware threads.
int poolWorkersFor(unsigned hardwareThreads);

}  // namespace brv::ocr
