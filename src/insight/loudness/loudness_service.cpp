// The measuring thread, the history ring and the summary document.
#include "insight/loudness/loudness_service.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "insight/loudness/loudness_config.h"

namespace brv {

namespace {

constexpr float kNone = -std::numeric_limits<float>::infinity();

// Stands in for a meter before the first start(); level() turns the infinities into null.
loud::Readings emptyReadings() {
  const double none = -std::numeric_limits<double>::infinity();
  return {none, none, none, 0, none, none, none, none, none, none, 0};
}

// Below the meter's floor a level is silence: null, as the window shows
// "–", not the -878 LUFS a fading window computes.
nlohmann::json level(double x) {
  if (!std::isfinite(x) || x < -99) return nullptr;
  // Two decimals: -23.456 becomes -23.46.
  return std::round(x * 100) / 100;
}

}  // namespace

LoudnessService& LoudnessService::get() {
  static LoudnessService service;
  return service;
}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// at the latest.
LoudnessService::~LoudnessService() { stop(); }

std::shared_ptr<AudioTap> LoudnessService::addTap(const std::string& source) {
  return audio_ ? audio_->addTap(source, 2) : nullptr;
}

void LoudnessService::removeTap(const std::shared_ptr<AudioTap>& tap) {
  if (audio_ && tap) audio_->removeTap(tap);
}

void LoudnessService::start() {
  if (running_) return;
  {
    std::lock_guard lock(mutex_);
    meter_ = std::make_unique<loud::Meter>(2, 48000);
    // record() is called back from process() with mutex_ already held, so it must not lock it
    // again.
    meter_->onBlock = [this](double m, double s) { record(m, s); };
    history_.assign(kHistory, HistoryPoint{kNone, kNone});
    source_ = loudnessConfig().source;
    if (const std::string canonical = loudnessSourceSpec(source_); !canonical.empty()) source_ = canonical;
    tap_ = addTap(source_);
  }
  // Set before the thread exists, since its loop ends as soon as it sees false.
  running_ = true;
  thread_ = std::thread(&LoudnessService::threadMain, this);
}

void LoudnessService::stop() {
  if (!running_) return;
  running_ = false;
  // Joins before taking the lock: the thread needs mutex_ for each pass, so waiting for it with
  // the mutex held could deadlock.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  removeTap(tap_);
  tap_.reset();
}

void LoudnessService::setSource(const std::string& text) {
  const std::string canonical = loudnessSourceSpec(text);
  if (canonical.empty()) return;
  std::lock_guard lock(mutex_);
  // The same source with an open tap keeps its measurement; without a tap, the call tries to open
  // one again.
  if (canonical == source_ && tap_) return;
  if (running_ && tap_) removeTap(tap_);
  tap_.reset();
  source_ = canonical;
  if (running_) tap_ = addTap(source_);
  // Starts afresh so that levels of the old mix don't count towards the new one.
  if (meter_) meter_->reset();
  historyPos_ = historyCount_ = 0;
}

std::string LoudnessService::source() const {
  std::lock_guard lock(mutex_);
  return source_;
}

void LoudnessService::reset() {
  std::lock_guard lock(mutex_);
  if (meter_) meter_->reset();
  historyPos_ = historyCount_ = 0;
}

loud::Readings LoudnessService::readings() const {
  std::lock_guard lock(mutex_);
  return meter_ ? meter_->readings() : emptyReadings();
}

std::vector<HistoryPoint> LoudnessService::history(std::size_t n) const {
  std::lock_guard lock(mutex_);
  const std::uint64_t m = std::min<std::uint64_t>(n, historyCount_);
  std::vector<HistoryPoint> out;
  out.reserve(m);
  // Returns the newest m points, oldest first. With m = 3 and historyPos_ = 1 it reads slots
  // kHistory-2, kHistory-1 and 0; adding kHistory keeps the unsigned difference from wrapping
  // below zero.
  for (std::uint64_t i = 0; i < m; ++i)
    out.push_back(history_[(historyPos_ + kHistory - m + i) % kHistory]);
  return out;
}

std::uint64_t LoudnessService::historyCount() const {
  std::lock_guard lock(mutex_);
  return historyCount_;
}

void LoudnessService::record(double momentary, double shortTerm) {
  // Runs inside Meter::process, under the mutex.
  if (history_.size() != kHistory) return;
  history_[historyPos_] = {static_cast<float>(momentary), static_cast<float>(shortTerm)};
  historyPos_ = (historyPos_ + 1) % kHistory;
  // Stops at kHistory; from then on each new point overwrites the oldest.
  historyCount_ = std::min<std::uint64_t>(historyCount_ + 1, kHistory);
}

void LoudnessService::threadMain() {
  std::vector<float> buffer(kChunk * 2);
  while (running_) {
    std::shared_ptr<AudioTap> tap;
    {
      std::lock_guard lock(mutex_);
      // The shared copy keeps the tap alive while its ring is read without the lock, even if
      // setSource() swaps it meanwhile.
      tap = tap_;
    }
    std::size_t n = 0;
    if (tap && tap->channels == 2) n = tap->ring.read(buffer.data(), kChunk);
    if (n == 0) {
      // No tap, a tap that isn't stereo or an empty ring all end here; the short sleep keeps the
      // loop from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    std::lock_guard lock(mutex_);
    // A chunk from a tap replaced since the read is dropped, so it can't leak into the new
    // source's measurement. While paused, chunks are still read but discarded, so resuming doesn't
    // measure a backlog.
    if (tap == tap_ && !paused && meter_) meter_->process(buffer.data(), n);
  }
}

nlohmann::json LoudnessService::toJson() const {
  loud::Readings r;
  std::string source;
  {
    std::lock_guard lock(mutex_);
    // Readings and source are copied under one lock so that they belong together; the document is
    // built after it is released.
    r = meter_ ? meter_->readings() : emptyReadings();
    source = source_;
  }
  const LoudnessConfig c = loudnessConfig();
  return {{"source", source},
          {"paused", paused.load()},
          {"momentary", level(r.momentary)},
          {"shortTerm", level(r.shortTerm)},
          {"integrated", level(r.integrated)},
          {"range", level(r.range)},
          {"truePeakMax", level(r.truePeakMax)},
          {"truePeakL", level(r.truePeakL)},
          {"truePeakR", level(r.truePeakR)},
          {"samplePeakMax", level(r.samplePeakMax)},
          {"maxMomentary", level(r.maxMomentary)},
          {"maxShortTerm", level(r.maxShortTerm)},
          {"seconds", std::round(r.seconds * 10) / 10},
          {"target", c.target},
          {"preset", c.preset},
          {"tpLimit", c.tpLimit},
          {"tolerance", c.tolerance}};
}

}  // namespace brv
