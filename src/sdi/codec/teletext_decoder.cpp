/*
 * Sorts received teletext packets into pages and turns their rows into Unicode text. feed() keeps
 * state per magazine: a header selects the current page, a packet 28 may set the character set,
 * and the rows that follow are decoded at once with what is known by then. The order of arrival
 * therefore matters, and rows that come before a usable header are dropped. pageText() and pages()
 * only read what was collected.
 */
#include "sdi/codec/teletext_decoder.h"

#include "sdi/codec/hamming.h"
#include "sdi/codec/text_utf8.h"

namespace brv::sdi {

namespace {

// Ю А Б Ц Д Е Ф Г Х И Й К Л М Н О П Я Р С Т У Ж В Ь Ъ З Ш Э Щ Ч, then Ы.
constexpr char32_t kCyrillicUpper[32] = {
    U'Ю', U'А', U'Б', U'Ц', U'Д', U'Е', U'Ф', U'Г', U'Х', U'И', U'Й', U'К', U'Л', U'М', U'Н', U'О',
    U'П', U'Я', U'Р', U'С', U'Т', U'У', U'Ж', U'В', U'Ь', U'Ъ', U'З', U'Ш', U'Э', U'Щ', U'Ч', U'Ы'};

char32_t lowerCyrillic(char32_t c) {
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

char32_t latin(int code, int subset) {
  if (subset == 1) {
    switch (code) {
      case 0x40: return U'§';
      case 0x5B: return U'Ä';
      case 0x5C: return U'Ö';
      case 0x5D: return U'Ü';
      case 0x60: return U'°';
      case 0x7B: return U'ä';
      case 0x7C: return U'ö';
      case 0x7D: return U'ü';
      case 0x7E: return U'ß';
      default: return static_cast<char32_t>(code);
    }
  }
  switch (code) {
    case 0x23: return U'£';
    case 0x5B: return U'\u2190';
    case 0x5C: return U'½';
    case 0x5D: return U'\u2192';
    case 0x5E: return U'\u2191';
    case 0x5F: return U'#';
    case 0x60: return U'\u2015';
    case 0x7B: return U'¼';
    case 0x7C: return U'\u2016';
    case 0x7D: return U'¾';
    case 0x7E: return U'÷';
    default: return static_cast<char32_t>(code);
  }
}

std::u32string trimmedRow(const std::u32string& row) {
  size_t b = 0, e = row.size();
  auto blank = [](char32_t c) { return c == 0 || c == U' '; };
  while (b < e && blank(row[b])) ++b;
  while (e > b && blank(row[e - 1])) --e;
  return row.substr(b, e - b);
}

}  // namespace

char32_t teletextCyrillic(int code) {
  if (code >= 0x40 && code <= 0x5F) return kCyrillicUpper[code - 0x40];
  // Lower-case codes are 0x20 above the upper-case ones: 0x41 gives А and 0x61 gives а. The range
  // ends at 0x7E, so Ы has no lower-case partner here, and teletextRowText takes ы from 0x26.
  if (code >= 0x60 && code <= 0x7E) return lowerCyrillic(kCyrillicUpper[code - 0x60]);
  return static_cast<char32_t>(code);
}

std::u32string teletextRowText(const uint8_t* data, int designation, int nationalOption) {
  std::u32string out(40, U' ');
  const bool cyrillic = designation == 0x20 || designation == 0x24 || designation == 0x25;
  // The low three bits select the Latin subset, of which only 1 (German) differs from the default.
  // A designation, when present, wins over the header's option.
  const int subset = (designation >= 0 ? designation : nationalOption) & 7;
  for (int i = 0; i < 40; ++i) {
    const int c = data[i] & 0x7F;
    char32_t u;
    if (c < 0x20) u = U' ';
    else if (c == 0x7F) u = U'\u25A0';
    else if (cyrillic) u = c == 0x26 ? U'ы' : (c >= 0x40 ? teletextCyrillic(c) : static_cast<char32_t>(c));
    else u = latin(c, subset);
    out[i] = u;
  }
  return out;
}

void TeletextDecoder::feed(const TeletextPacket& packet) {
  const int a = unham84(packet[3]), b = unham84(packet[4]);
  if (a < 0 || b < 0) return;
  packetCount += 1;
  const int magazine = a & 7;
  // The packet number has five bits: the lowest is bit 3 of the first byte, the others come from
  // the second. With a = 8 and b = 10 the magazine is 0 and y is 21.
  const int y = b * 2 + (a >> 3);
  const uint8_t* data = packet.data() + 5;
  if (y == 0) {
    const int units = unham84(data[0]), tens = unham84(data[1]);
    if (units < 0 || units > 9 || tens < 0 || tens > 9) {
      // Without a decimal page number, the rows that follow must not land on the previous page, so
      // the magazine has no page until its next good header.
      currentPage[magazine] = -1;
      return;
    }
    const int number = (magazine == 0 ? 800 : magazine * 100) + tens * 10 + units;
    currentPage[magazine] = number;
    const int c = unham84(data[7]);
    // C12 to C14 sit in bits 1 to 3 of the byte (C11 in bit 0).
    nationalOption[magazine] = c < 0 ? 0 : ((c >> 1) & 1) * 4 + ((c >> 2) & 1) * 2 + ((c >> 3) & 1);
    // A new header falls back to the national option; a packet 28 has to arrive again, ahead of
    // the rows, to change that.
    designation[magazine] = -1;
    Page& page = pageMap[number];
    page.number = number;
    const int s4 = unham84(data[5]);
    page.subtitle = s4 >= 0 && (s4 & 8);
    const int s2 = unham84(data[3]);
    if (s2 >= 0 && (s2 & 8))
      for (auto& row : page.rows) row.clear();
    page.updated = packetCount;
    if (page.subtitle) lastSubtitlePage = number;
    return;
  }
  const int number = currentPage[magazine];
  if (number < 0) return;
  if (y == 28) {
    if (unham84(data[0]) != 0) return;
    const int32_t triplet = unham2418(data + 1);
    // Bits 7 to 13 hold the designation: 0x1200 >> 7 = 0x24, one of the Cyrillic values.
    if (triplet >= 0) designation[magazine] = (triplet >> 7) & 0x7F;
    return;
  }
  // Page::rows has 25 entries, so 24 is the highest index the code below may use.
  if (y < 1 || y > 24) return;
  Page& page = pageMap[number];
  page.number = number;
  page.rows[y] = teletextRowText(data, designation[magazine], nationalOption[magazine]);
  page.designation = designation[magazine];
  page.updated = packetCount;
}

std::string TeletextDecoder::pageText(int number) const {
  if (number == 0) {
    number = lastSubtitlePage;
    if (number == 0) {
      double latest = -1;
      for (const auto& [n, page] : pageMap)
        if (page.updated > latest) {
          latest = page.updated;
          number = n;
        }
    }
    if (number == 0) return {};
  }
  auto it = pageMap.find(number);
  if (it == pageMap.end()) return {};
  std::u32string out;
  for (int r = 1; r <= 24; ++r) {
    const std::u32string t = trimmedRow(it->second.rows[r]);
    if (t.empty()) continue;
    if (!out.empty()) out.push_back(U'\n');
    out += t;
  }
  return encodeUtf8(out);
}

std::vector<int> TeletextDecoder::pages() const {
  std::vector<int> out;
  for (const auto& [n, page] : pageMap) out.push_back(n);
  return out;
}

}  // namespace brv::sdi
