/*
 * Wraps libzip handles to read one archive by entry index and to build a new one that takes its
 * target's place by a rename. A reader is opened from a path, a descriptor or memory; until that
 * succeeds, its queries return 0 or false. A writer goes through create, the add calls and commit:
 * adding only registers sources, whose data libzip reads when commit closes the archive. Commit
 * ends with a null handle whether it succeeds or not, so further adds return false until the next
 * create.
 */
#include "app/bundle/zip_archive.h"

#include <unistd.h>

#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brv::bundle {

namespace {

void setReason(std::string* reason, const char* text) {
  if (reason) *reason = text ? text : "unknown error";
}

std::string openError(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The message belongs to the error object, so it is copied before zip_error_fini releases it.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

// ---- reading ------------------------------------------------------------------

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

bool ZipReader::open(const QString& path, std::string* reason) {
  if (archive_) {
    zip_discard(archive_);
    archive_ = nullptr;
  }
  int code = 0;
  archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!archive_) {
    if (reason) *reason = openError(code);
    return false;
  }
  return true;
}

bool ZipReader::openDescriptor(int fd, std::string* reason) {
  if (archive_) {
    zip_discard(archive_);
    archive_ = nullptr;
  }
  int code = 0;
  archive_ = zip_fdopen(fd, ZIP_RDONLY, &code);
  // zip_fdopen takes over the descriptor only when it succeeds. On failure it is still open and is
  // closed here, so the caller must not close it in either case.
  if (!archive_) {
    ::close(fd);
    if (reason) *reason = openError(code);
    return false;
  }
  return true;
}

bool ZipReader::openBytes(const char* data, std::size_t size, std::string* reason) {
  if (archive_) {
    zip_discard(archive_);
    archive_ = nullptr;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  // A successful open hands the source to the archive, which frees it when discarded. After a
  // failure the source is still ours, hence the zip_source_free below; it is null when creating it
  // was what failed.
  if (source) archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive_) {
    if (source) zip_source_free(source);
    if (reason) *reason = zip_error_strerror(&error);
  }
  zip_error_fini(&error);
  return archive_ != nullptr;
}

std::uint64_t ZipReader::entryCount() const {
  if (!archive_) return 0;
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

bool ZipReader::entryInfo(std::uint64_t index, ZipEntryInfo& info) const {
  if (!archive_) return false;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, 0, &st) != 0) return false;
  // libzip marks which fields it could fill in. `info` is written only after both name and size
  // are known, so a false return leaves it untouched.
  if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || !st.name) return false;
  info.name = st.name;
  info.size = st.size;
  return true;
}

bool ZipReader::readEntry(std::uint64_t index, std::uint64_t maxBytes, const Sink& sink) const {
  if (!archive_) return false;
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) return false;
  std::array<char, 64 * 1024> buffer;
  std::uint64_t total = 0;
  bool ok = true;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // The limit is tested before the sink runs, so the sink never receives more than `maxBytes` in
    // total. With a limit of 100000, a first chunk of 65536 is passed on; a second of 40000 brings
    // the total to 105536 and ends the read without being delivered.
    if (total > maxBytes || !sink(buffer.data(), static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  // zip_fclose reports a checksum mismatch found at the end of the data.
  if (zip_fclose(file) != 0) ok = false;
  return ok;
}

// ---- writing ------------------------------------------------------------------

ZipWriter::~ZipWriter() {
  if (archive_) zip_discard(archive_);
}

QString ZipWriter::partialPrefix(const QString& target) {
  return QFileInfo(target).fileName() + QStringLiteral(".brv-partial-");
}

bool ZipWriter::isPartialName(const QString& target, const QString& fileName) {
  const QString prefix = partialPrefix(target);
  // The prefix is compared as plain text, so characters of the target's name have no pattern
  // meaning. For "show.brvpz", "show.brvpz.brv-partial-0012ab9f" and the same name with ".Xy12Zz"
  // appended match, while "show.brvpz.backup" does not.
  if (!fileName.startsWith(prefix)) return false;
  static const QRegularExpression rest(QStringLiteral("^[0-9a-f]{8}(\\.[A-Za-z0-9]{6})?$"));
  return rest.match(fileName.mid(prefix.size())).hasMatch();
}

bool ZipWriter::create(const QString& path, std::string* reason) {
  if (archive_) {
    zip_discard(archive_);
    archive_ = nullptr;
  }
  // Cleared only after the old archive is discarded, since its sources point into these blocks.
  buffers_.clear();
  int code = 0;
  // libzip writes a new archive to a temporary file of its own on close and
  // renames it onto the path it was given. That temporary's name ("<path>.
  // XXXXXX") could be any file's, so it is given a name of this writer's
  // own, which commit renames onto the target: what an interrupted save
  // leaves is then known as such by its name alone.
  target_ = path;
  // The partial file shares the target's folder, because a rename cannot cross file systems. The
  // random number is padded to eight lowercase hex digits (0x2af gives "000002af"), the form
  // isPartialName recognises; change both together.
  partial_ =
      QFileInfo(path).absolutePath() + QLatin1Char('/') + partialPrefix(path) +
      QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  archive_ = zip_open(QFile::encodeName(partial_).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive_) {
    if (reason) *reason = openError(code);
    return false;
  }
  return true;
}

bool ZipWriter::addSource(const std::string& name, zip_source* source, int method, int level,
                          std::string* reason) {
  // A null source means the caller's zip_source call failed, and the archive holds the reason.
  if (!source) {
    setReason(reason, zip_strerror(archive_));
    return false;
  }
  const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    setReason(reason, zip_strerror(archive_));
    zip_source_free(source);
    return false;
  }
  // Once zip_file_add has succeeded the archive owns the source, so this failure must not free it
  // as the one above does.
  if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), method,
                               static_cast<zip_uint32_t>(level)) != 0) {
    setReason(reason, zip_strerror(archive_));
    return false;
  }
  return true;
}

bool ZipWriter::addFileStored(const std::string& name, const QString& sourcePath,
                              std::string* reason) {
  if (!archive_) return false;
  zip_source_t* source = zip_source_file(archive_, QFile::encodeName(sourcePath).constData(), 0, 0);
  return addSource(name, source, ZIP_CM_STORE, 0, reason);
}

bool ZipWriter::addDeflated(const std::string& name, std::string bytes, int level,
                            std::string* reason) {
  if (!archive_) return false;
  // A deque keeps its elements in place as it grows, so the pointers given to libzip stay valid
  // until commit. The final 0 in the next call leaves the memory ours to free.
  const std::string& kept = buffers_.emplace_back(std::move(bytes));
  zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
  return addSource(name, source, ZIP_CM_DEFLATE, level, reason);
}

bool ZipWriter::commit(std::string* reason) {
  if (!archive_) return false;
  // A failed zip_close leaves the handle alive, so its error text is read first and the handle
  // then discarded. After success the handle is already freed and only has to be forgotten.
  if (zip_close(archive_) != 0) {
    setReason(reason, zip_strerror(archive_));
    zip_discard(archive_);
    archive_ = nullptr;
    buffers_.clear();
    return false;
  }
  archive_ = nullptr;
  buffers_.clear();
  // An archive without entries is no file at all.
  if (!QFileInfo::exists(partial_)) return true;
  // A file that was there keeps its permissions.
  if (const QFileInfo there(target_); there.isFile() && !there.isSymLink())
    QFile::setPermissions(partial_, there.permissions());
  if (std::rename(QFile::encodeName(partial_).constData(),
                  QFile::encodeName(target_).constData()) != 0) {
    // The reason is taken before the removal, which could change errno.
    setReason(reason, std::strerror(errno));
    QFile::remove(partial_);
    return false;
  }
  return true;
}

}  // namespace brv::bundle
