/*
 * Reads and writes box headers and big-endian fields, for whole files through pread and for
 * buffers through Reader and Writer. Parsing keeps every accepted box at least as long as its
 * header and inside its surroundings, so a walk from one box to the next moves forward and ends.
 * Reader remembers a failed read until the caller asks, and Writer needs each open matched by a
 * close, inner boxes first.
 */
#include "outputs/enc/iso_box.h"

#include <unistd.h>

#include <cerrno>

namespace brv::enc::iso {

// Unprintable bytes become '?', so a damaged type still gives a readable message.
std::string typeName(std::uint32_t type) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((type >> shift) & 0xff);
    s += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return s;
}

// pread may return fewer bytes than asked, so it is repeated from where it stopped. A return of 0
// means the file ended early.
bool readBytes(int fd, std::uint64_t offset, std::uint64_t size, std::vector<std::uint8_t>* out) {
  out->resize(size);
  std::uint64_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out->data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool readBoxAt(int fd, std::uint64_t offset, std::uint64_t fileSize, Box* box, std::string* error) {
  std::vector<std::uint8_t> head;
  // Needs offset <= fileSize, as the subtraction is unsigned.
  if (fileSize - offset < 8 || !readBytes(fd, offset, 8, &head)) {
    *error = "a box header is cut off at " + std::to_string(offset);
    return false;
  }
  Reader r(head.data(), head.size());
  std::uint64_t size = r.u32();
  box->type = r.u32();
  box->offset = offset;
  box->headerSize = 8;
  // A size of 1 means the real size follows the type as 64 bits.
  if (size == 1) {
    if (fileSize - offset < 16 || !readBytes(fd, offset + 8, 8, &head)) {
      *error = "a box header is cut off at " + std::to_string(offset);
      return false;
    }
    size = Reader(head.data(), head.size()).u64();
    box->headerSize = 16;
  } else if (size == 0) {
    size = fileSize - offset;
    box->toEnd = true;
  }
  // Comparing with the space left, rather than adding size to offset, cannot wrap around for a
  // huge size.
  if (size < box->headerSize || size > fileSize - offset) {
    *error = "the box " + typeName(box->type) + " at " + std::to_string(offset) + " runs past the end of the file";
    return false;
  }
  box->size = size;
  return true;
}

bool Reader::take(std::size_t n) {
  if (bad_ || left() < n) {
    // Moving the cursor to the end makes the later reads fail as well.
    bad_ = true;
    pos_ = size_;
    return false;
  }
  return true;
}

std::uint8_t Reader::u8() { return take(1) ? data_[pos_++] : 0; }

std::uint32_t Reader::u16() {
  if (!take(2)) return 0;
  const std::uint32_t v = (std::uint32_t(data_[pos_]) << 8) | data_[pos_ + 1];
  pos_ += 2;
  return v;
}

std::uint32_t Reader::u24() {
  if (!take(3)) return 0;
  const std::uint32_t v = (std::uint32_t(data_[pos_]) << 16) | (std::uint32_t(data_[pos_ + 1]) << 8) | data_[pos_ + 2];
  pos_ += 3;
  return v;
}

std::uint32_t Reader::u32() {
  if (!take(4)) return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | data_[pos_ + i];
  pos_ += 4;
  return v;
}

std::uint64_t Reader::u64() {
  // Read in its own statement, because the operands of | have no fixed order.
  const std::uint64_t high = u32();
  return (high << 32) | u32();
}

void Reader::skip(std::size_t n) {
  if (take(n)) pos_ += n;
}

bool Reader::children(std::vector<Box>* out) {
  while (!bad_ && left() > 0) {
    Box box;
    box.offset = pos_;
    std::uint64_t size = u32();
    box.type = u32();
    if (size == 1) {
      size = u64();
      box.headerSize = 16;
    } else if (size == 0) {
      size = size_ - box.offset;
    }
    if (bad_ || size < box.headerSize || size > size_ - box.offset) {
      bad_ = true;
      return false;
    }
    box.size = size;
    out->push_back(box);
    // Set from the box's start, since reading the header has already moved the cursor.
    pos_ = box.offset + size;
  }
  return !bad_;
}

void Writer::u16(std::uint32_t v) {
  u8(static_cast<std::uint8_t>(v >> 8));
  u8(static_cast<std::uint8_t>(v));
}

void Writer::u32(std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) u8(static_cast<std::uint8_t>(v >> shift));
}

void Writer::u64(std::uint64_t v) {
  u32(static_cast<std::uint32_t>(v >> 32));
  u32(static_cast<std::uint32_t>(v));
}

std::size_t Writer::open(std::uint32_t type) {
  // An index rather than a pointer, so it stays valid when the vector grows.
  const std::size_t start = bytes.size();
  u32(0);
  u32(type);
  return start;
}

std::size_t Writer::openFull(std::uint32_t type, std::uint8_t version, std::uint32_t flags) {
  const std::size_t start = open(type);
  u32((std::uint32_t(version) << 24) | (flags & 0xffffff));
  return start;
}

bool Writer::close(std::size_t start) {
  const std::uint64_t size = bytes.size() - start;
  if (size > 0xffffffffu) return false;
  // A box opened at 100 and closed at 148 gets the size bytes 00 00 00 30.
  for (int i = 0; i < 4; ++i) bytes[start + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  return true;
}

}  // namespace brv::enc::iso
