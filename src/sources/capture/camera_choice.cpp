/*
 * Matches an input's saved camera settings against lists of devices and formats, keeping no state
 * and touching no device. A device is found by id before name, and a format by the highest score,
 * in which size normally outweighs rate and rate outweighs pixel format.
 */
#include "sources/capture/camera_choice.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace brv {

// Claims matter only for the name. With two cameras called "Cam" and the first claimed, the result
// is 1; with both claimed it falls back to 0.
int pickCamera(const std::vector<CaptureDeviceInfo>& candidates, const std::string& savedId,
               const std::string& savedName, const std::set<std::string>& claimed) {
  const int n = static_cast<int>(candidates.size());
  if (!savedId.empty())
    for (int i = 0; i < n; ++i)
      if (candidates[i].id == savedId) return i;
  if (savedName.empty()) return -1;
  int firstOfName = -1;
  for (int i = 0; i < n; ++i) {
    if (candidates[i].name != savedName) continue;
    if (claimed.empty() || !claimed.count(candidates[i].id)) return i;
    if (firstOfName < 0) firstOfName = i;
  }
  return firstOfName;
}

bool rateInRange(const CameraFormat& format, double fps) {
  return fps >= format.minFps - 0.01 && fps <= format.maxFps + 0.01;
}

namespace {

bool matchesPixelFormat(QVideoFrameFormat::PixelFormat f, const std::string& wanted) {
  using F = QVideoFrameFormat;
  if (wanted == "UYVY" || wanted == "HDYC") return f == F::Format_UYVY;
  if (wanted == "YUY2") return f == F::Format_YUYV;
  if (wanted == "NV12") return f == F::Format_NV12;
  if (wanted == "YV12") return f == F::Format_YV12;
  if (wanted == "I420") return f == F::Format_YUV420P;
  if (wanted == "MJPG") return f == F::Format_Jpeg;
  if (wanted == "ARGB32" || wanted == "RGB32")
    return f == F::Format_ARGB8888 || f == F::Format_XRGB8888 || f == F::Format_BGRA8888 ||
           f == F::Format_BGRX8888;
  return false;
}

}  // namespace

// With 1920x1080 at 60 wanted, a 1920x1080 format that ends at 30 fps loses 30 * 10 + 5 and scores
// 99695. A 1280x720 format that reaches 60 loses 640 + 2 * 360 and scores 98640, so the right size
// wins.
int scoreFormat(const CameraFormat& format, const FormatWish& wish) {
  int penalty = 0;
  if (wish.fps > 0 && !rateInRange(format, wish.fps))
    penalty = static_cast<int>(std::fabs(format.maxFps - wish.fps) * 10) + 5;
  int score;
  if (wish.width >= 1)
    score = 100000 - (penalty + std::abs(format.width - wish.width) +
                      2 * std::abs(format.height - wish.height));
  else
    score = (format.height <= 1080 ? format.width * format.height / 1000 : 0) - penalty;
  // Between otherwise equal formats JPEG loses, unless "MJPG" is asked for: -5 + 8 leaves it 3
  // ahead.
  if (format.pixelFormat == QVideoFrameFormat::Format_Jpeg) score -= 5;
  if (wish.pixelFormat != "Default" && matchesPixelFormat(format.pixelFormat, wish.pixelFormat))
    score += 8;
  return score;
}

int chooseFormat(const std::vector<CameraFormat>& formats, const FormatWish& wish) {
  int best = -1;
  // Negative scores are never chosen. With no size wanted, a 3840x2160 format scores 0 and can
  // win, but as JPEG it scores -5 and cannot.
  int bestScore = -1;
  for (int i = 0; i < static_cast<int>(formats.size()); ++i) {
    const int score = scoreFormat(formats[i], wish);
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

std::string formatText(const CameraFormat& format) {
  char text[64];
  std::snprintf(text, sizeof(text), "%dx%d %.2ffps", format.width, format.height, format.maxFps);
  return text;
}

}  // namespace brv
