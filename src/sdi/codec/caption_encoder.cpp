/*
 * Turns text lines into two queues and hands them out frame by frame. addLine and clear fill pairs
 * with CEA-608 byte pairs and chunks with CEA-708 codes; next drains both into the fixed number of
 * triples a frame carries. Each chunk is one complete code or command and is never split across
 * packets. The roll-up and window flags persist, so setup is sent before the first line and not
 * repeated.
 */
#include "sdi/codec/caption_encoder.h"

#include "sdi/codec/cea608_charset.h"
#include "sdi/codec/text_utf8.h"

namespace brv::sdi {

namespace {

// The basic code of a character, or -1.
int basicCode(char32_t c) {
  // The gaps are ASCII positions that the basic set gives to accented letters, such as 0x2A for á;
  // an asterisk therefore falls through to the extended sets. Must stay the inverse of
  // cea608Basic.
  if ((c >= 0x20 && c <= 0x29) || (c >= 0x2B && c <= 0x5B) || c == 0x5D ||
      (c >= 0x61 && c <= 0x7A))
    return static_cast<int>(c);
  switch (c) {
    case U'á': return 0x2A;
    case U'é': return 0x5C;
    case U'í': return 0x5E;
    case U'ó': return 0x5F;
    case U'ú': return 0x60;
    case U'ç': return 0x7B;
    case U'÷': return 0x7C;
    case U'Ñ': return 0x7D;
    case U'ñ': return 0x7E;
    case U'\u2588': return 0x7F;
    default: return -1;
  }
}

// The two-byte code of a special or extended character, or 0.
uint16_t twoByteCode(char32_t c, bool* extended) {
  // Searches the decoder's own tables, so both directions agree: ® gives 0x1130 and { gives
  // 0x1329. Code 0x39 is skipped because its table entry is a plain blank.
  for (int code = 0x30; code <= 0x3F; ++code)
    if (code != 0x39 && cea608Special(code) == c) {
      *extended = false;
      return static_cast<uint16_t>(0x11 << 8 | code);
    }
  if (c == U'`') c = U'\u2018';
  for (int set = 1; set <= 2; ++set)
    for (int code = 0x20; code <= 0x3F; ++code) {
      if (set == 1 && code == 0x29) continue;  // the apostrophe is basic
      if (cea608Extended(set, code) == c) {
        *extended = true;
        return static_cast<uint16_t>((set == 1 ? 0x12 : 0x13) << 8 | code);
      }
    }
  return 0;
}

std::u32string transliterate(const std::u32string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (const char* latin = transliteration(c)) {
      for (const char* p = latin; *p; ++p) out.push_back(static_cast<char32_t>(*p));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Odd parity: 0x14 has two ones and becomes 0x94, 0x2C has three and stays, and 0x00 becomes the
// 0x80 used as filler in next.
uint8_t cea608Parity(uint8_t byte) {
  byte &= 0x7F;
  int ones = 0;
  for (int i = 0; i < 7; ++i) ones += (byte >> i) & 1;
  return static_cast<uint8_t>(ones % 2 == 0 ? byte | 0x80 : byte);
}

std::vector<std::u32string> breakCaptionLines(const std::u32string& text) {
  std::vector<std::u32string> lines;
  std::u32string line;
  for (char32_t c : text) {
    // Breaks when a 33rd character arrives, so exactly 32 fit. With the last blank at index 28, 28
    // characters go out, the blank is dropped and the other three start the next line. An earlier
    // blank than 9 would leave a very short line, so the cut then falls at 32.
    if (line.size() >= 32) {
      const size_t blank = line.rfind(U' ');
      if (blank != std::u32string::npos && blank >= 9) {
        lines.push_back(line.substr(0, blank));
        line = line.substr(blank + 1);
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
    line.push_back(c);
  }
  // Empty text still yields one empty line, so addLine rolls the caption up.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

void CaptionEncoder::pushPair(uint8_t b1, uint8_t b2) {
  if (pairs.size() >= kMaxPairs) pairs.pop_front();
  pairs.push_back(static_cast<uint16_t>(cea608Parity(b1) | cea608Parity(b2) << 8));
}

void CaptionEncoder::pushChunk(std::vector<uint8_t> chunk) {
  if (chunks.size() >= kMaxChunks) chunks.pop_front();
  chunks.push_back(std::move(chunk));
}

void CaptionEncoder::push608(uint8_t b1, uint8_t b2, bool doubled) {
  pushPair(b1, b2);
  if (doubled) pushPair(b1, b2);
}

// Sends roll-up setup once, then a carriage return and the address of the bottom row. Basic
// characters travel two to a pair, while special and extended ones need a pair of their own, sent
// twice. "A®" becomes 41 00, 11 30, 11 30 before parity.
void CaptionEncoder::line608(const std::u32string& line) {
  if (!rollUpStarted) {
    push608(0x14, 0x25, true);
    rollUpStarted = true;
  }
  push608(0x14, 0x2D, true);
  push608(0x14, 0x60, true);
  int waiting = -1;
  auto flush = [&] {
    if (waiting >= 0) push608(static_cast<uint8_t>(waiting), 0x00, false);
    waiting = -1;
  };
  for (char32_t c : line) {
    int code = basicCode(c);
    bool extended = false;
    uint16_t two = code < 0 ? twoByteCode(c, &extended) : 0;
    if (code < 0 && two == 0) code = '?';
    if (code >= 0) {
      if (waiting < 0) {
        waiting = code;
      } else {
        push608(static_cast<uint8_t>(waiting), static_cast<uint8_t>(code), false);
        waiting = -1;
      }
      continue;
    }
    flush();
    if (extended) push608('?', 0x00, false);
    push608(static_cast<uint8_t>(two >> 8), static_cast<uint8_t>(two & 0xFF), true);
  }
  flush();
}

void CaptionEncoder::addLine(const std::string& text) {
  const std::u32string decoded = decodeUtf8(text);
  // Transliteration comes before the line break because one character can become several, and the
  // limit of 32 applies to what is sent. The CEA-708 path below uses the untouched text.
  for (const std::u32string& line : breakCaptionLines(transliterate(decoded))) line608(line);
  // The first line defines the window; later ones start with a carriage return instead.
  if (!windowDefined) {
    pushChunk({0x98, 0x38, 0xE3, 0x32, 0x72, 0x1F, 0x11});
    windowDefined = true;
  } else {
    pushChunk({0x0D});
  }
  for (char32_t c : decoded) {
    if (c == U'\u266A') pushChunk({0x7F});
    else if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) pushChunk({static_cast<uint8_t>(c)});
    else if (c >= 0x100 && c <= 0xFFFF)
      pushChunk({0x18, static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c & 0xFF)});
  }
  pushChunk({0x03});
}

void CaptionEncoder::clear() {
  push608(0x14, 0x2C, true);
  pushChunk({0x88, 0x01});
}

std::vector<CcTriple> CaptionEncoder::next(int rateCode, uint64_t frame) {
  const size_t n = static_cast<size_t>(cdpCcCount(rateCode));
  std::vector<CcTriple> out;
  out.reserve(n);
  auto field1 = [&] {
    if (pairs.empty()) {
      out.push_back({0xFC, 0x80, 0x80});
    } else {
      const uint16_t p = pairs.front();
      pairs.pop_front();
      out.push_back({0xFC, static_cast<uint8_t>(p & 0xFF), static_cast<uint8_t>(p >> 8)});
    }
  };
  // Up to 30 fps a frame carries a pair for each field; at the higher rates the two fields take
  // turns, field 1 on even frames. Field 2 is sent as filler.
  if (rateCode <= 5) {
    field1();
    out.push_back({0xFD, 0x80, 0x80});
  } else if (frame % 2 == 1) {
    out.push_back({0xFD, 0x80, 0x80});
  } else {
    field1();
  }
  const size_t free = n - out.size();
  if (!chunks.empty() && free >= 2) {
    // Two bytes are kept for the packet and block headers, and the block size field holds at most
    // 31. At rate code 8, 10 triples less one leave 9, so room is 16.
    const size_t room = std::min<size_t>(2 * free - 2, 31);
    std::vector<uint8_t> block;
    while (!chunks.empty() && block.size() + chunks.front().size() <= room) {
      block.insert(block.end(), chunks.front().begin(), chunks.front().end());
      chunks.pop_front();
    }
    if (!block.empty()) {
      std::vector<uint8_t> packet;
      packet.push_back(0);
      packet.push_back(static_cast<uint8_t>(0x20 + block.size()));
      packet.insert(packet.end(), block.begin(), block.end());
      // The length is counted in pairs, so padding must come first. A 15-byte block gives 17
      // bytes, padded to 18 and so a count of 9; the zero reads as a null block.
      if (packet.size() % 2) packet.push_back(0x00);
      packet[0] = static_cast<uint8_t>(packet.size() / 2 + (sequence & 3) * 64);
      ++sequence;
      // 0xFF marks the packet's first triple and 0xFE its continuation. The 0xFA filler after it
      // has the valid bit clear, so feedCdp skips it.
      for (size_t i = 0; i < packet.size(); i += 2)
        out.push_back({static_cast<uint8_t>(i == 0 ? 0xFF : 0xFE), packet[i], packet[i + 1]});
    }
  }
  while (out.size() < n) out.push_back({0xFA, 0x00, 0x00});
  return out;
}

}  // namespace brv::sdi
