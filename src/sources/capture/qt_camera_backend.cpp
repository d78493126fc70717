// Cameras through Qt Multimedia; frame rates forced through V4L2.
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <cmath>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "sources/capture/camera_backend.h"

namespace brv::capture {

namespace {

// The formats keep the order of videoFormats(), because open later uses the index into this list
// on Qt's own list.
CameraDevice deviceOf(const QCameraDevice& d) {
  CameraDevice out;
  out.id = d.id().toStdString();
  out.name = d.description().toStdString();
  for (const QCameraFormat& f : d.videoFormats())
    out.formats.push_back({f.resolution().width(), f.resolution().height(), f.minFrameRate(),
                           f.maxFrameRate(), f.pixelFormat()});
  return out;
}

// One running camera. The session owns the three Qt objects through plain pointers and deletes
// them itself, so its lifetime is the capture's lifetime.
class QtSession : public CameraSession {
 public:
  QtSession(const QCameraDevice& device, int formatIndex, CameraCallbacks callbacks)
      : callbacks_(std::move(callbacks)) {
    camera_ = new QCamera(device);
    const QList<QCameraFormat> formats = device.videoFormats();
    // An index outside the list, such as -1, leaves the choice of format to Qt.
    if (formatIndex >= 0 && formatIndex < formats.size())
      camera_->setCameraFormat(formats[formatIndex]);
    session_ = new QMediaCaptureSession;
    sink_ = new QVideoSink;
    session_->setCamera(camera_);
    session_->setVideoSink(sink_);
    // The direct connection runs the frame callback on whichever thread delivers the frame,
    // without a queue in between, so the callback must not assume the GUI thread.
    QObject::connect(
        sink_, &QVideoSink::videoFrameChanged, sink_,
        [this](const QVideoFrame& frame) {
          if (callbacks_.frame) callbacks_.frame(frame);
        },
        Qt::DirectConnection);
    QObject::connect(camera_, &QCamera::errorOccurred, camera_,
                     [this](QCamera::Error, const QString& text) {
                       if (callbacks_.error) callbacks_.error(text);
                     });
    // Starting comes last, so that the first frame or an early error already finds its handler
    // connected.
    camera_->start();
  }

  ~QtSession() override {
    // Capture is switched off before anything is deleted. callbacks_ outlives all three objects,
    // since members are destroyed only after this body.
    camera_->setActive(false);
    delete camera_;
    delete session_;
    delete sink_;
  }

 private:
  CameraCallbacks callbacks_;
  QCamera* camera_ = nullptr;
  QMediaCaptureSession* session_ = nullptr;
  QVideoSink* sink_ = nullptr;
};

class QtCameraBackend : public CameraBackend {
 public:
  std::vector<CameraDevice> devices() override {
    std::vector<CameraDevice> out;
    for (const QCameraDevice& d : QMediaDevices::videoInputs()) out.push_back(deviceOf(d));
    return out;
  }

  std::optional<CameraDevice> defaultDevice() override {
    const QCameraDevice d = QMediaDevices::defaultVideoInput();
    if (d.isNull()) return std::nullopt;
    return deviceOf(d);
  }

  std::unique_ptr<CameraSession> open(const CameraDevice& device, int formatIndex,
                                      CameraCallbacks callbacks) override {
    // The device is looked up again by id, because CameraDevice holds no Qt handle. A camera
    // unplugged since it was listed gives null.
    for (const QCameraDevice& d : QMediaDevices::videoInputs())
      if (d.id().toStdString() == device.id)
        return std::make_unique<QtSession>(d, formatIndex, std::move(callbacks));
    return nullptr;
  }

  // The GStreamer back end names a camera by its device node.
  bool setFrameRate(const std::string& deviceId, double fps) override {
    // Only an id that is a device path can be opened below; any other id, or a rate of zero or
    // less, is refused.
    if (fps <= 0 || deviceId.rfind("/dev/", 0) != 0) return false;
    const int fd = ::open(deviceId.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // The current parameters are read first, so the write changes nothing but the frame time, and
    // only on a driver that says it can set one.
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    bool ok = ioctl(fd, VIDIOC_G_PARM, &parm) == 0 &&
              (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME);
    if (ok) {
      const FrameDuration d = frameDurationFor(fps);
      parm.parm.capture.timeperframe.numerator = d.numerator;
      parm.parm.capture.timeperframe.denominator = d.denominator;
      // The driver may accept the call yet write back another value. Asked for 1/60 and answering
      // 1/30, it counts as a failure, so true means the exact duration was taken.
      ok = ioctl(fd, VIDIOC_S_PARM, &parm) == 0 &&
           parm.parm.capture.timeperframe.numerator == d.numerator &&
           parm.parm.capture.timeperframe.denominator == d.denominator;
    }
    ::close(fd);
    return ok;
  }

  void watch(QObject* context, std::function<void()> changed) override {
    // The watcher is a child of the context and ends with it, and so do the notifications.
    auto* devices = new QMediaDevices(context);
    QObject::connect(devices, &QMediaDevices::videoInputsChanged, context,
                     [changed] { changed(); });
  }
};

std::shared_ptr<CameraBackend>& current() {
  static std::shared_ptr<CameraBackend> backend = std::make_shared<QtCameraBackend>();
  return backend;
}

}  // namespace

CameraBackend& cameraBackend() { return *current(); }

void setCameraBackend(std::shared_ptr<CameraBackend> backend) {
  // Null brings back the Qt back end.
  current() = backend ? std::move(backend) : std::make_shared<QtCameraBackend>();
}

FrameDuration frameDurationFor(double fps) {
  if (fps <= 0) return {};
  const long n = std::lround(fps);
  // A rate below 0.5 rounds to zero and gives the default duration, so no zero denominator is
  // built here.
  if (n <= 0) return {};
  // The result is seconds per frame as a fraction. 25 is whole and gives 1/25; 29.97 is 0.03 away
  // from 30, more than the tolerance, and gives 1001/30000.
  if (std::fabs(fps - double(n)) <= 0.01) return {1, static_cast<unsigned>(n)};
  return {1001, static_cast<unsigned>(n * 1000)};
}

}  // namespace brv::capture
