/*
 * Turns received caption bytes into plain text along two paths. feedCdp sends CEA-608 pairs
 * through feed608 and control into one of four screen memories, and gathers CEA-708 triples into
 * packets, which feedDtvcc splits into blocks for serviceBlock. Unfinished packets, the current
 * channel of each field and the last control code stay in the object between calls, so input must
 * arrive in transmission order. channelText and serviceText read whatever has built up so far, and
 * reset returns everything to the start state.
 */
#include "sdi/codec/caption_decoder.h"

#include "sdi/codec/cea608_charset.h"
#include "sdi/codec/text_utf8.h"

namespace brv::sdi {

namespace {

using Memory = CaptionDecoder::Chan::Memory;

void clearMemory(Memory& m) {
  for (auto& row : m) row.fill(0);
}

// Cuts blanks and empty cells from both ends but turns empty cells inside into blanks, so gaps
// left by tabs keep their width: the cells 0 0 A 0 B 0 give "A B".
std::u32string trimmed(const char32_t* cells, size_t n) {
  size_t b = 0, e = n;
  auto blank = [](char32_t c) { return c == 0 || c == U' '; };
  while (b < e && blank(cells[b])) ++b;
  while (e > b && blank(cells[e - 1])) --e;
  std::u32string out;
  for (size_t i = b; i < e; ++i) out.push_back(cells[i] ? cells[i] : U' ');
  return out;
}

// Preamble address code row, or -1 where the code defines none.
int preambleRow(int c1, int c2) {
  // One first byte covers two rows, told apart by bit 0x20 of the second. Rows count from 0 at the
  // top, so 0x14 0x60 is row 14, the bottom one. Masking 0x08 lets both channels of a field share
  // the cases.
  const bool low = c2 >= 0x60;
  switch (c1 & ~0x08) {
    case 0x11: return low ? 1 : 0;
    case 0x12: return low ? 3 : 2;
    case 0x15: return low ? 5 : 4;
    case 0x16: return low ? 7 : 6;
    case 0x17: return low ? 9 : 8;
    case 0x10: return low ? -1 : 10;
    case 0x13: return low ? 12 : 11;
    case 0x14: return low ? 14 : 13;
    default: return -1;
  }
}

// Takes the byte after 0x10 in a service block; 0 means no mapping, and serviceBlock then adds no
// character.
char32_t g2(int x) {
  switch (x) {
    case 0x20: case 0x21: return U' ';
    case 0x25: return U'\u2026';
    case 0x2A: return U'Š';
    case 0x2C: return U'Œ';
    case 0x30: return U'\u2588';
    case 0x31: return U'\u2018';
    case 0x32: return U'\u2019';
    case 0x33: return U'\u201C';
    case 0x34: return U'\u201D';
    case 0x35: return U'\u2022';
    case 0x39: return U'\u2122';
    case 0x3A: return U'š';
    case 0x3C: return U'œ';
    case 0x3D: return U'\u2120';
    case 0x3F: return U'Ÿ';
    case 0x76: return U'\u215B';
    case 0x77: return U'\u215C';
    case 0x78: return U'\u215D';
    case 0x79: return U'\u215E';
    case 0x7A: return U'\u2502';
    case 0x7B: return U'\u2510';
    case 0x7C: return U'\u2514';
    case 0x7D: return U'\u2500';
    case 0x7E: return U'\u2518';
    case 0x7F: return U'\u250C';
    default: return 0;
  }
}

}  // namespace

// The clamps keep the indexes inside the 15 by 32 memory. The column stops at 31, so characters
// past the end of a row overwrite its last cell instead of wrapping.
void CaptionDecoder::Chan::put(char32_t c) {
  if (row > 14) row = 14;
  if (row < 0) row = 0;
  if (column < 0) column = 0;
  if (column > 31) column = 31;
  target()[row][column] = c;
  if (column < 31) ++column;
  changed = true;
}

void CaptionDecoder::reset() {
  for (Chan& ch : chans_) ch = Chan{};
  // Characters that arrive before any control code go to CC1 for field 1 and CC3 for field 2.
  fieldChannel_ = {0, 2};
  lastControl_ = {0, 0};
  packet_.clear();
  packetLength_ = 0;
  for (Service& s : services_) s = Service{};
}

void CaptionDecoder::feed608(int field, uint8_t b1, uint8_t b2) {
  const int c1 = b1 & 0x7F, c2 = b2 & 0x7F;
  // Filler pairs leave before lastControl_ is touched, so a control code and its repeat still
  // match with filler between them.
  if (c1 == 0 && c2 == 0) return;
  const int f = field == 2 ? 1 : 0;
  if (c1 < 0x10 || c1 > 0x1F) {
    lastControl_[f] = 0;
    if (c1 < 0x20) return;
    Chan& ch = chans_[fieldChannel_[f]];
    ch.put(cea608Basic(c1));
    if (c2 >= 0x20) ch.put(cea608Basic(c2));
    return;
  }
  const uint16_t code = static_cast<uint16_t>(c1 * 256 + c2);
  // Control codes are sent twice for robustness and must act once. Forgetting the code after the
  // repeat lets a third copy count as new: four copies of 0x11 0x30 write two characters.
  if (code == lastControl_[f]) {
    lastControl_[f] = 0;
    return;
  }
  lastControl_[f] = code;
  control(f, c1, c2);
}

void CaptionDecoder::control(int f, int c1, int c2) {
  if (c2 < 0x20) return;
  // Bit 0x08 picks the second channel of the field: 0x1C on field 2 gives 2 + 1 = 3, which is CC4.
  // The choice is stored because character pairs carry no channel of their own.
  const int channel = (f == 1 ? 2 : 0) + ((c1 & 0x08) ? 1 : 0);
  fieldChannel_[f] = channel;
  Chan& ch = chans_[channel];
  const int base = c1 & ~0x08;
  if ((base == 0x14 || base == 0x15) && c2 >= 0x20 && c2 <= 0x2F) {
    ch.changed = true;
    misc(ch, c2);
  } else if (base == 0x17 && c2 >= 0x21 && c2 <= 0x23) {
    ch.column += c2 - 0x20;
    if (ch.column > 31) ch.column = 31;
  } else if (base == 0x11 && c2 >= 0x20 && c2 <= 0x2F) {
    ch.put(U' ');
  } else if (base == 0x11 && c2 >= 0x30 && c2 <= 0x3F) {
    ch.put(cea608Special(c2));
  } else if ((base == 0x12 || base == 0x13) && c2 >= 0x20 && c2 <= 0x3F) {
    if (ch.column > 0) --ch.column;
    ch.put(cea608Extended(base == 0x12 ? 1 : 2, c2));
  } else if (c2 >= 0x40 && c2 <= 0x7F) {
    const int row = preambleRow(c1, c2);
    if (row < 0) return;
    // In roll-up mode a new base row moves the visible window with it. The copy is needed because
    // the old and new rows can overlap; rows that would land above the screen are dropped.
    if (ch.mode == 2 && row != ch.row) {
      const Memory old = ch.displayed;
      clearMemory(ch.displayed);
      for (int i = 0; i < ch.rollUpRows; ++i) {
        const int from = ch.row - i, to = row - i;
        if (from < 0 || to < 0 || from > 14) continue;
        ch.displayed[to] = old[from];
      }
    }
    ch.row = row;
    // With bit 0x10 set, three bits give an indent in steps of four: 0x76 yields 3 and so column
    // 12.
    ch.column = (c2 & 0x10) ? 4 * ((c2 >> 1) & 7) : 0;
    ch.changed = true;
  }
}

void CaptionDecoder::misc(Chan& ch, int c2) {
  switch (c2) {
    case 0x20: ch.mode = 1; break;
    case 0x21:
      if (ch.column > 0) {
        --ch.column;
        ch.target()[ch.row > 14 ? 14 : ch.row][ch.column] = 0;
      }
      break;
    case 0x24: {
      auto& row = ch.target()[ch.row > 14 ? 14 : ch.row];
      for (int c = ch.column; c < 32; ++c) row[c] = 0;
      break;
    }
    case 0x25: case 0x26: case 0x27:
      // Entering roll-up from another mode clears both memories and starts at the bottom row;
      // changing the row count while already in roll-up keeps the text.
      if (ch.mode != 2) {
        clearMemory(ch.displayed);
        clearMemory(ch.nonDisplayed);
        ch.row = 14;
        ch.column = 0;
      }
      ch.mode = 2;
      // 0x25, 0x26 and 0x27 mean 2, 3 and 4 rows.
      ch.rollUpRows = c2 - 0x23;
      break;
    case 0x29: ch.mode = 3; break;
    case 0x2A: case 0x2B: ch.mode = 4; break;
    case 0x2C: clearMemory(ch.displayed); break;
    case 0x2D:
      if (ch.mode == 2) {
        // Rolls the window up one row and empties everything above it. With 2 rows at base row 14,
        // top is 12: rows 0 to 12 are cleared, row 14 moves to 13, and row 14 becomes empty for
        // the next line.
        const int top = ch.row - ch.rollUpRows;
        for (int r = 0; r <= top && r < 15; ++r) ch.displayed[r].fill(0);
        for (int r = top + 1 < 0 ? 0 : top + 1; r < ch.row; ++r) ch.displayed[r] = ch.displayed[r + 1];
        ch.displayed[ch.row].fill(0);
      } else if (ch.row < 14) {
        ++ch.row;
      }
      ch.column = 0;
      break;
    case 0x2E: clearMemory(ch.nonDisplayed); break;
    case 0x2F:
      // Pop-on text is written to the hidden memory and becomes visible here in one step. The
      // former screen turns into the hidden memory and keeps its text until 0x2E clears it.
      std::swap(ch.displayed, ch.nonDisplayed);
      ch.mode = 1;
      break;
    default: break;  // AOF, AON, FON
  }
}

void CaptionDecoder::feedCdp(const CdpInfo& cdp) {
  for (const CcTriple& t : cdp.cc) {
    const uint8_t m = t[0];
    if (!(m & 0x04)) continue;
    const int type = m & 3;
    if (type < 2) {
      feed608(type + 1, t[1], t[2]);
      continue;
    }
    if (type == 3) {
      // A new start ends the packet in progress, so one cut short by lost triples is still decoded
      // as far as it came.
      if (packet_.size() > 1) feedDtvcc(packet_);
      packet_ = {t[1], t[2]};
      // The low six bits count byte pairs: 5 means 10 bytes, header included, and 0 stands for
      // 128.
      packetLength_ = 2 * (t[1] & 0x3F);
      if (packetLength_ == 0) packetLength_ = 128;
    } else if (!packet_.empty()) {
      packet_.push_back(t[1]);
      packet_.push_back(t[2]);
    }
    if (!packet_.empty() && packet_.size() >= packetLength_) {
      packet_.resize(packetLength_);
      // Emptying packet_ here makes later continuation triples be ignored until the next start
      // triple.
      std::vector<uint8_t> done;
      done.swap(packet_);
      feedDtvcc(done);
    }
  }
}

void CaptionDecoder::feedDtvcc(const std::vector<uint8_t>& packet) {
  size_t p = 1;  // the header's sequence number is not used
  const size_t n = packet.size();
  while (p < n) {
    const uint8_t h = packet[p++];
    // Each block header holds the service in its top three bits and the size in the low five: 0x25
    // is service 1 with 5 bytes. Service 0 is the null block that ends the packet.
    if (h < 0x20) return;
    int service = h >> 5;
    const size_t size = h & 0x1F;
    // Service 7 announces an extended number in the next byte.
    if (service == 7) {
      if (p >= n) return;
      service = packet[p++] & 0x3F;
    }
    // A size beyond the packet is cut to what remains. Blocks of services above 6 are stepped over
    // as well, so the next header is found.
    const size_t take = size < n - p ? size : n - p;
    if (size > 0 && service >= 1 && service <= 6)
      serviceBlock(service, packet.data() + p, static_cast<int>(take));
    p += take;
  }
}

// Keeps no window model: text from all windows joins one list of at most four finished lines plus
// the current one. Codes without an effect on the text must still be skipped with their exact
// parameter count, or parameters would be read as characters. A code cut off by the end of the
// block is not resumed in the next.
void CaptionDecoder::serviceBlock(int service, const uint8_t* data, int length) {
  if (service < 1 || service > 6 || length < 0) return;
  Service& s = services_[service];
  s.active = true;
  auto clearAll = [&s] {
    s.lines.clear();
    s.current.clear();
  };
  int i = 0;
  while (i < length) {
    const uint8_t c = data[i];
    if (c == 0x08) {
      if (!s.current.empty()) s.current.pop_back();
      i += 1;
    } else if (c == 0x0C) {
      clearAll();
      i += 1;
    } else if (c == 0x0D) {
      if (!s.current.empty()) {
        s.lines.push_back(s.current);
        s.current.clear();
        while (s.lines.size() > 4) s.lines.erase(s.lines.begin());
      }
      i += 1;
    } else if (c == 0x0E) {
      s.current.clear();
      i += 1;
    } else if (c == 0x10) {
      if (i + 1 >= length) return;
      const uint8_t x = data[i + 1];
      if (x <= 0x07) {
        i += 2;
      } else if (x <= 0x0F) {
        i += 3;
      } else if (x <= 0x17) {
        i += 4;
      } else if (x <= 0x1F) {
        i += 5;
      } else if (x <= 0x7F) {
        if (char32_t g = g2(x)) s.current.push_back(g);
        i += 2;
      } else if (x <= 0x87) {
        i += 6;
      } else if (x <= 0x8F) {
        i += 7;
      } else if (x <= 0x9F) {
        // These codes carry their own length in the low six bits of the third byte.
        i += i + 2 < length ? 3 + (data[i + 2] & 0x3F) : 2;
      } else {
        i += 2;
      }
    } else if (c == 0x18) {
      if (i + 2 < length) s.current.push_back(static_cast<char32_t>(data[i + 1] << 8 | data[i + 2]));
      i += 3;
    } else if (c < 0x20) {
      if (c >= 0x11 && c <= 0x17) i += 2;
      else if (c >= 0x19) i += 3;
      else i += 1;
    } else if (c < 0x80) {
      s.current.push_back(c == 0x7F ? U'\u266A' : static_cast<char32_t>(c));
      i += 1;
    } else if (c < 0xA0) {
      int params = 0;
      if (c >= 0x88 && c <= 0x8D) params = 1;
      else if (c == 0x90 || c == 0x92) params = 2;
      else if (c == 0x91) params = 3;
      else if (c == 0x97) params = 4;
      else if (c >= 0x98) params = 6;
      // Clearing, deleting or resetting windows drops the whole text, whichever windows the
      // parameter names.
      if (c == 0x88 || c == 0x8C || c == 0x8F) clearAll();
      i += 1 + params;
    } else {
      s.current.push_back(c);
      i += 1;
    }
  }
}

// Reads the displayed memory alone, so a pop-on caption stays out until it is swapped in. Empty
// rows leave no blank line.
std::string CaptionDecoder::channelText(int channel) const {
  if (channel < 1 || channel > 4) return {};
  std::u32string out;
  for (const auto& row : chans_[channel - 1].displayed) {
    std::u32string t = trimmed(row.data(), row.size());
    if (t.empty()) continue;
    if (!out.empty()) out.push_back(U'\n');
    out += t;
  }
  return encodeUtf8(out);
}

std::string CaptionDecoder::serviceText(int service) const {
  if (service < 1 || service > 6) return {};
  const Service& s = services_[service];
  std::u32string out;
  auto add = [&out](const std::u32string& line) {
    std::u32string t = trimmed(line.data(), line.size());
    if (t.empty()) return;
    if (!out.empty()) out.push_back(U'\n');
    out += t;
  };
  for (const auto& line : s.lines) add(line);
  add(s.current);
  return encodeUtf8(out);
}

// A channel or service stays listed once it has received something, even after its text is
// cleared, until reset.
std::vector<std::string> CaptionDecoder::active() const {
  std::vector<std::string> out;
  for (int i = 0; i < 4; ++i)
    if (chans_[i].changed) out.push_back("CC" + std::to_string(i + 1));
  for (int s = 1; s <= 6; ++s)
    if (services_[s].active) out.push_back("S" + std::to_string(s));
  return out;
}

}  // namespace brv::sdi
