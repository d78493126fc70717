/*
 * Turns a play list file into paths and addresses: the bytes are read under a size cap, decoded,
 * split into lines, and each entry is kept as written or joined to the file's folder.
 */
#include "ui/inputselect/playlist_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "app/safe_path.h"

namespace brv {

bool isPlaylistName(const QString& path) {
  return path.endsWith(".m3u", Qt::CaseInsensitive) || path.endsWith(".m3u8", Qt::CaseInsensitive);
}

bool readPlaylist(const QString& path, QStringList* entries, QString* reason) {
  const auto fail = [reason](const QString& why) {
    if (reason) *reason = why;
    return false;
  };
  const std::optional<QByteArray> bytes = readRegularFile(path, kPlaylistMaxBytes, reason);
  if (!bytes) return false;
  if (bytes->contains('\0')) return fail("holds a NUL character");
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(*bytes);
  // One bad UTF-8 sequence switches the whole text to Latin-1, which has a character for every
  // byte.
  if (utf8.hasError()) text = QString::fromLatin1(*bytes);
  const QStringList lines = text.split('\n');
  if (lines.size() > kPlaylistMaxLines) return fail("has too many lines");
  static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*://");
  const QString folder = QFileInfo(path).absolutePath();
  // Collected apart from `entries`, so a failed read leaves the caller's list untouched.
  QStringList out;
  for (const QString& raw : lines) {
    // Trimming also drops the "\r" that CRLF files leave after the split.
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (scheme.match(line).hasMatch() || !QDir::isRelativePath(line))
      out << line;
    else
      out << QDir::cleanPath(folder + "/" + line);
  }
  *entries = out;
  return true;
}

}  // namespace brv
