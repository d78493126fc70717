/*
 * Supplies the device lists and window pictures of the Add Input pages through replaceable
 * function slots. Each accessor hands out a reference to a static std::function, so a caller can
 * either call it or assign another function to it, and the change is seen by later callers.
 * Camera, audio and desktop queries go to the capture code, while window pictures are taken here
 * through Qt and delivered by callback.
 */
#include "ui/inputselect/devices.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "sources/capture/audio_input_backend.h"
#include "sources/capture/camera_source.h"
#include "sources/capture/desktop_source.h"

namespace brv {

namespace {

std::vector<AudioDeviceChoice> systemAudioInputs() {
  std::vector<AudioDeviceChoice> out;
  for (const auto& d : capture::audioInputBackend().devices()) out.push_back({d.name, d.channels});
  return out;
}

// Window pictures are grabbed one per event-loop turn on the GUI thread,
// where the display connection of the toolkit lives.
void grabWindows(const std::vector<std::uint32_t>& windows, QSize size,
                 std::function<void(std::uint32_t, QImage)> done) {
  // The timers are due after 0, 1, 2 and so on milliseconds, so the grabs start in list order and
  // other events can run between them.
  int delay = 0;
  for (std::uint32_t id : windows)
    QTimer::singleShot(delay++, qApp, [id, size, done] {
      QScreen* screen = QGuiApplication::primaryScreen();
      QImage picture;
      if (screen) {
        const QPixmap grab = screen->grabWindow(id);
        // Twice the requested size, for sharp display at a pixel ratio of 2: a request for 192 x
        // 108 yields at most 384 x 216.
        if (!grab.isNull())
          picture = grab.toImage().scaled(size * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      }
      // Reached on failure too, with a null picture, so the caller hears about every window.
      done(id, picture);
    });
}

}  // namespace

std::function<std::vector<CaptureDeviceInfo>()>& PageDevices::cameras() {
  static std::function<std::vector<CaptureDeviceInfo>()> slot = &listCameras;
  return slot;
}

std::function<std::vector<AudioDeviceChoice>()>& PageDevices::audioInputs() {
  static std::function<std::vector<AudioDeviceChoice>()> slot = &systemAudioInputs;
  return slot;
}

std::function<std::vector<DesktopTarget>(std::string*)>& PageDevices::desktopTargets() {
  static std::function<std::vector<DesktopTarget>(std::string*)> slot = &listDesktopTargets;
  return slot;
}

std::function<void(const std::vector<std::uint32_t>&, QSize, std::function<void(std::uint32_t, QImage)>)>&
PageDevices::windowPictures() {
  static std::function<void(const std::vector<std::uint32_t>&, QSize,
                            std::function<void(std::uint32_t, QImage)>)>
      slot = &grabWindows;
  return slot;
}

// Assigns through the same references, undoing any replacement made earlier.
void PageDevices::reset() {
  cameras() = &listCameras;
  audioInputs() = &systemAudioInputs;
  desktopTargets() = &listDesktopTargets;
  windowPictures() = &grabWindows;
}

}  // namespace brv
