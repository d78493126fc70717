// Subtitle lines as a teletext subtitle page: up to three boxed,
// double-height rows, handed out as 45-byte packets frame by frame and
// repeated every two seconds. Not synchronised.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sdi/codec/sdp.h"

namespace brv::sdi {

class TeletextEncoder {
 public:
  static constexpr size_t kMaxQueued = 4096;

  // Replaces the rows; an empty list clears the subtitle.
  void show(const std::vector<std::string>& lines);
  std::vector<TeletextPacket> page(bool erase) const;
  TeletextPacket header(bool erase) const;
  std::vector<TeletextPacket> next(int maximum, uint64_t frame, int rate);

  int magazine() const { return (pageNumber / 100) & 7; }

  std::deque<TeletextPacket> queue;
  int pageNumber = 888;
  bool cyrillic = false;
  std::vector<std::u32string> rows;

 private:
  void enqueue(const TeletextPacket& packet);
  std::vector<uint8_t> rowBytes(const std::u32string& row) const;
};

}  // namespace brv::sdi
