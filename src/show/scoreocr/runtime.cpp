/*
 * Paces the scoreboard readers and hands their reads to worker threads. A timer tick or a test
 * read leads to start, which picks a held or current picture, marks the reader's slot busy and
 * posts a job to that reader's worker; the result is queued back to the runtime's own thread. A
 * slot has one job at a time, so a test read asked for meanwhile is kept in the slot and started
 * after the current one ends. A start that gets no job under way goes through finish, so its
 * waiting callbacks still run. Shutdown must come before reopen, which does nothing on a runtime
 * that is still going.
 */
#include "show/scoreocr/runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "app/queued_call.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "show/scoreocr/frame_image.h"
#include "show/scoreocr/input_picture.h"
#include "show/scoreocr/region_picture.h"
#include "show/scoreocr/seven_segment.h"

namespace brv::ocr {

namespace {

// What the caller of parallelFor and its helper tasks share.
struct ForState {
  // The next index to claim. Each thread takes one with a single atomic step, so no index runs
  // twice; values of n or more mean the work has run out.
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable done;
  // Helper tasks posted but not yet ended, guarded by the mutex.
  int pending = 0;
  int n = 0;
  std::function<void(int)> fn;
};

// Shrinks only what is wider than 1600: 1920x1080 becomes 1280x720, while a picture 1600 wide is
// returned as it is.
QImage previewOf(const QImage& picture) {
  if (picture.isNull() || picture.width() <= 1600) return picture;
  return picture.scaledToWidth(1280, Qt::SmoothTransformation);
}

}  // namespace

// Pacing times, the busy flag, gate references and waiting callbacks stay, so a job in flight and
// its callers are not disturbed.
void ReaderSlot::clearReadingState() {
  candidates.clear();
  firstSeen.clear();
  acceptedIds.clear();
  direction.clear();
  lastSeen.clear();
  lastPublished.clear();
  lastClock = -1;
}

Runtime& Runtime::get() {
  // Lives until the process ends; shutdown joins its threads before that.
  static Runtime* runtime = new Runtime;
  return *runtime;
}

void Runtime::setClock(std::function<double()> clock) { clock_ = std::move(clock); }

double Runtime::now() const { return clock_ ? clock_() : steadyMs(); }

void Runtime::startPool(int workers) {
  if (stopping_) return;
  // Tops the pool up to the wanted size and never shrinks it: with 2 threads present, asking for 3
  // adds one and asking for 1 adds none.
  for (int i = static_cast<int>(pool_.size()); i < workers; ++i)
    pool_.push_back(std::make_unique<SerialWorker>());
}

void Runtime::startTimer(int intervalMs) {
  // A second connection would run the tick twice per timeout, so a restarted timer only gets its
  // interval set again.
  static bool connected = false;
  if (!connected) {
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    connected = true;
  }
  timer_.setInterval(intervalMs);
  timer_.start();
}

void Runtime::reopen() {
  if (!stopping_) return;
  // Stopped workers are dropped rather than revived, so the pool and the timer have to be started
  // again after this.
  pool_.clear();
  readerWorkers_.clear();
  retiring_.clear();
  live_.clear();
  slots_.clear();
  watchers_.clear();
  cache_.clear();
  lastSourceSync_ = -1e9;
  poolStopped_ = false;
  stopping_ = false;
}

void Runtime::shutdown() {
  timer_.stop();
  stopping_ = true;
  for (auto& worker : pool_) worker->stop();
  // Set only after the pool threads have stopped, and before the reader workers are. A reader
  // thread may be waiting in parallelFor for a helper task that was dropped; this flag ends that
  // wait, and without it stopping the reader's worker could hang.
  poolStopped_ = true;
  for (auto& [id, worker] : readerWorkers_) worker->stop();
}

ReaderLive* Runtime::live(const std::string& id) {
  const auto it = live_.find(id);
  return it == live_.end() ? nullptr : &it->second;
}

ReaderLive& Runtime::liveFor(const std::string& id) { return live_[id]; }

ReaderSlot& Runtime::slotFor(const std::string& id) {
  std::unique_ptr<ReaderSlot>& slot = slots_[id];
  if (!slot) slot = std::make_unique<ReaderSlot>();
  return *slot;
}

ReaderSlot* Runtime::slot(const std::string& id) {
  const auto it = slots_.find(id);
  return it == slots_.end() ? nullptr : it->second.get();
}

int Runtime::watchers(const std::string& id) const {
  const auto it = watchers_.find(id);
  return it == watchers_.end() ? 0 : it->second;
}

void Runtime::watch(const std::string& id, bool on) {
  int& count = watchers_[id];
  // Held at zero so that a surplus "off" cannot cancel a later "on": from 0, off gives 0 and the
  // next on gives 1.
  count = std::max(0, count + (on ? 1 : -1));
}

void Runtime::forget(const std::string& id) {
  live_.erase(id);
  watchers_.erase(id);
  ReaderSlot* s = slot(id);
  if (s && s->busy) {
    // The job in flight still delivers: the slot keeps its callbacks until then.
    retiring_.insert(id);
    return;
  }
  slots_.erase(id);
  retireWorker(id);
}

void Runtime::retireWorker(const std::string& id) {
  if (const auto it = readerWorkers_.find(id); it != readerWorkers_.end()) {
    // The worker stops before its cached regions are erased, because a job still running could
    // otherwise put entries back.
    it->second->stop();
    readerWorkers_.erase(it);
  }
  cache_.eraseReader(id);
}

void Runtime::tick() {
  const double t = now();
  // A copy, so the loop stays valid even if a callback run from start edits the readers.
  const std::vector<OcrReader> list = readers();
  if (t - lastSourceSync_ >= 500) {
    lastSourceSync_ = t;
    syncSources();
  }
  for (const OcrReader& reader : list) {
    const bool watched = watchers(reader.id) > 0;
    if (!reader.running && !watched) continue;
    // A removed reader whose last job is still out must not be given new work.
    if (retiring_.count(reader.id)) continue;
    ReaderSlot& s = slotFor(reader.id);
    if (s.busy) continue;
    if (reader.running) {
      // A rate of 5 makes the reader due after 200 ms, and a rate of 0 is raised to 0.2, which is
      // 5000 ms. A reader that is watched but not running is read every 500 ms instead.
      if (t - s.lastStart >= 1000.0 / clampedRate(reader.rate)) start(reader, "", true, watched, false);
    } else if (t - s.lastStart >= 500) {
      start(reader, "", false, watched, false);
    }
  }
}

void Runtime::start(const OcrReader& reader, const std::string& regionFilter, bool running,
                    bool watched, bool force) {
  if (stopping_) return;
  const std::string id = reader.id;
  ReaderLive& live = liveFor(id);
  ReaderSlot& s = slotFor(id);
  const double t = now();
  // Noted before a picture is looked for, so a reader without one tries again at its own pace and
  // not on every tick.
  s.lastStart = t;

  Job job;
  job.readerId = id;
  if (!live.frozen.isNull()) {
    job.picture = live.frozen;
  } else {
    const InputState* input = std::as_const(Store::get()).input(reader.input);
    if (!input) {
      live.status = reader.input.empty()
                        ? QStringLiteral("Choose the input that shows the scoreboard")
                        : QStringLiteral("The input was removed: choose another one");
      // Nothing to read until the operator chooses again: the reader's
      // thread goes (a later start makes it anew).
      retireWorker(id);
      finish(id);
      return;
    }
    Source* source = engine_ ? engine_->sources().source(reader.input) : nullptr;
    std::shared_ptr<const VideoFrame> frame = source ? source->feed->current() : nullptr;
    if (!frame) {
      live.status = QStringLiteral("The input has no picture yet");
      finish(id);
      return;
    }
    // A frame the CPU can read goes to the worker as it is, kept alive by the shared pointer. Any
    // other has to be turned into a picture here, before the job is posted.
    if (cpuReadable(*frame)) {
      job.frame = std::move(frame);
    } else {
      job.picture = inputPicture(*engine_, reader.input);
      if (job.picture.isNull()) {
        live.status = QStringLiteral("The input's picture cannot be read");
        finish(id);
        return;
      }
    }
  }
  live.status.clear();

  // While the board is hidden, only the gate regions are read, enough to notice its return. A
  // forced read, a read of one region, or a reader without gate regions is not narrowed.
  const bool gating = !live.boardShown && !force && regionFilter.empty() && !reader.regions.empty() &&
                      std::any_of(reader.regions.begin(), reader.regions.end(),
                                  [](const OcrRegion& r) { return r.gate; });
  for (const OcrRegion& region : reader.regions) {
    if (gating && !region.gate) continue;
    if (!regionFilter.empty() && region.id != regionFilter) continue;
    job.regions.push_back(region);
  }
  job.running = running;
  job.force = force;
  // Previews are made only for a watched reader and at least 240 ms apart, however fast it reads.
  job.preview = watched && t - s.lastPreview >= 240;
  if (job.preview) s.lastPreview = t;
  job.refreshMs = std::max(reader.textEveryMs, 250.0);
  // Set before posting, so nothing can start a second job for this reader while the first is on
  // its way.
  s.busy = true;

  std::unique_ptr<SerialWorker>& worker = readerWorkers_[id];
  if (!worker) worker = std::make_unique<SerialWorker>();
  JobTools tools;
  tools.cache = &cache_;
  tools.parallelFor = [this](int n, const std::function<void(int)>& fn) { parallelFor(n, fn); };
  tools.poolSize = poolSize();
  // The worker gets its own copy of the clock and the region reader, and does not touch the
  // members.
  tools.clock = clock_ ? clock_ : std::function<double()>(&steadyMs);
  tools.read = read_;
  const bool posted = worker->post([this, job = std::move(job), tools = std::move(tools), running] {
    std::shared_ptr<JobResult> result = runJob(job, tools);
    const std::string readerId = job.readerId;
    queueCall(this, [this, readerId, result, running] { deliver(readerId, result, running); });
  });
  if (!posted) {
    // A refused job will never be delivered, so the slot is freed here; left busy, the reader
    // would not be read again.
    s.busy = false;
    finish(id);
  }
}

void Runtime::parallelFor(int n, const std::function<void(int)>& fn) {
  if (n <= 0) return;
  // Shared ownership, because a helper may still be letting go of the mutex when the caller has
  // already returned.
  auto state = std::make_shared<ForState>();
  state->n = n;
  state->fn = fn;
  // The caller works too, so one helper fewer than n is enough: n = 5 with a pool of 3 gives four
  // threads, n = 2 gives two, and an empty pool leaves it all to the caller.
  const int extra = std::min<int>(n - 1, static_cast<int>(pool_.size()));
  state->pending = extra;
  const auto loop = [this](ForState& st) {
    // Once shutdown begins no further index is claimed, so the call can then return with some
    // indexes not run.
    while (!stopping_) {
      const int i = st.next++;
      if (i >= st.n) break;
      st.fn(i);
    }
  };
  for (int w = 0; w < extra; ++w) {
    const bool posted = pool_[w]->post([state, loop] {
      loop(*state);
      std::lock_guard<std::mutex> lock(state->mutex);
      if (--state->pending == 0) state->done.notify_all();
    });
    if (!posted) {
      std::lock_guard<std::mutex> lock(state->mutex);
      // A task that was not taken will never count itself off, so it is done here.
      --state->pending;
    }
  }
  loop(*state);
  std::unique_lock<std::mutex> lock(state->mutex);
  // The wait wakes every 50 ms to look at poolStopped_, since stopping the pool does not signal
  // this condition. Until then the caller must stay, as fn may refer to its local variables.
  while (state->pending >= 1 && !poolStopped_)
    state->done.wait_for(lock, std::chrono::milliseconds(50));
}

void Runtime::runDoneCallbacks(ReaderSlot& s) {
  std::vector<std::function<void()>> callbacks;
  // Swapped out first, so a callback that asks for another read adds to a fresh list and not to
  // the one being walked.
  callbacks.swap(s.doneCallbacks);
  for (const auto& callback : callbacks)
    if (callback) callback();
}

void Runtime::finish(const std::string& readerId) {
  runDoneCallbacks(slotFor(readerId));
  // Looked up again because a callback may have removed the reader and its slot.
  ReaderSlot* s = slot(readerId);
  if (s && s->rerun) QTimer::singleShot(0, this, [this, readerId] { rerunPending(readerId); });
}

void Runtime::rerunPending(const std::string& readerId) {
  ReaderSlot* s = slot(readerId);
  // If a tick got in first and the slot is busy, the request stays marked and is picked up when
  // that read finishes.
  if (!s || !s->rerun || s->busy) return;
  s->rerun = false;
  s->doneCallbacks = std::move(s->pendingCallbacks);
  s->pendingCallbacks.clear();
  OcrReader reader;
  if (findReader(readerId, reader))
    start(reader, s->rerunFilter, reader.running, watchers(readerId) > 0, true);
  else
    finish(readerId);
}

void Runtime::testRead(const std::string& readerId, const std::string& regionId,
                       std::function<void()> done) {
  OcrReader reader;
  if (!findReader(readerId, reader)) {
    if (done) done();
    return;
  }
  ReaderSlot& s = slotFor(readerId);
  if (s.busy) {
    // Requests made during one read are merged: "a" then "a" stays "a", while "a" then "b" becomes
    // the empty filter, which means all regions. Once empty it stays empty, so no asked region is
    // missed.
    if (s.rerun && s.rerunFilter != regionId)
      s.rerunFilter.clear();
    else
      s.rerunFilter = regionId;
    s.rerun = true;
    // Kept apart from doneCallbacks, because the read in flight began before this request and its
    // end must not answer it.
    s.pendingCallbacks.push_back(std::move(done));
    return;
  }
  // Added before start, which may finish at once when there is no picture.
  s.doneCallbacks.push_back(std::move(done));
  start(reader, regionId, reader.running, watchers(readerId) > 0, true);
}

// ---- the operations of the window, the functions and the state document ----

ReaderLive* live(const std::string& id) { return Runtime::get().live(id); }

bool frozen(const std::string& id) {
  const ReaderLive* l = Runtime::get().live(id);
  return l && !l->frozen.isNull();
}

void setFrozen(const std::string& id, bool on) {
  ReaderLive& l = Runtime::get().liveFor(id);
  if (!on) {
    l.frozen = QImage();
    return;
  }
  OcrReader reader;
  if (!findReader(id, reader)) return;
  Engine* engine = Runtime::get().engine();
  // A null picture means not frozen, so a failed grab leaves the reader live and its preview
  // unchanged.
  l.frozen = engine ? inputPicture(*engine, reader.input) : QImage();
  if (!l.frozen.isNull()) l.preview = previewOf(l.frozen);
}

void setRunning(const std::string& id, bool on) {
  editReader(id, [on](OcrReader& r) { r.running = on; }, true);
  Runtime::get().slotFor(id).clearReadingState();
}

void watch(const std::string& id, bool on) { Runtime::get().watch(id, on); }

void testRead(const std::string& readerId, const std::string& regionId, std::function<void()> done) {
  Runtime::get().testRead(readerId, regionId, std::move(done));
}

double detectRegionSkew(const std::string& readerId, const std::string& regionId) {
  OcrReader reader;
  if (!findReader(readerId, reader)) return 0;
  const auto region = std::find_if(reader.regions.begin(), reader.regions.end(),
                                   [&](const OcrRegion& r) { return r.id == regionId; });
  if (region == reader.regions.end()) return 0;
  const ReaderLive* l = Runtime::get().live(readerId);
  Engine* engine = Runtime::get().engine();
  // The held picture comes first, so a frozen reader is measured on the picture it is held at.
  QImage picture = l ? l->frozen : QImage();
  if (picture.isNull() && engine) picture = inputPicture(*engine, reader.input);
  if (picture.isNull()) return 0;
  SegSettings settings;
  settings.dark = region->invert;
  settings.threshold = region->threshold;
  return detectSkew(regionGray(picture, *region), settings);
}

int poolWorkersFor(unsigned hardwareThreads) {
  // 0, the standard library's answer for an unknown count, gives 1 as well. From there 4 to 7
  // threads give 1, 8 to 11 give 2, and 12 or more give 3.
  if (hardwareThreads < 4) return 1;
  return static_cast<int>(std::min(hardwareThreads / 4, 3u));
}

}  // namespace brv::ocr
