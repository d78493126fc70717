// Choosing a camera and its capture format from an input's saved settings:
// plain functions over device and format lists.
#pragma once

#include <QVideoFrameFormat>
#include <set>
#include <string>
#include <vector>

namespace brv {

// One candidate device; `formats` as "%dx%d %.2ffps" texts when listed.
struct CaptureDeviceInfo {
  std::string id;
  std::string name;
  std::vector<std::string> formats;
};

// One capture format of a camera.
struct CameraFormat {
  int width = 0;
  int height = 0;
  double minFps = 0;
  double maxFps = 0;
  QVideoFrameFormat::PixelFormat pixelFormat = QVideoFrameFormat::Format_Invalid;
};

// The candidate for the saved id (claimed or not), else the first of the
// saved name not claimed by another input, else the first of that name;
// -1 for none.
int pickCamera(const std::vector<CaptureDeviceInfo>& candidates, const std::string& savedId,
               const std::string& savedName, const std::set<std::string>& claimed);

// What the input asks of the format; width 0: no size wanted, fps 0: no rate.
struct FormatWish {
  int width = 0;
  int height = 0;
  double fps = 0;
  std::string pixelFormat = "Default";
};

// The format's score; higher is better.
int scoreFormat(const CameraFormat& format, const FormatWish& wish);
// The index of the best-scoring format (ties to the earlier one), -1 when
// none scores above -1.
int chooseFormat(const std::vector<CameraFormat>& formats, const FormatWish& wish);
// Whether the rate lies within the format's range, with 0.01 of slack.
bool rateInRange(const CameraFormat& format, double fps);

// The text of a format in device lists.
std::string formatText(const CameraFormat& format);

}  // namespace brv
