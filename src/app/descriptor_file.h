// A QFile on a descriptor our code opened (a file judged as it stands open,
// through a folder's descriptor), which it closes itself when the file is
// closed or goes. Qt's code is not built with the thread sanitizer: closed
// there, the descriptor's end passes unseen, and the next owner of its
// number, on another thread, reads as racing with this one.
#pragma once

#include <QFile>

namespace brv {

class DescriptorFile : public QFile {
 public:
  DescriptorFile() = default;
  ~DescriptorFile() override;
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;

  // Opens the file on `fd`, which it owns from then on: false, with `fd`
  // closed, when the file does not take it.
  bool openDescriptor(int fd, OpenMode mode);
  // Closes the file, then its descriptor.
  void close() override;

 private:
  int fd_ = -1;
};

}  // namespace brv
