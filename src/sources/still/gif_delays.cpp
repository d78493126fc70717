#include "sources/still/gif_delays.h"

namespace brv {

namespace {

// Reads the GIF's blocks from the front; every read is bounds-checked.
class GifWalker {
 public:
  explicit GifWalker(const QByteArray& data) : data_(data) {}

  bool has(qsizetype n) const { return at_ + n <= data_.size(); }
  int byte(qsizetype offset) const { return static_cast<unsigned char>(data_[at_ + offset]); }
  bool skip(qsizetype n) {
    if (!has(n)) return false;
    at_ += n;
    return true;
  }
  // Skips a chain of data sub-blocks up to and including its terminator.
  bool skipSubBlocks() {
    for (;;) {
      if (!has(1)) return false;
      const int size = byte(0);
      if (!skip(1 + size)) return false;
      if (size == 0) return true;
    }
  }

 private:
  const QByteArray& data_;
  qsizetype at_ = 0;
};

// Bytes of a colour table announced by a packed field, or 0.
qsizetype colourTableBytes(int packed) { return (packed & 0x80) ? 3 * (2 << (packed & 0x07)) : 0; }

}  // namespace

QList<std::int32_t> gifFrameDelays(const QByteArray& data) {
  if (!data.startsWith("GIF87a") && !data.startsWith("GIF89a")) return {};
  GifWalker gif(data);
  if (!gif.skip(6) || !gif.has(7)) return {};
  const int screenPacked = gif.byte(4);
  if (!gif.skip(7) || !gif.skip(colourTableBytes(screenPacked))) return {};

  QList<std::int32_t> delays;
  std::int32_t pending = 0;  // the delay of the next image
  for (;;) {
    if (!gif.has(1)) return {};
    const int introducer = gif.byte(0);
    if (introducer == 0x3B) return delays;  // the trailer
    if (introducer == 0x21) {
      if (!gif.has(2)) return {};
      const int label = gif.byte(1);
      if (!gif.skip(2)) return {};
      if (label == 0xF9 && gif.has(4) && gif.byte(0) >= 4)
        pending = (gif.byte(2) | gif.byte(3) << 8) * 10;
      if (!gif.skipSubBlocks()) return {};
    } else if (introducer == 0x2C) {
      if (!gif.has(10)) return {};
      const int packed = gif.byte(9);
      if (!gif.skip(10) || !gif.skip(colourTableBytes(packed)) || !gif.skip(1) ||
          !gif.skipSubBlocks())
        return {};
      delays.append(pending);
      pending = 0;
    } else {
      return {};
    }
  }
}

}  // namespace brv
