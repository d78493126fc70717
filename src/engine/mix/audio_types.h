// Types the sources, the engine and the audio engine's mixer thread share by
// pointer. The audio layer implements the plug-ins; the engine only passes
// them on in the mix configuration.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace brv {

// One input's sound on its way from the source to the mixer thread: a
// lock-free single-producer, single-consumer ring of interleaved 32-bit float
// frames. One slot always stays free, so the capacity is one frame more than
// asked for.
//
// The indexes count frames from the start and grow without wrapping (the
// storage position is the index modulo the capacity), so a queued count
// never depends on which side looked last.
//
// Emptying the ring (a seek, new media) is a request that any thread may
// post; the reader applies it at its next read. Only the reader ever moves
// the read index, so a flush from another thread cannot race with a read in
// progress. The request covers what had been written when it was posted:
// frames written afterwards stay.
class AudioRing {
 public:
  AudioRing(int channels, std::size_t frames);
  AudioRing(const AudioRing&) = delete;
  AudioRing& operator=(const AudioRing&) = delete;

  int channels() const { return channels_; }
  // Frames the storage holds, one of which always stays free.
  std::size_t capacity() const { return capacity_; }

  // Producer: copies min(n, free()) frames of `channels()` interleaved
  // samples, then publishes them. Returns the frames written.
  std::size_t write(const float* frames, std::size_t n);
  // Consumer: applies a pending flush, then moves up to n frames into `out`.
  // Returns the frames read.
  std::size_t read(float* out, std::size_t n);
  // Frames waiting for the reader, a posted flush counted as applied.
  std::size_t queued() const;
  // Frames the producer can write now.
  std::size_t free() const;
  // Consumer: applies a pending flush, then skips up to n of the oldest
  // frames without copying them. Returns the frames skipped.
  std::size_t drop(std::size_t n);
  // Asks the reader to drop every frame written so far. Any thread.
  void flush();

 private:
  const int channels_;
  const std::size_t capacity_;
  std::unique_ptr<float[]> samples_;
  alignas(64) std::atomic<std::uint64_t> write_{0};
  alignas(64) std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> flushTo_{0};  // the write index a flush asked for
};

// Meter levels of one strip or bus, linear amplitudes written by the mixer
// thread and read with atomic loads. The audio layer adds its dynamics
// meters and spectrum analyzers in a derived block.
struct StripMeters {
  static constexpr int kChannels = 64;

  virtual ~StripMeters() = default;

  std::atomic<float> preL{0};
  std::atomic<float> preR{0};
  std::atomic<float> postL{0};
  std::atomic<float> postR{0};
  // Per source channel of an input, before the channel gains; both values of
  // a pair hold the same peak.
  std::array<std::array<std::atomic<float>, 2>, kChannels> channels{};
  std::atomic<float> gate{1.0f};        // the gate's gain
  std::atomic<bool> analyzerOn{false};  // feed the spectrum analyzers
};

// A plug-in instance of a processing chain. The mixer thread reads `enabled`
// while it processes; the GUI thread writes it.
class AudioPlugin {
 public:
  virtual ~AudioPlugin() = default;
  // Processes one block of the two main channels in place; mixer thread.
  virtual void process(float* left, float* right, int frames) {}
  // The plug-in's own editor, name and saved state; GUI thread.
  virtual void showEditor() {}
  virtual void hideEditor() {}
  virtual std::string name() const { return {}; }
  virtual std::string saveState() { return {}; }
  virtual void loadState(const std::string& /*state*/) {}
  std::atomic<bool> enabled{true};
};

// A named reader of the mix: the mixer thread appends every block of its
// source to the ring; the owner reads the ring on its own thread. Two
// seconds fit; when the owner stops reading, the newest blocks are lost.
struct AudioTap {
  static constexpr std::size_t kFrames = 96000;

  AudioTap(std::string source, int channels)
      : source(std::move(source)), channels(channels), ring(channels, kFrames) {}

  const std::string source;
  const int channels;
  AudioRing ring;
};

}  // namespace brv
