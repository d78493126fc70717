#include "engine/functions/list_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "app/remote_write.h"
#include "app/safe_path.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv {

namespace {

[[noreturn]] void refuse(const QString& path) {
  throw ApiError("Unable to write " + path.toStdString());
}

bool inside(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + "/");
}

// The nearest folder of `path` that exists, resolved through links.
QString existingAncestor(const QString& path) {
  QFileInfo info(path);
  QString dir = info.absolutePath();
  while (!QFileInfo::exists(dir)) {
    const QString up = QFileInfo(dir).absolutePath();
    if (up == dir) break;
    dir = up;
  }
  return QFileInfo(dir).canonicalFilePath();
}

}  // namespace

QString playlistFileName(const std::string& title) {
  QString name = QString::fromStdString(title);
  bool leading = true;
  for (QChar& c : name) {
    const ushort u = c.unicode();
    const bool control = u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f);
    if (c == '/' || c == '\\' || control || (leading && c == '.')) c = '_';
    leading = leading && c == '_';
  }
  return name + ".m3u";
}

QString exportPlaylist(const InputState& input, const QString& folder, const std::string& value) {
  const QString given = QString::fromStdString(value);
  const QString path = given.isEmpty() ? folder + "/" + playlistFileName(input.title)
                       : QDir::isAbsolutePath(given) ? given
                                                     : folder + "/" + given;
  if (!given.isEmpty() && !isCleanPathText(given)) refuse(path);
  for (const QString& part : given.split('/'))
    if (part == "..") refuse(path);
  const QString lower = path.toLower();
  if (!lower.endsWith(".m3u") && !lower.endsWith(".m3u8")) refuse(path);

  if (!QDir().mkpath(folder)) refuse(path);
  const QString root = QFileInfo(folder).canonicalFilePath();
  const QString clean = QDir::cleanPath(path);
  // Nothing is created before the existing part of the path is known to
  // lie inside the folder, links followed.
  if (root.isEmpty() || !inside(existingAncestor(clean), root)) refuse(path);
  const QString parent = QFileInfo(clean).absolutePath();
  if (!QDir().mkpath(parent) || !inside(QFileInfo(parent).canonicalFilePath(), root)) refuse(path);

  // The file is made in its folder as that folder stands open and is
  // judged inside the presets folder: a folder swapped for a link after the
  // checks above leads the write nowhere else.
  QString why;
  const int dir = openRemoteFolderForWriting(parent, {folder}, &why);
  if (dir < 0) {
    qWarning("ListExport %s: %s", qPrintable(path), qPrintable(why));
    refuse(path);
  }
  const QByteArray name = QFile::encodeName(QFileInfo(clean).fileName());
  const int fd = ::openat(dir, name.constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  ::close(dir);
  if (fd < 0) refuse(path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    refuse(path);
  }
  std::string text = "#EXTM3U\n";
  if (input.list)
    for (const ListItem& item : input.list->items)
      if (item.enabled) text += item.path + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      refuse(path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) refuse(path);
  return clean;
}

}  // namespace brv
