/*
 * Recognises deck files by suffix, names the cache folders for their slides, and lists slide
 * pictures and notes from such folders. A folder name is a hash of path and modification time, so
 * a changed deck gets a new folder rather than old slides.
 */
#include "sources/presentation/deck_files.h"

#include <sys/stat.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "app/paths.h"

namespace brv::presentation {

QString deckSuffix(const QString& path) {
  // Going by the file name alone keeps a dot in a folder name from counting: "v1.2/deck" has no
  // suffix.
  const QString name = QFileInfo(path).fileName();
  const int dot = name.lastIndexOf('.');
  return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isPptxFamily(const QString& path) {
  static const QStringList family = {"pptx", "pptm", "ppsx", "ppsm", "potx"};
  return family.contains(deckSuffix(path));
}

bool isDeckSuffix(const QString& path) {
  static const QStringList decks = {"ppt", "odp", "key", "pdf"};
  return isPptxFamily(path) || decks.contains(deckSuffix(path));
}

QString cacheRoot() { return Paths::dataDir() + "/presentations"; }

QString cacheFolderFor(const QString& path, const QString& root) {
  const qint64 modified = QFileInfo(path).lastModified().toMSecsSinceEpoch();
  const QByteArray text = (path + QString::number(modified)).toUtf8();
  const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
  return root + "/" + QString::fromLatin1(digest.left(16));
}

QString cacheFolderForOpenFile(const QString& path, int fd, const QString& root) {
  struct stat st {};
  // Asks the open descriptor, not the path, so a file put in its place later does not change the
  // result. 1234 s and 567000000 ns give 1234567 ms; a failed fstat gives -1.
  const qint64 modified =
      ::fstat(fd, &st) == 0 ? qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000 : -1;
  // The prefix makes the hash differ from cacheFolderFor's for the same path and time.
  const QByteArray text = ("remote\n" + path + QString::number(modified)).toUtf8();
  const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
  return root + "/" + QString::fromLatin1(digest.left(16));
}

bool slideNameLess(const QString& a, const QString& b) {
  static const QRegularExpression digits("(\\d+)");
  const QRegularExpressionMatch ma = digits.match(a);
  const QRegularExpressionMatch mb = digits.match(b);
  if (ma.hasMatch() && mb.hasMatch() &&
      QStringView(a).left(ma.capturedStart()) == QStringView(b).left(mb.capturedStart())) {
    bool okA = false, okB = false;
    int na = ma.captured(1).toInt(&okA);
    int nb = mb.captured(1).toInt(&okB);
    // A number too large for int counts as 0.
    if (!okA) na = 0;
    if (!okB) nb = 0;
    // Text after the number is ignored, so Slide2 and Slide02 compare as equal.
    return na < nb;
  }
  return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

QList<QString> slideFiles(const QString& folder) {
  QDir dir(folder);
  QStringList names = dir.entryList({"*.png", "*.jpg", "*.jpeg"}, QDir::Files, QDir::NoSort);
  // Stable, so names that compare as equal keep the order of the listing.
  std::stable_sort(names.begin(), names.end(), slideNameLess);
  QList<QString> out;
  for (const QString& name : names) out << folder + "/" + name;
  return out;
}

QList<QString> readNotesFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // At most 16 MiB is read; the rest of a longer file is ignored.
  QString text = QString::fromUtf8(file.read(16 * 1024 * 1024));
  if (text.endsWith('\n')) text.chop(1);
  // An empty file gives one empty record, unlike a file that does not open. Keeping empty parts
  // leaves later records at their positions.
  return text.split(QChar(30), Qt::KeepEmptyParts);
}

}  // namespace brv::presentation
