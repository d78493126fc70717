// The Audio Recorder's writer against sox: 16 tracks of 60 s stereo float
// sound converted to 24-bit WAV files, once by WavFile (in the recorder's
// 4800-frame chunks) and once by `sox -b 24`, on the same input files in the
// same run. Prints both times and their ratio (target: ratio ≤ 1).
// Run by hand: ./build/bench/audio_recorder_writer_bench [seconds]
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/recorder/wav_file.h"

namespace {

constexpr int kTracks = 16;
constexpr std::size_t kChunk = 4800;

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const std::size_t frames = std::size_t(seconds) * 48000;

  // Inputs: raw interleaved float, a different tone per track.
  std::vector<float> chunk(kChunk * 2);
  for (int t = 0; t < kTracks; ++t) {
    std::FILE* f = std::fopen(dir.filePath(QString("in%1.f32").arg(t)).toLocal8Bit(), "wb");
    if (!f) return 1;
    for (std::size_t done = 0; done < frames; done += kChunk) {
      for (std::size_t i = 0; i < kChunk; ++i) {
        const float v = 0.5f * std::sin(2.0 * M_PI * (200.0 + 50 * t) * double(done + i) / 48000.0);
        chunk[2 * i] = v;
        chunk[2 * i + 1] = -v;
      }
      std::fwrite(chunk.data(), sizeof(float), chunk.size(), f);
    }
    std::fclose(f);
  }

  auto t0 = std::chrono::steady_clock::now();
  for (int t = 0; t < kTracks; ++t) {
    std::FILE* in = std::fopen(dir.filePath(QString("in%1.f32").arg(t)).toLocal8Bit(), "rb");
    brv::audio::WavFile out;
    if (!in || !out.open(dir.filePath(QString("w%1.wav").arg(t)).toStdString())) return 1;
    std::size_t n;
    while ((n = std::fread(chunk.data(), sizeof(float) * 2, kChunk, in)) > 0) out.append(chunk.data(), n);
    std::fclose(in);
    out.close();
  }
  const double writer = secondsSince(t0);
  std::printf("writer: %d tracks x %d s in %.3f s\n", kTracks, seconds, writer);

  if (QStandardPaths::findExecutable("sox").isEmpty()) {
    std::printf("sox: not installed, no comparison\n");
    return 0;
  }
  t0 = std::chrono::steady_clock::now();
  for (int t = 0; t < kTracks; ++t) {
    const int rc = QProcess::execute(
        "sox", {"-t", "f32", "-r", "48000", "-c", "2", dir.filePath(QString("in%1.f32").arg(t)),
                "-b", "24", dir.filePath(QString("s%1.wav").arg(t))});
    if (rc != 0) return 1;
  }
  const double sox = secondsSince(t0);
  std::printf("sox -b 24: %.3f s\nratio writer/sox: %.2f (target <= 1)\n", sox, writer / sox);
  return 0;
}
