#include "app/bundle/bundle_reader.h"
#include "state/json_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/bundle/bundle_format.h"
#include "app/bundle/zip_archive.h"
#include "app/remote_write.h"
#include "app/safe_path.h"
#include "state/json_map.h"

namespace brv::bundle {

namespace {

struct Entry {
  std::uint64_t index = 0;
  std::string fileName;  // media entries: the name inside the media folder
  std::uint64_t size = 0;
};

[[noreturn]] void tooLarge(const QString& path, const char* what) {
  qWarning("Bundle %s refused: %s", qPrintable(path), what);
  throw std::runtime_error("Bundle is too large to open");
}

// The bytes the media may add to the disk.
std::uint64_t mediaBudget(const QString& bundlePath, const BundleLimits& limits) {
  if (limits.maxMediaBytes) return *limits.maxMediaBytes;
  const QStorageInfo storage(QFileInfo(bundlePath).absolutePath());
  if (!storage.isValid() || storage.bytesAvailable() < 0) return UINT64_MAX;
  const auto available = static_cast<std::uint64_t>(storage.bytesAvailable());
  return available > limits.keepFreeBytes ? available - limits.keepFreeBytes : 0;
}

// What unpacking `media` adds to the disk: the declared sizes, less the
// files of the same names it replaces. The largest replaced file is not
// counted as freed, because each new file is complete before the old one
// goes.
std::uint64_t mediaGrowth(const QString& dir, const std::vector<Entry>& media) {
  std::uint64_t added = 0;
  std::map<std::string, std::uint64_t> replaced;
  for (const Entry& e : media) {
    added = e.size > UINT64_MAX - added ? UINT64_MAX : added + e.size;
    const QFileInfo existing(dir + "/" + QString::fromStdString(e.fileName));
    if (existing.isFile() && !existing.isSymLink())
      replaced.emplace(e.fileName, static_cast<std::uint64_t>(existing.size()));
  }
  std::uint64_t freed = 0, largest = 0;
  for (const auto& [name, size] : replaced) {
    freed += size;
    largest = std::max(largest, size);
  }
  freed -= largest;
  return added > freed ? added - freed : 0;
}

// Writes one media entry into `dir` through a temporary file that takes the
// target's place when complete. The rename replaces whatever is at the
// target (also a symbolic link) instead of writing through it.
void unpackMedia(const ZipReader& zip, const Entry& entry, const QString& dir) {
  const QString target = dir + "/" + QString::fromStdString(entry.fileName);
  QTemporaryFile temp(dir + "/.unpacking-XXXXXX");
  if (!temp.open()) {
    qWarning("Bundle: unable to write %s: %s", qPrintable(target), qPrintable(temp.errorString()));
    return;
  }
  // No more than the archive declares, so a forged size cannot fill the disk.
  const bool read = zip.readEntry(entry.index, entry.size, [&](const char* data, std::size_t n) {
    return temp.write(data, static_cast<qint64>(n)) == static_cast<qint64>(n);
  });
  if (!read || !temp.flush()) {
    qWarning("Bundle: unable to unpack %s", qPrintable(target));
    return;
  }
  temp.close();
  if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                  QFile::encodeName(target).constData()) != 0) {
    qWarning("Bundle: unable to write %s", qPrintable(target));
    return;
  }
  temp.setAutoRemove(false);
  // The temporary file was private to us; the media are ordinary files.
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// The media folder of a remote caller's bundle, made and written within the
// bundle's folder as that folder stands open and is judged inside the
// folders the bundle was read from. Each place is the open descriptor's
// entry under /proc, which leads to that very folder whatever its name
// stands for since.
class JudgedMediaFolder {
 public:
  JudgedMediaFolder(const QString& bundlePath, const QString& dir, const QStringList& folders)
      : name_(QFile::encodeName(QFileInfo(dir).fileName())) {
    QString why;
    parent_ = openRemoteFolderForWriting(QFileInfo(bundlePath).absolutePath(), folders, &why);
    if (parent_ < 0) {
      qWarning("Bundle %s refused: %s", qPrintable(bundlePath), qPrintable(why));
      throw std::runtime_error("Unable to unpack the bundle");
    }
  }
  ~JudgedMediaFolder() {
    if (media_ >= 0) ::close(media_);
    ::close(parent_);
  }
  JudgedMediaFolder(const JudgedMediaFolder&) = delete;
  JudgedMediaFolder& operator=(const JudgedMediaFolder&) = delete;

  // The media folder's name in the open bundle folder.
  QString place() const { return fdPath(parent_) + "/" + QFile::decodeName(name_); }
  // The media folder itself, opened without following a link; empty when
  // a link (or anything but a folder) stands at its name.
  QString open() {
    media_ = ::openat(parent_, name_.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return media_ < 0 ? QString() : fdPath(media_);
  }

 private:
  static QString fdPath(int fd) { return QStringLiteral("/proc/self/fd/%1").arg(fd); }

  QByteArray name_;
  int parent_ = -1;
  int media_ = -1;
};

// Points every string "bundle:media/<name>" of the tree at the unpacked file.
void rewritePaths(json& value, const std::string& dir) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.starts_with(kMediaReference)) {
      const std::string_view name = std::string_view(text).substr(kMediaReference.size());
      if (isPlainMediaName(name)) value = dir + "/" + std::string(name);
    }
  } else if (value.is_structured()) {
    for (json& element : value) rewritePaths(element, dir);
  }
}

}  // namespace

QString bundleMediaDir(const QString& bundlePath) {
  const qsizetype dot = bundlePath.lastIndexOf('.');
  const qsizetype slash = bundlePath.lastIndexOf('/');
  return (dot > slash ? bundlePath.left(dot) : bundlePath) + "_media";
}

std::string readBundle(const QString& path, const BundleLimits& limits) {
  // Only a regular file is handed to the zip library, which would block on
  // a FIFO or a device.
  if (const PathCheck check = checkPathForReading(path, PathCaller::Local); !check.ok()) {
    qWarning("Bundle %s cannot be opened: %s", qPrintable(path), qPrintable(check.refusal));
    throw std::runtime_error("Not a valid Brivane bundle");
  }
  ZipReader zip;
  std::string reason;
  bool opened = false;
  if (limits.readFolders) {
    QString refusal;
    const int fd = openRemoteFileForReading(path, *limits.readFolders, &refusal);
    if (fd < 0) reason = refusal.toStdString();
    opened = fd >= 0 && zip.openDescriptor(fd, &reason);
  } else {
    opened = zip.open(path, &reason);
  }
  if (!opened) {
    qWarning("Bundle %s cannot be opened: %s", qPrintable(path), reason.c_str());
    throw std::runtime_error("Not a valid Brivane bundle");
  }

  // Survey the entries before anything is read or written.
  const std::uint64_t count = zip.entryCount();
  if (count > limits.maxEntries) tooLarge(path, "too many entries");
  std::vector<Entry> presets, media;
  for (std::uint64_t i = 0; i < count; ++i) {
    ZipEntryInfo info;
    if (!zip.entryInfo(i, info)) continue;
    if (info.name == kPresetEntry) {
      if (info.size > limits.maxPresetBytes) tooLarge(path, "the preset is too large");
      presets.push_back({i, {}, info.size});
    } else if (info.name.starts_with(kMediaPrefix)) {
      const std::string fileName = info.name.substr(kMediaPrefix.size());
      if (!isPlainMediaName(fileName)) {
        qWarning("Bundle %s: entry %s refused", qPrintable(path), info.name.c_str());
        continue;
      }
      media.push_back({i, fileName, info.size});
    }
  }

  // The preset first, so that a bundle without a usable one unpacks nothing.
  // A later entry of the name replaces an earlier one.
  std::string presetText;
  for (const Entry& e : presets) {
    std::string data;
    if (zip.readEntry(e.index, e.size, [&](const char* bytes, std::size_t n) {
          data.append(bytes, n);
          return true;
        }))
      presetText = std::move(data);
  }
  if (presetText.empty()) throw std::runtime_error("Bundle has no preset");
  json doc;
  std::string error;
  if (!brv::readJson(presetText, doc, &error)) throw std::runtime_error(error);

  const QString dir = bundleMediaDir(path);
  const auto refuseLink = [&] {
    qWarning("Bundle %s refused: its media folder %s is a symbolic link", qPrintable(path),
             qPrintable(dir));
    throw std::runtime_error("Unable to unpack the bundle: its media folder is a symbolic link");
  };
  // Where the media are written: the folder by name, or for a remote
  // caller's bundle the folder beside it as that stands open and is judged.
  std::optional<JudgedMediaFolder> judged;
  if (limits.readFolders) judged.emplace(path, dir, *limits.readFolders);
  const QString where = judged ? judged->place() : dir;
  // The media go into that folder itself, never through a link to another.
  if (QFileInfo(where).isSymLink()) refuseLink();
  if (mediaGrowth(where, media) > mediaBudget(path, limits)) {
    if (limits.noRoomText.empty()) tooLarge(path, "not enough disk space");
    qWarning("Bundle %s refused: its media would leave less than %llu MB free", qPrintable(path),
             static_cast<unsigned long long>(limits.keepFreeBytes / 1000 / 1000));
    throw NoRoomForMedia(limits.noRoomText);
  }
  // Media that cannot be written are skipped; their inputs report the
  // missing files.
  if (!QDir().mkpath(where)) {
    qWarning("Bundle: unable to create the folder %s", qPrintable(dir));
  } else {
    const QString into = judged ? judged->open() : dir;
    if (into.isEmpty()) refuseLink();
    for (const Entry& e : media) unpackMedia(zip, e, into);
  }

  rewritePaths(doc, dir.toStdString());
  return dumpJson(doc, -1);
}

}  // namespace brv::bundle
