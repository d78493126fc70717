/*
 * Asks for a file name first and reads the picture only afterwards, so the image is from after the
 * dialog closes while the proposed name carries the time it opened.
 */
#include "ui/kit/snapshot_dialog.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QSaveFile>

#include "app/paths.h"
#include "ui/kit/modal.h"
#include "ui/kit/shell.h"
#include "ui/kit/toast.h"

namespace brv {

std::function<QImage()>& programPictureReader() {
  static std::function<QImage()> reader;
  return reader;
}

QString snapshotFileName(const QDateTime& when) {
  // The C locale gives English month names on every system, and hyphens stand in for colons, which
  // Windows forbids in file names.
  return "Brivane Capture " + QLocale::c().toString(when, "dd MMMM yyyy hh-mm-ss") + ".png";
}

bool saveSnapshot(const QImage& picture, const QString& path) {
  if (picture.isNull()) return false;
  // The format follows the suffix; one that names no image format fails.
  const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
  if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) return false;
  QImage rgb = picture;
  if (rgb.format() != QImage::Format_RGB888) rgb = rgb.convertToFormat(QImage::Format_RGB888);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Data goes to a temporary file until commit, so a failed encode leaves a file already at the
  // path as it was.
  if (!rgb.save(&file, format.constData())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

void takeSnapshotDialog() {
  const QString proposed = Paths::documents() + "/" + snapshotFileName(QDateTime::currentDateTime());
  const QString path =
      chooseSaveFile(shellWindow(), "Save As", proposed, "PNG (*.png);;JPEG (*.jpg);;BMP (*.bmp)");
  if (path.isEmpty()) return;
  QImage picture;
  // Without a reader the picture stays null, which saveSnapshot refuses, so the operator sees the
  // error.
  if (const auto& read = programPictureReader()) picture = read();
  if (!saveSnapshot(picture, path)) showError("Unable to save " + path);
}

}  // namespace brv
