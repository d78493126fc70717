// Attaches the photo, camera, desktop and audio input sources to the
// built-in kinds the source rules choose for "Photos", "ImageSequence" (of
// still files), "Camera", "Desktop" (and NDI or OMT inputs naming a desktop
// source) and "AudioInput".
#include <QFileInfo>

#include "sources/base/builtin_rule.h"
#include "sources/capture/audio_input_source.h"
#include "sources/capture/camera_source.h"
#include "sources/capture/desktop_source.h"
#include "sources/sources_module.h"
#include "sources/still/photos_source.h"
#include "sources/still/slide_show.h"

namespace brv::sources {

namespace {

// The input's file list, else the images of its folder (or of the folder of
// the file it names).
QList<QString> photoFiles(const InputState& state) {
  QList<QString> files;
  if (state.source.files && !state.source.files->empty()) {
    for (const std::string& f : *state.source.files) files.push_back(QString::fromStdString(f));
    return files;
  }
  if (!state.source.path) return files;
  const QFileInfo info(QString::fromStdString(*state.source.path));
  return listImages(info.isFile() ? info.absolutePath() : info.filePath());
}

template <typename T>
BuiltInMaker makerOf() {
  return [](const InputState& state, const SourceChoice&) {
    return std::unique_ptr<Source>(std::make_unique<T>(state));
  };
}

}  // namespace

void registerCaptureSources() {
  setBuiltInMaker(SourceChoice::Kind::Photos, [](const InputState& state, const SourceChoice& c) {
    return std::unique_ptr<Source>(
        std::make_unique<PhotosSource>(state, photoFiles(state), c.sequence, c.fps));
  });
  setBuiltInMaker(SourceChoice::Kind::Camera, makerOf<CameraSource>());
  setBuiltInMaker(SourceChoice::Kind::Desktop, makerOf<DesktopSource>());
  setBuiltInMaker(SourceChoice::Kind::AudioInput, makerOf<AudioInputSource>());
}

}  // namespace brv::sources
