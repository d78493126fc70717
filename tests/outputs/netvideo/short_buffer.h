// A buffer that ends where readable memory ends: its last byte is followed
// by a page the process may not read, so a receiver that reads a picture
// past the buffer faults at once instead of reading what lies beyond.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace brv::test {

class ShortBuffer {
 public:
  explicit ShortBuffer(std::size_t bytes) {
    page_ = std::size_t(::sysconf(_SC_PAGESIZE));
    pages_ = (bytes + page_ - 1) / page_ + 1;
    void* at =
        ::mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(at);
    ::mprotect(base_ + (pages_ - 1) * page_, page_, PROT_NONE);
    data_ = base_ + (pages_ - 1) * page_ - bytes;
  }
  ~ShortBuffer() {
    if (base_) ::munmap(base_, pages_ * page_);
  }
  ShortBuffer(const ShortBuffer&) = delete;
  ShortBuffer& operator=(const ShortBuffer&) = delete;
  std::uint8_t* data() const { return data_; }

 private:
  std::size_t page_ = 0, pages_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
};

}  // namespace brv::test
