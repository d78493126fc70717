#include "app/operator_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/descriptor_file.h"
#include "app/queued_call.h"
#include "app/remote_write.h"

namespace brv {

namespace {

// The bytes at each path that need no copy: a remote caller wrote them, or
// a copy holds them. The oldest paths are forgotten beyond the bound, which
// at worst keeps one copy more.
struct KnownBytes {
  std::map<QString, QByteArray> digests;
  std::deque<QString> order;
};
constexpr std::size_t kKnownPaths = 4096;
constexpr qint64 kCopyChunk = 1 << 20;
// A file has at most this many copies: a remote caller's write over the
// operator's newest bytes needs a free name among them.
constexpr int kMaxCopies = 1000;

std::function<void(const QString&, const QString&)>& notice() {
  static std::function<void(const QString&, const QString&)> shown;
  return shown;
}

KnownBytes& known() {
  static KnownBytes bytes;
  return bytes;
}

// Guards known(): a remote save keeps its copy on the background writer
// while the GUI thread keeps those of other calls.
std::mutex& knownMutex() {
  static std::mutex mutex;
  return mutex;
}

bool knownDigest(const QString& key, const QByteArray& digest) {
  std::lock_guard lock(knownMutex());
  const auto it = known().digests.find(key);
  return it != known().digests.end() && it->second == digest;
}

// The operator is told on the GUI thread, wherever the copy was made.
void tell(const QString& key, const QString& copy) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    if (notice()) notice()(key, copy);
    return;
  }
  queueCall(app, [key, copy] {
    if (notice()) notice()(key, copy);
  });
}

QString keyOf(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

// The SHA-256 of the regular file at `path`, nullopt when there is none; a
// file that is there but cannot be read throws.
std::optional<QByteArray> digestOf(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile()) return std::nullopt;
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
    throw failure("unable to read " + path + ": " + file.errorString());
  return hash.result();
}

void remember(const QString& key, const QByteArray& digest) {
  std::lock_guard lock(knownMutex());
  KnownBytes& k = known();
  if (k.digests.insert_or_assign(key, digest).second) k.order.push_back(key);
  while (k.order.size() > kKnownPaths) {
    k.digests.erase(k.order.front());
    k.order.pop_front();
  }
}

// Copies what is left of `source` into `copy` a chunk at a time; false
// when a read or a write came short or the copy could not be flushed.
bool copyWhole(QFile& source, QFile& copy) {
  bool written = true;
  while (written && !source.atEnd()) {
    const QByteArray chunk = source.read(kCopyChunk);
    written = !chunk.isEmpty() && copy.write(chunk) == chunk.size();
  }
  return written && copy.flush();
}

QString copyName(const QString& path, int n) {
  return n <= 1 ? path + QStringLiteral(".bak") : path + QString(".%1.bak").arg(n);
}

// Copies `path` under the first free copy name and returns that name.
QString copyAside(const QString& path) {
  QFile source(path);
  if (!source.open(QIODevice::ReadOnly))
    throw failure("unable to read " + path + ": " + source.errorString());
  for (int n = 1; n <= kMaxCopies; ++n) {
    const QString name = copyName(path, n);
    QFile copy(name);
    // Made new or not at all: no earlier copy, nor a link put in its place,
    // is written through. The copy is as private as the file.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly, source.permissions())) {
      const QFileInfo there(name);
      if (there.exists() || there.isSymLink()) continue;
      throw failure("unable to keep " + name + ": " + copy.errorString());
    }
    if (!copyWhole(source, copy)) {
      const QString why = copy.errorString();
      copy.close();
      QFile::remove(name);
      throw failure("unable to keep " + name + ": " + why);
    }
    return name;
  }
  throw failure("unable to keep a copy of " + path + ": " + QString::number(kMaxCopies) +
                " copies are there");
}

// A file's folder opened once and judged inside a remote caller's folders:
// the file is read and its copy made within that open folder, by name in it
// and following no link.
class JudgedFolder {
 public:
  JudgedFolder(const QString& path, const QStringList& folders)
      : path_(path), name_(QFile::encodeName(QFileInfo(path).fileName())) {
    QString why;
    const QString folder = QFileInfo(path).absolutePath();
    dir_ = openRemoteFolderForWriting(folder, folders, &why);
    // A folder not made yet holds no file to keep.
    const QFileInfo there(folder);
    if (dir_ < 0 && (there.exists() || there.isSymLink()))
      throw failure("unable to keep a copy of " + path + ": " + why);
  }
  ~JudgedFolder() {
    if (dir_ >= 0) ::close(dir_);
  }
  JudgedFolder(const JudgedFolder&) = delete;
  JudgedFolder& operator=(const JudgedFolder&) = delete;

  // As digestOf, of the file in this folder.
  std::optional<QByteArray> digest() const {
    DescriptorFile file;
    if (!openSource(file)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) throw failure("unable to read " + path_ + ": " + file.errorString());
    return hash.result();
  }

  // As copyAside, within this folder.
  QString copyAside() const {
    DescriptorFile source;
    if (!openSource(source)) throw failure("unable to read " + path_);
    struct stat st {};
    const mode_t mode = ::fstat(source.handle(), &st) == 0 ? (st.st_mode & 0777) : 0600;
    for (int n = 1; n <= kMaxCopies; ++n) {
      const QString name = copyName(path_, n);
      const QByteArray entry = QFile::encodeName(QFileInfo(name).fileName());
      const int fd = ::openat(dir_, entry.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0)
        throw failure("unable to keep " + name + ": " +
                      QString::fromLocal8Bit(std::strerror(errno)));
      DescriptorFile copy;
      if (!copy.openDescriptor(fd, QIODevice::WriteOnly)) throw failure("unable to keep " + name);
      if (!copyWhole(source, copy)) {
        const QString why = copy.errorString();
        copy.close();
        ::unlinkat(dir_, entry.constData(), 0);
        throw failure("unable to keep " + name + ": " + why);
      }
      return name;
    }
    throw failure("unable to keep a copy of " + path_ + ": " + QString::number(kMaxCopies) +
                  " copies are there");
  }

 private:
  // The regular file at the name, never through a link; false when there
  // is none (nor for a link or another kind of file, as digestOf says). A
  // file that is there but cannot be read throws.
  bool openSource(DescriptorFile& file) const {
    if (dir_ < 0) return false;
    const int fd =
        ::openat(dir_, name_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ELOOP)) return false;
    if (fd < 0)
      throw failure("unable to read " + path_ + ": " +
                    QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return false;
    }
    return file.openDescriptor(fd, QIODevice::ReadOnly);
  }

  QString path_;
  QByteArray name_;
  int dir_ = -1;
};

}  // namespace

namespace {

// Letters of other scripts drawn like the letters of ".bak", with the
// Latin letter each is taken for.
constexpr std::pair<char16_t, char16_t> kLookAlikes[] = {
    {u'а', u'a'}, {u'α', u'a'}, {u'ɑ', u'a'}, {u'А', u'a'}, {u'Α', u'a'},   //
    {u'в', u'b'}, {u'В', u'b'}, {u'Β', u'b'}, {u'ɓ', u'b'}, {u'Ƅ', u'b'},   //
    {u'ƅ', u'b'}, {u'Ь', u'b'}, {u'ь', u'b'}, {u'Ꮟ', u'b'}, {u'ᑲ', u'b'},   //
    {u'к', u'k'}, {u'К', u'k'}, {u'κ', u'k'}, {u'Κ', u'k'}, {u'ĸ', u'k'},   //
    {u'қ', u'k'}, {u'Қ', u'k'}, {u'ᴋ', u'k'},                               //
    {u'۔', u'.'}, {u'܁', u'.'}, {u'܂', u'.'}, {u'ꓸ', u'.'}, {u'。', u'.'},  //
    {u'｡', u'.'}, {u'·', u'.'}, {u'⸱', u'.'}, {u'‧', u'.'},
};

QChar latinLookAlike(QChar c) {
  for (const auto& [from, to] : kLookAlikes)
    if (c.unicode() == from) return QChar(to);
  return c;
}

}  // namespace

bool isOperatorCopyName(const QString& path) {
  // The name as a reader sees it: in its compatibility form (full-width
  // letters, the one-dot leader, the Kelvin sign), without the characters
  // that draw nothing (zero-width spaces and joiners, soft hyphens), with
  // the letters of other scripts drawn alike read as theirs, and without
  // trailing dots and spaces.
  QString seen;
  for (const QChar c : path.normalized(QString::NormalizationForm_KC)) {
    if (c.category() == QChar::Other_Format) continue;
    seen += latinLookAlike(c);
  }
  while (!seen.isEmpty() && (seen.back() == u'.' || seen.back().isSpace())) seen.chop(1);
  return seen.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive);
}

RemoteOverwrite::RemoteOverwrite(const QStringList& paths) {
  for (const QString& path : paths) keep(path, nullptr);
}

RemoteOverwrite::RemoteOverwrite(const QStringList& paths, const QStringList& folders) {
  for (const QString& path : paths) keep(path, &folders);
}

void RemoteOverwrite::keep(const QString& path, const QStringList* folders) {
  const QString key = keyOf(path);
  paths_ << key;
  std::optional<JudgedFolder> folder;
  if (folders) folder.emplace(key, *folders);
  const std::optional<QByteArray> digest = folder ? folder->digest() : digestOf(key);
  if (!digest) return;  // nothing there yet
  if (knownDigest(key, *digest)) return;
  const QString copy = folder ? folder->copyAside() : copyAside(key);
  copies_ << copy;
  remember(key, *digest);
  qInfo("A remote caller writes over %s: the file as it was is kept as %s", qPrintable(key),
        qPrintable(copy));
  tell(key, copy);
}

RemoteOverwrite::~RemoteOverwrite() {
  for (const QString& key : paths_) {
    try {
      if (const std::optional<QByteArray> digest = digestOf(key)) remember(key, *digest);
    } catch (const std::exception&) {
      // Unreadable now: the next remote write over it tries to copy it.
    }
  }
}

void setCopyNotice(std::function<void(const QString& file, const QString& copy)> shown) {
  notice() = std::move(shown);
}

void forgetRemoteWrites() {
  std::lock_guard lock(knownMutex());
  known() = KnownBytes();
}

}  // namespace brv
