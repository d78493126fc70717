/*
 * Runs a camera input: finds the saved device, opens it in the best-scoring format, publishes its
 * frames and optionally records a sound device beside it. The permission gate calls open(), which
 * first closes whatever was open. A timer and the back end's change notice both lead to
 * watchDevice(), which takes the source offline or opens it again. A process-wide table of open
 * cameras lets inputs with same-named cameras settle on different ones.
 */
#include "sources/capture/camera_source.h"

#include <QImage>
#include <QTimer>
#include <QVideoFrame>
#include <cmath>
#include <cstdio>

#include "app/store.h"
#include "engine/mix/audio_types.h"
#include "sources/capture/audio_input_backend.h"
#include "sources/capture/camera_backend.h"
#include "sources/capture/video_frame_wrap.h"
#include "state/vocab/frame_rate.h"

namespace brv {

namespace {

// Platform devices come first, so an index below platform.size() is valid in the platform list
// too.
std::vector<CaptureDeviceInfo> candidatesOf(const std::vector<capture::CameraDevice>& platform,
                                            const std::vector<CaptureDeviceInfo>& extra) {
  std::vector<CaptureDeviceInfo> out;
  for (const capture::CameraDevice& d : platform) out.push_back({d.id, d.name, {}});
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

}  // namespace

std::vector<CaptureDeviceInfo> listCameras() {
  std::vector<CaptureDeviceInfo> out;
  for (const capture::CameraDevice& d : capture::cameraBackend().devices()) {
    CaptureDeviceInfo info{d.id, d.name, {}};
    for (const CameraFormat& f : d.formats) {
      std::string text = formatText(f);
      // Texts leave out the pixel format, so two formats that differ only in that would otherwise
      // be listed twice.
      if (std::find(info.formats.begin(), info.formats.end(), text) == info.formats.end())
        info.formats.push_back(std::move(text));
    }
    out.push_back(std::move(info));
  }
  return out;
}

// Input key to the id of the camera that input has open, shared by all camera sources.
std::map<std::string, std::string>& CameraSource::camerasInUse() {
  static std::map<std::string, std::string> inUse;
  return inUse;
}

CameraSource::CameraSource(const InputState& input)
    : Source(input),
      gate_(
          this, capture::CaptureKind::Camera, [this] { open(); },
          [this](const std::string& text) { reportError(text); }),
      settings_(input) {
  if (!audioRing.load()) audioRing.store(std::make_shared<AudioRing>(2, 48000));
}

CameraSource::~CameraSource() { close(); }

void CameraSource::start() { gate_.start(); }

void CameraSource::reportError(const std::string& text) {
  SourceInfo info;
  info.error = text;
  if (onInfo) onInfo(info);
}

// Joins the ids saved in other Camera inputs with the ids other sources have open. The second part
// covers an input that saved no id and runs on the default camera. The source's own key is left
// out, or it would avoid its own camera.
std::set<std::string> CameraSource::claimedIds() const {
  std::set<std::string> claimed;
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.key != key && in.type == "Camera" && in.virtualOf.empty() && in.source.deviceId)
      claimed.insert(*in.source.deviceId);
  for (const auto& [inputKey, id] : camerasInUse())
    if (inputKey != key) claimed.insert(id);
  return claimed;
}

int CameraSource::findDevice(const std::vector<capture::CameraDevice>& platform,
                             const std::vector<CaptureDeviceInfo>& extra) const {
  return pickCamera(candidatesOf(platform, extra), settings_.source.deviceId.value_or(""),
                    settings_.source.deviceLabel.value_or(""), claimedIds());
}

void CameraSource::openExtra(const CaptureDeviceInfo& info) {
  camerasInUse()[key] = info.id;
  currentDeviceId_ = info.id;
}

// Gives up the claim along with the devices, so another input can pick this camera. Calling it
// with nothing open changes nothing.
void CameraSource::close() {
  camerasInUse().erase(key);
  currentDeviceId_.clear();
  session_.reset();
  audio_.reset();
}

// close() empties currentDeviceId_, so from here offline_ alone tells watchDevice() to look for
// the camera. The black picture replaces the last camera frame.
void CameraSource::goOffline(const std::string& message) {
  close();
  offline_ = true;
  reportError(message);
  QImage black(64, 36, QImage::Format_RGBA8888_Premultiplied);
  black.fill(Qt::black);
  publishImage(black);
}

void CameraSource::open() {
  capture::CameraBackend& backend = capture::cameraBackend();
  // Set up once and before the device search, so that a source whose camera is missing at the
  // start is still watched.
  if (!watchTimer_) {
    backend.watch(this, [this] { watchDevice(); });
    watchTimer_ = new QTimer(this);
    connect(watchTimer_, &QTimer::timeout, this, [this] { watchDevice(); });
    watchTimer_->start(3000);
  }
  close();

  // The default camera is used only when neither a label nor an id is saved. A saved camera that
  // is not found takes the source offline instead of switching to another one.
  std::optional<capture::CameraDevice> device = backend.defaultDevice();
  const std::string label = settings_.source.deviceLabel.value_or("");
  const std::vector<capture::CameraDevice> platform = backend.devices();
  const int index = findDevice(platform, {});
  if (index < 0) {
    if (!label.empty()) return goOffline("Camera not connected: " + label);
    if (const std::string id = settings_.source.deviceId.value_or(""); !id.empty())
      return goOffline("Camera not connected: " + id);
  } else if (index < static_cast<int>(platform.size())) {
    device = platform[static_cast<std::size_t>(index)];
  }
  offline_ = false;
  if (!device) {
    reportError("No camera found");
    return;
  }
  camerasInUse()[key] = device->id;
  currentDeviceId_ = device->id;

  FormatWish wish;
  // Both numbers must parse: "1920x1080" sets the size, while "1920" alone fills only the width
  // and is reset to no size wanted.
  if (settings_.source.resolution &&
      std::sscanf(settings_.source.resolution->c_str(), "%dx%d", &wish.width, &wish.height) != 2)
    wish.width = wish.height = 0;
  double rate = 0;
  if (settings_.source.frameRate) rate = std::atof(settings_.source.frameRate->c_str());
  // Text that is not a number reads as 0 and, like a missing rate, gives way to the program's
  // render rate.
  wish.fps = rate > 0 ? rate : renderFps(Store::get().settings.display.frameRate);
  wish.pixelFormat = settings_.source.videoFormat.value_or("Default");

  // With -1 the back end opens the camera in its own default format, and the info below reports a
  // size of 0x0.
  const int formatIndex = chooseFormat(device->formats, wish);
  const CameraFormat chosen =
      formatIndex >= 0 ? device->formats[static_cast<std::size_t>(formatIndex)] : CameraFormat{};

  capture::CameraCallbacks callbacks;
  callbacks.frame = [this](const QVideoFrame& frame) {
    // Runs on the delivering thread. A frame that yields no picture is skipped.
    if (std::shared_ptr<const VideoFrame> f = frameFromVideoFrame(frame)) publish(std::move(f));
  };
  callbacks.error = [this](const QString& text) { reportError(text.toStdString()); };
  session_ = backend.open(*device, formatIndex, std::move(callbacks));

  double reported = chosen.maxFps;
  // The rate is forced only where the format spans it. A 30 to 60 fps format with 30 wanted is set
  // to 30 and reported so; with 60 wanted from a format ending at 30, nothing is forced and 30 is
  // reported.
  if (wish.fps > 0 && std::fabs(wish.fps - chosen.maxFps) > 0.05 && rateInRange(chosen, wish.fps)) {
    const std::string id = device->id;
    const double fps = wish.fps;
    // The timer holds copies of the id and rate, since the local device is gone when it fires.
    // With the source as context, it does not fire after the source is deleted.
    QTimer::singleShot(300, Qt::PreciseTimer, this,
                       [id, fps] { capture::cameraBackend().setFrameRate(id, fps); });
    reported = wish.fps;
  }

  const std::string audioLabel = settings_.source.audioDeviceLabel.value_or("");
  const bool wantsAudio = !audioLabel.empty() && audioLabel != "None";
  SourceInfo info;
  info.width = chosen.width;
  info.height = chosen.height;
  info.fps = reported;
  info.clearError = true;
  info.hasAudio = wantsAudio;
  if (onInfo) onInfo(info);
  if (wantsAudio) audio_ = capture::audioInputBackend().open(audioLabel, "1 + 2", audioRing.load());
}

void CameraSource::watchDevice() {
  if (offline_) {
    // The search goes by the saved settings, so a camera that returns under a new id is still
    // found by its name.
    if (findDevice(capture::cameraBackend().devices(), {}) >= 0) {
      offline_ = false;
      open();
    }
    return;
  }
  // No camera is open, so there is none to miss.
  if (currentDeviceId_.empty()) return;
  for (const capture::CameraDevice& d : capture::cameraBackend().devices())
    if (d.id == currentDeviceId_) return;
  std::string message = "Camera disconnected";
  if (const std::string label = settings_.source.deviceLabel.value_or(""); !label.empty())
    message += ": " + label;
  goOffline(message);
}

}  // namespace brv
