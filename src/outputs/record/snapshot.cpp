// Snapshots: one picture of the program or of an input, read from the
// compositor and written to an image file on a detached thread.
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <climits>
#include <memory>
#include <thread>

#include "app/queued_call.h"
#include "app/remote_disk_room.h"
#include "app/remote_write.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "outputs/manager/outputs.h"
#include "outputs/record/snapshot_path.h"
#include "state/api_error.h"
#include "state/api_refusal.h"

namespace brv {

namespace {

QImage pictureOf(const std::vector<std::uint8_t>& rgba, int width, int height, bool alpha) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB888);
  const QImage wrapped(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888_Premultiplied);
  return wrapped.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
}

// The most an encoded picture of `width` x `height` takes on the disk: four
// bytes a pixel and room for the headers, more than any of the formats
// writes.
std::uint64_t pictureBytesAtMost(int width, int height) {
  return std::uint64_t(std::max(width, 1)) * std::uint64_t(std::max(height, 1)) * 4 + 64 * 1024;
}

}  // namespace

std::string Outputs::snapshot(const std::string& source, const std::string& path, bool remote,
                              bool heldToFloor) {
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

  // What the file system would refuse later (a name too long, a folder that
  // cannot be made or written) is answered as a refusal now; only the
  // encoding and the final rename run later. The file is opened unnamed
  // where the system allows it, so the name is checked by its length.
  const QString folderPath = QFileInfo(file).absolutePath();
  const QByteArray name = QFile::encodeName(QFileInfo(file).fileName());
  long nameMax = ::pathconf(QFile::encodeName(folderPath).constData(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  if (name.size() > nameMax || QFile::encodeName(file).size() >= PATH_MAX) {
    addLog("Snapshot refused: the name is too long: " + target.path);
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
  // Its room is judged with the pictures still being written: a burst of
  // them cannot cross the floor before the first lands.
  const std::uint64_t bytes = pictureBytesAtMost(picture.width(), picture.height());
  if (heldToFloor)
    if (const QString why = remoteWriteRoomRefusal(file, bytes); !why.isEmpty()) {
      addLog("Snapshot refused: " + why.toStdString() + ": " + target.path);
      throw ApiRefusal("Unable to save snapshot: " + why.toStdString());
    }

  QDir().mkpath(folderPath);
  // A remote caller's picture is made in the folder as it stands open and is
  // judged, and takes the name's place there: a link put at the name after
  // the checks is replaced, never written through. The operator's is saved
  // to the name as before.
  std::unique_ptr<QSaveFile> out;
  if (remote) {
    QString why;
    const int dir = openRemoteFolderForWriting(folderPath, {folderPath}, &why);
    if (dir < 0) {
      addLog("Snapshot refused: " + why.toStdString() + ": " + target.path);
      throw ApiError("Unable to save snapshot");
    }
    ::close(dir);
  } else {
    out = std::make_unique<QSaveFile>(file);
    if (!out->open(QIODevice::WriteOnly)) {
      addLog("Snapshot refused: " + out->errorString().toStdString() + ": " + target.path);
      throw ApiError("Unable to save snapshot");
    }
  }

  const std::string format = target.format;
  snapshotsPending_.insert(target.path);
  auto room = std::make_unique<PendingWrite>(file, bytes);
  std::thread([this, picture = std::move(picture), out = std::move(out), file, folderPath, format,
               room = std::move(room)]() mutable {
    bool saved = false;
    if (out) {
      saved = picture.save(out.get(), format.c_str(), 95) && out->commit();
      if (!saved) out->cancelWriting();
    } else {
      QByteArray encoded;
      QBuffer buffer(&encoded);
      saved = buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, format.c_str(), 95) &&
              writeRemoteFileAtomically(file, encoded, {folderPath}) == AtomicWriteResult::Written;
    }
    // On the disk now, or given up: the room is the file's own.
    room.reset();
    const std::string line = (saved ? "Snapshot saved: " : "Unable to save snapshot: ") + file.toStdString();
    queueCall(this, [this, line, saved, path = file.toStdString()] {
      snapshotsPending_.erase(path);
      addLog(line);
      if (!saved && hooks.toast) hooks.toast(QString::fromStdString(line), 6000);
    });
  }).detach();
  return target.path;
}

}  // namespace brv
