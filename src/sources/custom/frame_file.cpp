/*
 * Manages the mapped frame files and their private folder. frameFolder prepares and checks the
 * folder, sweepFrameFiles clears old files from it, and FrameFile owns one descriptor and its
 * mapping from create to close. data and size describe the mapping only while it is open; the path
 * outlives close so that the owner can still remove the file.
 */
#include "sources/custom/frame_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "app/paths.h"

namespace brv::custom {

QString frameFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString base = runtime.isEmpty() ? Paths::dataDir() : runtime;
  const QString dir = base + QStringLiteral("/brivane-custom");
  ::mkdir(QFile::encodeName(dir).constData(), 0700);
  // lstat doesn't follow a link, so a link at either place fails the directory test and the result
  // is empty. An existing folder passes, which is why the result of mkdir isn't looked at.
  for (const QString& d : {base, dir}) {
    struct stat st {};
    if (::lstat(QFile::encodeName(d).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid())
      return {};
  }
  ::chmod(QFile::encodeName(dir).constData(), 0700);
  return dir;
}

void sweepFrameFiles(int ageSeconds) {
  const QString folder = frameFolder();
  if (folder.isEmpty()) return;
  const QDateTime limit = QDateTime::currentDateTime().addSecs(-ageSeconds);
  const QDir dir(folder);
  for (const QFileInfo& info :
       dir.entryInfoList({QStringLiteral("brivane-custom-*.shm")}, QDir::Files | QDir::System))
    if (!info.isSymLink() && info.lastModified() < limit) QFile::remove(info.absoluteFilePath());
}

bool FrameFile::create(const QString& path, std::size_t size) {
  // Lets an object be reused: an earlier mapping goes first, even if the new file then fails.
  close();
  const QByteArray name = QFile::encodeName(path);
  // O_EXCL makes an existing name an error instead of opening that file.
  const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  void* mapped = MAP_FAILED;
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0)
    mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    ::close(fd);
    ::unlink(name.constData());
    return false;
  }
  fd_ = fd;
  // A new file reads as zeros already; the pages are touched here so the
  // first frame does not pay for them.
  std::memset(mapped, 0, size);
  // The members are set only once every step has worked, so after a failure the object stays
  // closed.
  data_ = static_cast<std::uint8_t*>(mapped);
  size_ = size;
  path_ = path;
  return true;
}

void FrameFile::close() {
  if (data_) ::munmap(data_, size_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace brv::custom

namespace brv::custom {

// Asks for the file's present size through the descriptor; a closed object has none and gives
// false.
bool FrameFile::intact() const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && static_cast<std::size_t>(st.st_size) >= size_;
}

}  // namespace brv::custom
