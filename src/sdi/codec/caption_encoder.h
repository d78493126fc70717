// Caption lines sent on an output: a CEA-608 roll-up caption on CC1 and the
// same text on CEA-708 service 1, handed out as caption triples frame by
// frame. Not synchronised; the queues are bounded (the oldest data goes).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sdi/codec/cdp.h"

namespace brv::sdi {

class CaptionEncoder {
 public:
  // Queue bounds: some minutes of caption text at one pair per frame.
  static constexpr size_t kMaxPairs = 16384;
  static constexpr size_t kMaxChunks = 16384;

  // Parity applied to both bytes; twice when doubled.
  void push608(uint8_t b1, uint8_t b2, bool doubled);
  void addLine(const std::string& text);
  void clear();
  // Exactly as many triples as the rate code carries per frame.
  std::vector<CcTriple> next(int rateCode, uint64_t frame);

  bool queued() const { return !pairs.empty() || !chunks.empty(); }

  std::deque<uint16_t> pairs;  // first byte in the low half
  std::deque<std::vector<uint8_t>> chunks;
  bool rollUpStarted = false;
  bool windowDefined = false;
  int sequence = 0;

 private:
  void pushPair(uint8_t b1, uint8_t b2);
  void pushChunk(std::vector<uint8_t> chunk);
  void line608(const std::u32string& line);
};

// The byte with bit 7 set when the low seven bits hold an even number of ones.
uint8_t cea608Parity(uint8_t byte);
// Lines of at most 32 characters, broken at the last blank at 9 or later.
std::vector<std::u32string> breakCaptionLines(const std::u32string& text);

}  // namespace brv::sdi
