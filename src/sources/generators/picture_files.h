// The pictures generators draw from files (a QR code's logo, a visualiser's
// centre image): each decoded once per file version, at most 1024 pixels a
// side (4 MB each), and held within a bound in bytes, so that a caller
// naming ever new files cannot grow the process past it. A remote caller's
// picture (`remoteFolders` set) is read from the descriptor it was judged by
// and held apart from the operator's of the same name, which may have been
// read through a link.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <utility>

#include "app/bytes_lru.h"

namespace brv::gen {

class PictureFiles {
 public:
  // `what` names the picture in the warning of a file refused.
  PictureFiles(const char* what, qint64 maxBytes) : what_(what), pictures_(maxBytes) {}

  // Any thread. A null picture for no path, a missing file or one refused.
  QImage load(const QString& path, const std::optional<QStringList>& remoteFolders);
  qint64 heldBytes();

 private:
  const char* what_;
  std::mutex mutex_;
  BytesLru<std::pair<qint64, QImage>> pictures_;
};

}  // namespace brv::gen
