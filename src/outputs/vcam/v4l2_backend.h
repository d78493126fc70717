// Virtual cameras on Linux: v4l2loopback devices whose card name is
// "Brivane Video n" and that take VIDEO_OUTPUT, written with write().
#pragma once

#include <QString>

#include "outputs/vcam/backend.h"

namespace brv::vcam {

// The devices "video*" of `deviceDir` (the real ones live in /dev).
class V4l2Backend : public Backend {
 public:
  explicit V4l2Backend(QString deviceDir = QStringLiteral("/dev"));
  std::string name() const override { return "V4L2"; }
  OpenResult open(int index, int width, int height, const std::vector<std::string>& namesInUse,
                  double fps) override;
  std::vector<std::string> deviceNames() override;
  std::string installHint() const override;

 private:
  QString deviceDir_;
};

// For tests: every camera n is present and is the file "video<n>" of the
// folder, which always holds the newest frame as YUYV at the size asked for.
class FileBackend : public Backend {
 public:
  explicit FileBackend(QString folder);
  std::string name() const override { return "V4L2 (files)"; }
  OpenResult open(int index, int width, int height, const std::vector<std::string>& namesInUse,
                  double fps) override;
  std::vector<std::string> deviceNames() override;
  std::string installHint() const override;

 private:
  QString folder_;
};

// The command line that creates the four cameras (run by the operator as
// root; the application never runs it).
std::string loadModuleCommand();

}  // namespace brv::vcam
