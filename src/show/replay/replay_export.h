// Writes stretches of the replay recordings to an ordinary video file: a
// QuickTime movie carrying the recorded packets unchanged (quality 0), or an
// MP4 file with H.264 encoded from the decoded pictures (quality 1: 20
// Mbit/s, anything else: 8 Mbit/s). Pictures only. Runs on the calling
// thread; the recorders go on recording meanwhile.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "show/replay/camera_recorder.h"

namespace brv {

struct ReplayExportJob {
  struct Segment {
    std::shared_ptr<CameraRecorder> recorder;
    double from = 0;
    double to = 0;
  };
  std::shared_ptr<CameraRecorder> recorder;
  double from = 0;
  double to = 0;
  QString path;
  std::vector<Segment> segments;
  std::vector<double>* frameTimes = nullptr;
};

struct ReplayExportFrame {
  std::shared_ptr<CameraRecorder> recorder;
  CameraRecorder::IndexEntry entry;
  double outputMs = 0;
};

// The frames of a job in order with their output times: each range from
// the entry at `from` to the last entry not after `to`; the next range
// follows one 30 fps frame after the previous range's last frame.
std::vector<ReplayExportFrame> planReplayExport(const ReplayExportJob& job);
// Whole-millisecond time stamps that always grow.
std::vector<long long> replayExportTimestamps(const std::vector<ReplayExportFrame>& frames);
// The H.264 encoders tried in order; names FFmpeg does not have are skipped.
std::vector<std::string>& replayExportEncoders();

bool exportReplayClip(const ReplayExportJob& job, int quality,
                      const std::function<void(double)>& progress, QString* error);

}  // namespace brv
