/*
 * Builds the folder, the file name and finally a free path for a saved clip. The name's extension
 * comes from the same codec test that the clip writer uses to choose its container, so the two
 * agree.
 */
#include "sources/videodelay/clip_name.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "sources/videodelay/clip_writer.h"

namespace brv::videodelay {

QString clipFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) +
         "/Brivane Video Delay";
}

QString clipFileName(const std::string& title, const QDateTime& when,
                     const std::string& codecName) {
  QString name = QString::fromStdString(title);
  // Path separators and punctuation cannot reach the file name: "Cam 1/2: A" becomes "Cam 1_2_ A".
  for (QChar& c : name) {
    const char16_t u = c.unicode();
    const bool keep = u < 128 ? ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                                 (u >= '0' && u <= '9') || u == ' ' || u == '-')
                              : c.isLetterOrNumber();
    if (!keep) c = '_';
  }
  return name + " " + when.toString("yyyy-MM-dd hh-mm-ss") +
         (clipIsAvi(codecName) ? ".avi" : ".mp4");
}

QString freeClipPath(const QString& folder, const QString& name) {
  QString path = folder + "/" + name;
  if (!QFileInfo::exists(path)) return path;
  // The number goes before the last dot, so a taken "a.mp4" leads to "a (2).mp4"; a name without a
  // dot gets it at the end.
  const int dot = name.lastIndexOf('.');
  const QString stem = dot < 0 ? name : name.left(dot);
  const QString ext = dot < 0 ? QString() : name.mid(dot);
  for (int n = 2;; ++n) {
    path = folder + "/" + stem + QString(" (%1)").arg(n) + ext;
    if (!QFileInfo::exists(path)) return path;
  }
}

}  // namespace brv::videodelay
