/*
 * Finds a camera by its card name among the video nodes, agrees a picture format with the driver
 * and wraps the descriptor in a V4l2Device; FileBackend wraps a plain file the same way. NV12 is
 * taken when the device lists it, else YUYV, and the format number in OpenResult tells the
 * controller which kind of capture to ask for. Failures come back as text in OpenResult with no
 * device set.
 */
#include "outputs/vcam/v4l2_backend.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstring>

#include "outputs/vcam/v4l2_device.h"

namespace brv::vcam {

namespace {

// Whoever receives an fd of 0 or more has to close it or pass it on; the struct doesn't close it
// by itself.
struct Found {
  QString path;
  int fd = -1;
};

// The output device whose card name is `name`, opened; fd -1 when none.
Found findDevice(const QString& dir, const std::string& name) {
  // QDir::System is needed because device nodes are not regular files. Nodes are tried in name
  // order and the first match wins.
  const QStringList nodes = QDir(dir).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files, QDir::Name);
  for (const QString& node : nodes) {
    const QString path = QDir(dir).filePath(node);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap{};
    if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
      // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node while capabilities covers
      // the whole device, so the node's own bits decide.
      const __u32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
      const std::string card(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
      if (card == name && (caps & V4L2_CAP_VIDEO_OUTPUT)) return {path, fd};
    }
    ::close(fd);
  }
  return {};
}

bool offersNv12(int fd) {
  for (__u32 i = 0; i < 64; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    // The driver answers an index past its last format with an error, which ends the search.
    if (::ioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0) return false;
    if (desc.pixelformat == V4L2_PIX_FMT_NV12) return true;
  }
  return false;
}

}  // namespace

// Counted from one and compared literally in findDevice, so it has to agree with the labels in
// loadModuleCommand.
std::string cameraName(int index) { return "Brivane Video " + std::to_string(index + 1); }

std::string loadModuleCommand() {
  return "modprobe v4l2loopback devices=4 card_label=\"Brivane Video 1,Brivane Video 2,Brivane Video 3,Brivane "
         "Video 4\"";
}

V4l2Backend::V4l2Backend(QString deviceDir) : deviceDir_(std::move(deviceDir)) {}

std::string V4l2Backend::installHint() const {
  return "The Brivane Video cameras are v4l2loopback devices. Create them as root with: " + loadModuleCommand();
}

std::vector<std::string> V4l2Backend::deviceNames() {
  // Entry i belongs to camera i; a missing camera leaves its entry empty.
  std::vector<std::string> names(4);
  for (int i = 0; i < 4; ++i) {
    const Found f = findDevice(deviceDir_, cameraName(i));
    if (f.fd >= 0) {
      ::close(f.fd);
      names[static_cast<size_t>(i)] = cameraName(i);
    }
  }
  return names;
}

OpenResult V4l2Backend::open(int index, int width, int height, const std::vector<std::string>&, double) {
  OpenResult result;
  const std::string name = cameraName(index);
  const Found found = findDevice(deviceDir_, name);
  if (found.fd < 0) {
    result.error = name + " not found. " + installHint();
    return result;
  }
  const bool nv12 = offersNv12(found.fd);
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  fmt.fmt.pix.width = static_cast<__u32>(width);
  fmt.fmt.pix.height = static_cast<__u32>(height);
  fmt.fmt.pix.pixelformat = nv12 ? V4L2_PIX_FMT_NV12 : V4L2_PIX_FMT_YUYV;
  fmt.fmt.pix.field = V4L2_FIELD_NONE;
  // 1920 x 1080 takes 1920 bytes per line and 3110400 in all as NV12, or 3840 and 4147200 as YUYV.
  fmt.fmt.pix.bytesperline = static_cast<__u32>(nv12 ? width : width * 2);
  fmt.fmt.pix.sizeimage = static_cast<__u32>(nv12 ? width * height * 3 / 2 : width * height * 2);
  // YUYV leaves in BT.601, as camera readers take it; NV12 as captured.
  fmt.fmt.pix.colorspace = nv12 ? V4L2_COLORSPACE_REC709 : V4L2_COLORSPACE_SMPTE170M;
  if (::ioctl(found.fd, VIDIOC_S_FMT, &fmt) != 0) {
    result.error = "Unable to set the picture format of " + name + ": " + std::strerror(errno);
    ::close(found.fd);
    return result;
  }
  // VIDIOC_S_FMT writes back what the driver accepted, which may differ from the request, so size
  // and line length are taken from fmt.
  result.width = static_cast<int>(fmt.fmt.pix.width) & ~1;
  result.height = static_cast<int>(fmt.fmt.pix.height) & ~1;
  result.format = nv12 ? 2 : 3;
  // From here the device owns the descriptor and closes it in its destructor.
  result.device = std::make_unique<V4l2Device>(found.fd, name, result.width, result.height, nv12,
                                               static_cast<int>(fmt.fmt.pix.bytesperline), false);
  return result;
}

FileBackend::FileBackend(QString folder) : folder_(std::move(folder)) {}

std::string FileBackend::installHint() const { return "Test files in " + folder_.toStdString(); }

std::vector<std::string> FileBackend::deviceNames() {
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) names.push_back(cameraName(i));
  return names;
}

OpenResult FileBackend::open(int index, int width, int height, const std::vector<std::string>&, double) {
  OpenResult result;
  const std::string name = cameraName(index);
  QDir().mkpath(folder_);
  const QString path = QDir(folder_).filePath(QStringLiteral("video%1").arg(index + 1));
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    result.error = "Unable to open " + path.toStdString() + ": " + std::strerror(errno);
    return result;
  }
  result.width = width & ~1;
  result.height = height & ~1;
  result.format = 3;
  result.device = std::make_unique<V4l2Device>(fd, name, result.width, result.height, false, 0, true);
  return result;
}

std::unique_ptr<Backend> createBackend() {
  const QString fake = qEnvironmentVariable("BRV_VCAM_FAKE_DIR");
  // A non-empty BRV_VCAM_FAKE_DIR swaps the real devices for files in that folder.
  if (!fake.isEmpty()) return std::make_unique<FileBackend>(fake);
  return std::make_unique<V4l2Backend>();
}

}  // namespace brv::vcam
