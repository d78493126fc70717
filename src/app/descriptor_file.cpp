/*
 * Opens the QFile with DontCloseHandle and closes in two steps: QFile first, which may still flush
 * buffered bytes, then the descriptor.
 */
#include "app/descriptor_file.h"

#include <unistd.h>

namespace brv {

DescriptorFile::~DescriptorFile() { DescriptorFile::close(); }

bool DescriptorFile::openDescriptor(int fd, OpenMode mode) {
  if (!open(fd, mode, QFileDevice::DontCloseHandle)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void DescriptorFile::close() {
  QFile::close();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace brv
