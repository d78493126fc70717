// Snapshots: one picture of the program or of an input, read from the
// compositor and written to an image file on a detached thread.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>
#include <QSaveFile>
#include <thread>

#include "app/safe_path.h"
#include "app/store.h"
#include "outputs/manager/outputs.h"
#include "outputs/record/snapshot_path.h"
#include "state/api_error.h"

namespace brv {

namespace {

QImage pictureOf(const std::vector<std::uint8_t>& rgba, int width, int height, bool alpha) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB888);
  const QImage wrapped(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888_Premultiplied);
  return wrapped.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
}

}  // namespace

std::string Outputs::snapshot(const std::string& source, const std::string& path, bool remote) {
  const std::string folder = Store::get().settings.recording.folder;
  const out::SnapshotTarget target = out::snapshotTarget(
      folder, path, !source.empty(), remote, [this](const std::string& p) { return pathTaken(p); });
  const QString file = QString::fromStdString(target.path);
  QString refusal = QString::fromStdString(target.refusal);
  if (refusal.isEmpty()) {
    const PathCheck check = checkPathForWriting(file, remote ? PathCaller::Remote : PathCaller::Local);
    if (!check.ok()) refusal = check.refusal;
  }
  if (!refusal.isEmpty()) {
    addLog("Snapshot refused: " + refusal.toStdString());
    throw ApiError("Unable to save snapshot");
  }

  ViewKind view;
  if (!source.empty()) {
    view.kind = ViewKind::kInput;
    view.key = source;
  }
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
  if (hooks.readPicture) hooks.readPicture(view, rgba, width, height);
  QImage picture = pictureOf(rgba, width, height, target.alpha);
  QDir().mkpath(QFileInfo(file).absolutePath());

  const std::string format = target.format;
  snapshotsPending_.insert(target.path);
  std::thread([this, picture = std::move(picture), file, format] {
    QSaveFile out(file);
    const bool saved = out.open(QIODevice::WriteOnly) && picture.save(&out, format.c_str(), 95) && out.commit();
    const std::string line = (saved ? "Snapshot saved: " : "Unable to save snapshot: ") + file.toStdString();
    QMetaObject::invokeMethod(
        this,
        [this, line, path = file.toStdString()] {
          snapshotsPending_.erase(path);
          addLog(line);
        },
        Qt::QueuedConnection);
  }).detach();
  return target.path;
}

}  // namespace brv
