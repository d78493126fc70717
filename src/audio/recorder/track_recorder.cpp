/*
 * Records engine taps into WAV files. start opens a file and a tap per chosen track and then
 * launches the thread; that thread moves queued sound from the rings to the files until stop joins
 * it, drains the rest and closes everything. The writers belong to the thread while it runs and to
 * the caller of start or stop otherwise, so only the file list and the error text need the mutex.
 */
#include "audio/recorder/track_recorder.h"

#include <QDateTime>
#include <QDir>
#include <chrono>
#include <set>

#include "app/thread_role.h"
#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "state/api_error.h"

namespace brv::audio {

namespace {

constexpr std::size_t kChunkFrames = 4800;
constexpr auto kCadence = std::chrono::milliseconds(20);
// Rewriting the headers now and then keeps the sizes in a file nearly current should the process
// end without stop.
constexpr auto kHeaderRefresh = std::chrono::seconds(5);

}  // namespace

TrackRecorder::TrackRecorder(PlanSource plan, EngineSource engine)
    : plan_(std::move(plan)), engine_(std::move(engine)) {}

// A std::thread destroyed while joinable ends the process, so a running recording is stopped
// first.
TrackRecorder::~TrackRecorder() { stop(); }

std::vector<std::string> TrackRecorder::files() const {
  std::lock_guard lock(filesLock_);
  return files_;
}

std::string TrackRecorder::error() const {
  std::lock_guard lock(filesLock_);
  return error_;
}

// Members are changed only after every file is open, so a throw leaves the recorder idle with its
// previous file list and error.
void TrackRecorder::start() {
  if (running()) return;
  const Plan plan = plan_();
  if (!QDir().mkpath(QString::fromStdString(plan.folder)))
    throw ApiError("Unable to create the folder " + plan.folder);
  const std::string stamp =
      QDateTime::currentDateTime().toString("yyyy-MM-dd hh-mm-ss").toStdString();

  // The tracks to record with their 1-based positions in the whole list.
  std::vector<std::pair<int, const RecorderTrack*>> chosen;
  // Counts skipped tracks as well: if the first of two unnamed tracks is disabled, the other is
  // still called "Track 2".
  int position = 0;
  for (const RecorderTrack& track : plan.tracks) {
    ++position;
    if (track.enabled && !(track.source == "Inputs" && track.inputs.empty()))
      chosen.emplace_back(position, &track);
  }
  if (chosen.empty()) throw ApiError("No track to record: tick inputs for a track (Audio Recorder)");
  AudioEngine* engine = engine_();
  if (!engine) throw ApiError("The audio engine is not running");

  std::vector<std::unique_ptr<Writer>> writers;
  std::vector<std::string> paths;
  for (const auto& [pos, track] : chosen) {
    // Equal names and a restart within the same second would otherwise
    // share a path: later ones are numbered instead of truncating a file.
    const std::set<std::string> taken(paths.begin(), paths.end());
    const std::string path =
        freePath(plan.folder, stamp + " - " + trackFileTitle(*track, pos) + ".wav", taken);
    auto w = std::make_unique<Writer>();
    if (!w->file.open(path)) {
      // Undoes the tracks opened so far, as their taps would otherwise stay in the engine.
      for (auto& done : writers) {
        done->file.close();
        engine->removeTap(done->tap);
      }
      throw ApiError("Unable to write " + path);
    }
    w->tap = engine->addTap(trackTapSource(*track), 2);
    w->tap->ring.flush();  // the file starts with the sound mixed from now on
    paths.push_back(path);
    writers.push_back(std::move(w));
  }

  {
    std::lock_guard lock(filesLock_);
    files_ = std::move(paths);
    error_.clear();
  }
  writers_ = std::move(writers);
  tapEngine_ = engine;
  stopRequested_.store(false, std::memory_order_release);
  running_.store(true, std::memory_order_release);
  startedMs_ = double(QDateTime::currentMSecsSinceEpoch());
  // The thread comes last because run uses writers_ and stopRequested_ as soon as it starts.
  thread_ = std::thread([this] { run(); });
}

void TrackRecorder::stop() {
  if (!running()) return;
  stopRequested_.store(true, std::memory_order_release);
  // The join must precede the drain below, so that two threads never read one ring or write one
  // file. That drain picks up the sound queued since the thread's last pass.
  if (thread_.joinable()) thread_.join();
  for (auto& w : writers_) {
    drain(*w);
    if (w->file.isOpen() && !w->file.close()) fail(*w);
    if (tapEngine_) tapEngine_->removeTap(w->tap);
  }
  writers_.clear();
  tapEngine_ = nullptr;
  // Cleared last, so running() stays true until every file is closed.
  running_.store(false, std::memory_order_release);
}

void TrackRecorder::run() {
  setThreadRole(ThreadRole::Interactive, 0);
  auto lastRefresh = std::chrono::steady_clock::now();
  while (!stopRequested_.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(kCadence);
    for (auto& w : writers_) drain(*w);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRefresh > kHeaderRefresh) {
      for (auto& w : writers_)
        if (w->file.isOpen() && !w->file.writeHeader(true)) fail(*w);
      lastRefresh = now;
    }
  }
}

// With 5000 frames queued it reads 4800, then 200, then 0 and returns. After a failed append the
// next round takes the failed branch and discards the rest.
void TrackRecorder::drain(Writer& w) {
  float work[kChunkFrames * 2];
  for (;;) {
    if (w.failed) {  // a failed track's tap is still emptied
      w.tap->ring.drop(w.tap->ring.queued());
      return;
    }
    const std::size_t n = w.tap->ring.read(work, kChunkFrames);
    if (n == 0) return;
    if (!w.file.append(work, n)) fail(w);
  }
}

// Acts once per track, and the error text keeps the first failing path. The other tracks go on
// recording.
void TrackRecorder::fail(Writer& w) {
  if (w.failed) return;
  w.failed = true;
  w.file.closeAfterFailure();  // keeps what reached the disk readable
  std::lock_guard lock(filesLock_);
  if (error_.empty()) error_ = "Unable to write " + w.file.path();
}

}  // namespace brv::audio
