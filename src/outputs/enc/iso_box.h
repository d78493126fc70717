// ISO base media boxes (MP4, MOV): walking box headers in a file or in a
// buffer, reading big-endian fields, and writing boxes into a buffer with
// their sizes filled in when they close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brv::enc::iso {

constexpr std::uint32_t fourcc(const char* s) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
std::string typeName(std::uint32_t type);

// The largest value of a 32-bit field.
constexpr std::uint64_t kMaxU32 = 0xffffffffu;

// Sets `error` and gives false, for the parsers' early returns.
inline bool failWith(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// One box: where it starts, its whole size and how long its header is.
struct Box {
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t headerSize = 8;
  bool toEnd = false;  // its header gives no size: it runs to the end of the file
  std::uint64_t payload() const { return offset + headerSize; }
  std::uint64_t end() const { return offset + size; }
};

// Reads the box header at `offset` of the open file `fd` whose length is
// `fileSize`. False, with `error` set, when the header or the box runs past
// the end of the file.
bool readBoxAt(int fd, std::uint64_t offset, std::uint64_t fileSize, Box* box, std::string* error);
// Reads `size` bytes at `offset`; false on a short read.
bool readBytes(int fd, std::uint64_t offset, std::uint64_t size, std::vector<std::uint8_t>* out);

// A read-only view of bytes with a cursor; reads past the end set `bad`
// and give zero, so a parser checks once at its end.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t u8();
  std::uint32_t u16();
  std::uint32_t u24();
  std::uint32_t u32();
  std::uint64_t u64();
  void skip(std::size_t n);
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return pos_ <= size_ ? size_ - pos_ : 0; }
  bool bad() const { return bad_; }
  // The boxes in [pos, end) of this buffer; offsets relative to its start.
  // False when a child's size does not fit inside.
  bool children(std::vector<Box>* out);

 private:
  bool take(std::size_t n);
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool bad_ = false;
};

// Appends big-endian fields; `open` starts a box whose size `close` fills.
class Writer {
 public:
  void u8(std::uint8_t v) { bytes.push_back(v); }
  void u16(std::uint32_t v);
  void u32(std::uint32_t v);
  void u64(std::uint64_t v);
  void raw(const std::uint8_t* data, std::size_t size) { bytes.insert(bytes.end(), data, data + size); }
  // A box (with version and flags for a full box) opened; returns its start.
  std::size_t open(std::uint32_t type);
  std::size_t openFull(std::uint32_t type, std::uint8_t version, std::uint32_t flags);
  // False when the box grew past 4 GiB, which a 32-bit size cannot hold.
  bool close(std::size_t start);
  std::vector<std::uint8_t> bytes;
};

}  // namespace brv::enc::iso
