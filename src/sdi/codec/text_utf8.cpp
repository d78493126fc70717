/*
 * Turns UTF-8 text into UTF-32 code points and back, and spells Russian letters in Latin. Decoding
 * replaces nothing and reports nothing; encoding sends each code point through appendUtf8, which
 * picks the length from the value. The functions share no changeable state, so they can be called
 * in any order.
 */
#include "sdi/codec/text_utf8.h"

namespace brv::sdi {

std::u32string decodeUtf8(const std::string& text) {
  std::u32string out;
  // One byte yields at most one code point, so the byte count is a sufficient upper bound.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i++]);
    if (b < 0x80) {
      out.push_back(b);
      continue;
    }
    if ((b & 0xC0) == 0x80) continue;  // continuation without a lead byte
    int more = 0;
    char32_t c = 0;
    if ((b & 0xE0) == 0xC0) {
      more = 1;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2;
      c = b & 0x0F;
    } else {
      more = 3;
      c = b & 0x07;
    }
    // Each following byte adds six bits. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC,
    // the euro sign.
    for (; more > 0 && i < text.size(); --more)
      c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    out.push_back(c);
  }
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string encodeUtf8(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

const char* transliteration(char32_t c) {
  // А to Я (U+0410 to U+042F), then а to я (U+0430 to U+044F).
  static const char* const upper[32] = {"A", "B", "V", "G", "D", "E", "Zh", "Z", "I", "Y", "K",
                                        "L", "M", "N", "O", "P", "R", "S", "T", "U", "F", "Kh",
                                        "Ts", "Ch", "Sh", "Shch", "", "Y", "", "E", "Yu", "Ya"};
  static const char* const lower[32] = {"a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k",
                                        "l", "m", "n", "o", "p", "r", "s", "t", "u", "f", "kh",
                                        "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya"};
  if (c >= 0x410 && c <= 0x42F) return upper[c - 0x410];
  if (c >= 0x430 && c <= 0x44F) return lower[c - 0x430];
  // Ё and ё lie outside the two contiguous alphabet ranges, so the tables cannot hold them.
  if (c == 0x401) return "Yo";
  if (c == 0x451) return "yo";
  return nullptr;
}

}  // namespace brv::sdi
