/*
 * Records one sound source as a growing PCM file plus an index that maps times to frame numbers.
 * Live sound comes through pump and prepared sound through write; both end in append, which opens
 * a new index segment when the timing jumps. read uses the index to find the frames for a time,
 * and trim rewrites the file without its oldest part. mutex_ covers the files, the index and the
 * counters, while the tap is drained outside it.
 */
#include "show/replay/audio_recorder.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"

namespace brv {

namespace {

// 48000 frames per second divided by 1000 ms.
constexpr double kFramesPerMs = 48.0;

std::int64_t sizeOf(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  return info.exists() ? info.size() : 0;
}

}  // namespace

// Returns a reference to the one stored function, so assigning to it changes what trim calls in
// every recorder.
std::function<bool(const std::string&, const std::string&)>& AudioRecorder::renameOp() {
  static std::function<bool(const std::string&, const std::string&)> op =
      [](const std::string& from, const std::string& to) {
        return std::rename(from.c_str(), to.c_str()) == 0;
      };
  return op;
}

// Continues an existing recording: the index is loaded and the frame count is derived from the PCM
// file's size. Fewer than three channels are tapped as two.
AudioRecorder::AudioRecorder(const std::string& folder, const std::string& name,
                             const std::string& tapName, int channels, AudioEngine* audio)
    : channels_(channels < 3 ? 2 : channels), audio_(audio) {
  QDir().mkpath(QString::fromStdString(folder));
  pcmPath_ = folder + "/" + name + ".pcm";
  indexPath_ = folder + "/" + name + ".aidx";
  if (std::FILE* f = std::fopen(indexPath_.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    const long bytes = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // The integer division ignores an incomplete last entry: 40 bytes give two entries of 16
    // bytes.
    index_.resize(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(IndexEntry) : 0);
    if (!index_.empty()) index_.resize(std::fread(index_.data(), sizeof(IndexEntry), index_.size(), f));
    std::fclose(f);
  }
  // One stereo frame takes 4 bytes, two samples of 16 bits.
  framesWritten_ = std::max<std::int64_t>(sizeOf(pcmPath_) / 4, 0);
  // Finds the time at which the stored sound ends. With a last entry at 1000 ms and frame 480, and
  // 960 frames in the file, it is 1000 + 480 / 48 = 1010 ms.
  if (!index_.empty())
    expected_ = index_.back().time +
                static_cast<double>(framesWritten_ - index_.back().frame) / kFramesPerMs;
  if (!tapName.empty() && audio_) tap_ = audio_->addTap(tapName, channels_);
}

AudioRecorder::~AudioRecorder() {
  if (tap_ && audio_) audio_->removeTap(tap_);
  std::lock_guard lock(mutex_);
  closeAll();
}

void AudioRecorder::closeAll() {
  if (pcm_) std::fclose(pcm_);
  if (indexFile_) std::fclose(indexFile_);
  if (reader_) std::fclose(reader_);
  pcm_ = indexFile_ = reader_ = nullptr;
}

bool AudioRecorder::openWriters() {
  if (!pcm_) pcm_ = std::fopen(pcmPath_.c_str(), "ab");
  if (!indexFile_) indexFile_ = std::fopen(indexPath_.c_str(), "ab");
  return pcm_ && indexFile_;
}

void AudioRecorder::dropWaiting() {
  if (tap_) tap_->ring.drop(tap_->ring.queued());
}

void AudioRecorder::pump(double now) {
  if (!tap_) return;
  const std::size_t n = tap_->ring.queued();
  if (n == 0) return;
  const int ch = tap_->ring.channels();
  scratch_.resize(n * static_cast<std::size_t>(ch));
  const std::size_t got = tap_->ring.read(scratch_.data(), n);
  if (got == 0) return;
  std::vector<std::int16_t> stereo(got * 2);
  for (std::size_t i = 0; i < got; ++i) {
    float left = 0, right = 0;
    const float* frame = scratch_.data() + i * static_cast<std::size_t>(ch);
    // Folds channel pairs into stereo: with six channels, 0, 2 and 4 add up to the left and 1, 3
    // and 5 to the right. The sum can exceed full scale, hence the clamp below.
    for (int c = 0; c + 1 < ch; c += 2) {
      left += frame[c];
      right += frame[c + 1];
    }
    // With one channel the pair loop does not run, so the single sample goes to both sides.
    if (ch == 1) right = left = frame[0];
    stereo[2 * i] = static_cast<std::int16_t>(std::clamp(left * 32767.0f, -32768.0f, 32767.0f));
    stereo[2 * i + 1] =
        static_cast<std::int16_t>(std::clamp(right * 32767.0f, -32768.0f, 32767.0f));
  }
  // `now` belongs to the newest frame, so the block's start lies its duration earlier: 480 frames
  // begin 10 ms before `now`.
  const double d = static_cast<double>(got) * 1000.0 / 48000.0;
  std::lock_guard lock(mutex_);
  append(stereo.data(), static_cast<std::int64_t>(got), now - d);
}

void AudioRecorder::write(const std::int16_t* samples, std::int64_t frames, double time) {
  if (frames <= 0) return;
  std::lock_guard lock(mutex_);
  append(samples, frames, time);
}

// The caller must hold mutex_.
void AudioRecorder::append(const std::int16_t* samples, std::int64_t frames, double start) {
  if (!openWriters()) return;
  // Smaller deviations are treated as jitter and the sound simply follows on. If 1010 ms is
  // expected, a block at 1030 continues the segment, while one at 1060 opens a new one.
  if (index_.empty() || std::abs(start - expected_) > 40) {
    const IndexEntry entry{start, framesWritten_};
    index_.push_back(entry);
    std::fwrite(&entry, sizeof entry, 1, indexFile_);
    std::fflush(indexFile_);
    expected_ = start;
  }
  std::fwrite(samples, 4, static_cast<std::size_t>(frames), pcm_);
  std::fflush(pcm_);
  framesWritten_ += frames;
  expected_ += static_cast<double>(frames) * 1000.0 / 48000.0;
}

void AudioRecorder::read(float* out, std::int64_t frames, double t) {
  // Silence is written first, so each early return and a short file read leave valid output.
  std::fill(out, out + frames * 2, 0.0f);
  std::lock_guard lock(mutex_);
  if (index_.empty()) return;
  // Finds the first segment that starts after t; the one before it holds t. This relies on
  // ascending entry times.
  auto next = std::upper_bound(index_.begin(), index_.end(), t,
                               [](double v, const IndexEntry& e) { return v < e.time; });
  if (next == index_.begin()) return;
  const IndexEntry& seg = *std::prev(next);
  const std::int64_t end = next == index_.end() ? framesWritten_ : next->frame;
  const std::int64_t a = seg.frame + std::llround((t - seg.time) * kFramesPerMs);
  // The time falls in the gap after the segment's last frame.
  if (a >= end) return;
  const std::int64_t n = std::min(end - a, frames);
  if (!reader_) reader_ = std::fopen(pcmPath_.c_str(), "rb");
  if (!reader_ || std::fseek(reader_, static_cast<long>(a * 4), SEEK_SET) != 0) return;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(n) * 2);
  const std::size_t whole = std::fread(samples.data(), 4, static_cast<std::size_t>(n), reader_);
  for (std::size_t i = 0; i < whole * 2; ++i) out[i] = samples[i] / 32768.0f;
}

void AudioRecorder::trim(double cutoff) {
  std::lock_guard lock(mutex_);
  // The segment that holds the cut-off is split there, so the sound from
  // the cut-off on keeps its time.
  std::vector<IndexEntry> kept;
  for (std::size_t i = 0; i < index_.size(); ++i) {
    const IndexEntry& e = index_[i];
    const std::int64_t end = i + 1 < index_.size() ? index_[i + 1].frame : framesWritten_;
    if (e.time >= cutoff) {
      kept.push_back(e);
    } else {
      // For a segment at 1000 ms and frame 0, a cut-off of 1010 gives frame 480, and the new entry
      // starts there. A segment that ends before the cut-off is left out.
      const std::int64_t at = e.frame + std::llround((cutoff - e.time) * kFramesPerMs);
      if (at < end) kept.push_back({e.time + static_cast<double>(at - e.frame) / kFramesPerMs, at});
    }
  }
  // Nothing is rewritten when no sound would remain or when the first kept frame is already the
  // start of the file.
  if (kept.empty() || kept.front().frame == 0) return;
  // Open handles would go on pointing at the replaced file; they are opened again on demand.
  closeAll();
  const std::int64_t b = kept.front().frame;
  const std::string trimPath = pcmPath_ + ".trim";
  std::FILE* in = std::fopen(pcmPath_.c_str(), "rb");
  std::FILE* out = in ? std::fopen(trimPath.c_str(), "wb") : nullptr;
  if (!in || !out) {
    if (in) std::fclose(in);
    return;
  }
  bool copied = std::fseek(in, static_cast<long>(b * 4), SEEK_SET) == 0;
  std::vector<char> chunk(8u << 20);
  while (copied) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
    if (n == 0) break;
    if (std::fwrite(chunk.data(), 1, n, out) != n) copied = false;
  }
  std::fclose(in);
  if (std::fclose(out) != 0) copied = false;
  // One rename replaces the file; on failure file and index stay as they were.
  if (!copied || !renameOp()(trimPath, pcmPath_)) {
    std::remove(trimPath.c_str());
    return;
  }
  // The file now starts at the former frame b, so the frame numbers move down by that amount.
  for (IndexEntry& e : kept) e.frame -= b;
  framesWritten_ -= b;
  if (std::FILE* f = std::fopen(indexPath_.c_str(), "wb")) {
    std::fwrite(kept.data(), sizeof(IndexEntry), kept.size(), f);
    std::fclose(f);
  }
  index_ = std::move(kept);
}

void AudioRecorder::clear() {
  std::lock_guard lock(mutex_);
  closeAll();
  std::remove(pcmPath_.c_str());
  std::remove(indexPath_.c_str());
  // The empty index makes the next append open a segment, whatever time was expected.
  index_.clear();
  framesWritten_ = 0;
}

std::vector<AudioRecorder::IndexEntry> AudioRecorder::index() const {
  std::lock_guard lock(mutex_);
  return index_;
}

std::int64_t AudioRecorder::framesWritten() const {
  std::lock_guard lock(mutex_);
  return framesWritten_;
}

std::int64_t AudioRecorder::pcmBytes() const { return sizeOf(pcmPath_); }

}  // namespace brv
