/*
 * Turns subtitle lines into teletext packets and hands them out a few at a time. show() wraps the
 * lines, picks Latin or Cyrillic for the whole page and queues the page twice with the erase flag;
 * next() empties that queue and otherwise repeats the page at intervals without erasing. page()
 * builds from rows and cyrillic, so both must be set before it runs.
 */
#include "sdi/codec/teletext_encoder.h"

#include "sdi/codec/hamming.h"
#include "sdi/codec/teletext_decoder.h"
#include "sdi/codec/text_utf8.h"

namespace brv::sdi {

namespace {

TeletextPacket start(int magazine, int packetNumber) {
  TeletextPacket p;
  // 0x20 already has odd parity, so the bytes a caller leaves untouched, such as the header's
  // display text, are proper spaces.
  p.fill(0x20);
  p[0] = 0x55;
  p[1] = 0x55;
  p[2] = 0x27;
  p[3] = ham84((magazine & 7) | ((packetNumber & 1) << 3));
  p[4] = ham84(packetNumber >> 1);
  return p;
}

std::vector<std::u32string> breakRows(const std::u32string& line) {
  std::vector<std::u32string> rows;
  std::u32string rest = line;
  while (rest.size() > 35) {
    // Looking at 36 characters also finds a blank right after a full row of 35. If the last blank
    // comes before index 10, the row is cut at 35 instead, which avoids very short rows.
    const size_t blank = rest.substr(0, 36).rfind(U' ');
    if (blank != std::u32string::npos && blank >= 10) {
      rows.push_back(rest.substr(0, blank));
      rest = rest.substr(blank + 1);
    } else {
      rows.push_back(rest.substr(0, 35));
      rest = rest.substr(35);
    }
  }
  rows.push_back(rest);
  return rows;
}

// A Latin letter's Cyrillic look-alike.
char32_t lookAlike(char32_t c) {
  static const char32_t upper[26] = {U'А', U'Б', U'Ц', U'Д', U'Е', U'Ф', U'Г', U'Х', U'И',
                                     U'Й', U'К', U'Л', U'М', U'Н', U'О', U'П', U'Я', U'Р',
                                     U'С', U'Т', U'У', U'В', U'Ш', U'Х', U'Ы', U'З'};
  if (c >= 'A' && c <= 'Z') return upper[c - 'A'];
  if (c >= 'a' && c <= 'z') return upper[c - 'a'] + 0x20;
  return c;
}

int cyrillicCode(char32_t c) {
  // ы has code 0x26, outside the range searched below. This is also why '&' is refused further
  // down and becomes '?'.
  if (c == U'ы') return 0x26;
  if (c == U'ё') c = U'е';
  if (c == U'Ё') c = U'Е';
  c = lookAlike(c);
  if (c == U'ч') return 0x7E;
  if (c == U'щ') return 0x7D;
  if (c == U'э') return 0x7C;
  for (int code = 0x40; code <= 0x7E; ++code)
    if (teletextCyrillic(code) == c) return code;
  if (c >= 0x20 && c <= 0x3F && c != '&') return static_cast<int>(c);
  return '?';
}

// -1: the character is left out.
int englishCode(char32_t c) {
  switch (c) {
    case U'#': return 0x5F;
    case U'£': return 0x23;
    case U'½': return 0x5C;
    case U'÷': return 0x7E;
    // The default Latin set shows other signs at these codes, a left arrow at 0x5B for example.
    case U'[': case U'\\': case U']': case U'^': case U'_': case U'`':
    case U'{': case U'|': case U'}': case U'~': return '?';
    default: break;
  }
  if (c >= 0x20 && c <= 0x7E) return static_cast<int>(c);
  if (const char* latin = transliteration(c)) return *latin ? *latin : -1;
  return '?';
}

}  // namespace

void TeletextEncoder::enqueue(const TeletextPacket& packet) {
  if (queue.size() >= kMaxQueued) queue.pop_front();
  queue.push_back(packet);
}

void TeletextEncoder::show(const std::vector<std::string>& lines) {
  rows.clear();
  cyrillic = false;
  for (const std::string& line : lines) {
    const std::u32string decoded = decodeUtf8(line);
    for (char32_t c : decoded)
      if (c >= 0x400 && c <= 0x4FF) cyrillic = true;
    for (std::u32string& row : breakRows(decoded)) rows.push_back(std::move(row));
  }
  while (rows.size() > 3) rows.erase(rows.begin());
  const std::vector<TeletextPacket> packets = page(true);
  for (int copy = 0; copy < 2; ++copy)
    for (const TeletextPacket& p : packets) enqueue(p);
}

TeletextPacket TeletextEncoder::header(bool erase) const {
  TeletextPacket p = start(magazine(), 0);
  const int units = pageNumber % 10, tens = (pageNumber / 10) % 10;
  const uint8_t bytes[8] = {ham84(units), ham84(tens),          ham84(0),
                            ham84(erase ? 8 : 0), ham84(0),     ham84(8),
                            ham84(erase ? 3 : 1), ham84(cyrillic ? 2 : 0)};
  for (int i = 0; i < 8; ++i) p[5 + i] = bytes[i];
  return p;
}

std::vector<uint8_t> TeletextEncoder::rowBytes(const std::u32string& row) const {
  std::vector<uint8_t> out;
  for (char32_t c : row) {
    const int code = cyrillic ? cyrillicCode(c) : englishCode(c);
    if (code >= 0) out.push_back(static_cast<uint8_t>(code));
  }
  return out;
}

std::vector<TeletextPacket> TeletextEncoder::page(bool erase) const {
  std::vector<TeletextPacket> out;
  out.push_back(header(erase));
  // This packet has to come before the rows, since TeletextDecoder applies a designation only to
  // rows that arrive after it. The value 0x1200 is 0x24 shifted left by 7.
  if (cyrillic) {
    TeletextPacket p = start(magazine(), 28);
    p[5] = ham84(0);
    const uint32_t designation = ham2418(0x1200), zero = ham2418(0);
    for (int t = 0; t < 13; ++t) {
      const uint32_t w = t == 0 ? designation : zero;
      p[6 + 3 * t] = static_cast<uint8_t>(w & 0xFF);
      p[7 + 3 * t] = static_cast<uint8_t>((w >> 8) & 0xFF);
      p[8 + 3 * t] = static_cast<uint8_t>((w >> 16) & 0xFF);
    }
    out.push_back(p);
  }
  const size_t n = rows.size();
  for (size_t i = 0; i < n; ++i) {
    // Rows use every second line because they are double height, with the last on 22: three rows
    // go to 18, 20 and 22.
    TeletextPacket p = start(magazine(), static_cast<int>(24 - 2 * (n - i)));
    const std::vector<uint8_t> chars = rowBytes(rows[i]);
    std::vector<uint8_t> data;
    // Five control codes leave 35 places for text. Five characters get (35 - 5) / 2 = 15 spaces in
    // front; 34 or 35 characters leave no room for padding.
    if (chars.size() <= 33) data.assign((35 - chars.size()) / 2, 0x20);
    data.insert(data.end(), {0x0D, 0x0B, 0x0B});
    data.insert(data.end(), chars.begin(), chars.end());
    data.insert(data.end(), {0x0A, 0x0A});
    data.resize(40, 0x20);
    for (int b = 0; b < 40; ++b) p[5 + b] = oddParity(data[b]);
    out.push_back(p);
  }
  return out;
}

std::vector<TeletextPacket> TeletextEncoder::next(int maximum, uint64_t frame, int rate) {
  std::vector<TeletextPacket> out;
  if (maximum > 0) {
    while (!queue.empty() && static_cast<int>(out.size()) < maximum) {
      out.push_back(queue.front());
      queue.pop_front();
    }
    // Queued packets take precedence: a repeat due on this frame is skipped, not postponed.
    if (!out.empty()) return out;
  }
  if (rate <= 0) return out;
  // At rate 25 the page is repeated on frames 0, 50, 100 and so on. Packets above the maximum go
  // to the queue and leave in order on later calls.
  if (!rows.empty() && frame % (2 * static_cast<uint64_t>(rate)) == 0) {
    for (const TeletextPacket& p : page(false)) {
      if (static_cast<int>(out.size()) < maximum) out.push_back(p);
      else enqueue(p);
    }
  }
  return out;
}

}  // namespace brv::sdi
