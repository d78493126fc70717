// Puts a rendered fly-through video on the Clips track: every picture of
// the file, scaled to the recording size, recorded from a start time on at
// the file's frame rate. Runs on the calling thread (a job thread).
#pragma once

#include <QString>
#include <string>

namespace brv {

class CameraRecorder;

struct FlyImportResult {
  double in = 0;   // ms since the epoch, the first picture
  double out = 0;  // just after the last picture
  int frames = 0;
  QString error;   // empty on success
};

FlyImportResult importFlyVideo(const std::string& path, CameraRecorder& clips, int width,
                               int height, double start);

}  // namespace brv
