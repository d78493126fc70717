/*
 * Converts between the plug-in interface's fixed-size data and std::string: class ids to and from
 * hexadecimal, and UTF-16 or char fields to and from UTF-8 text.
 */
#include "audio/vst3/vst3_abi.h"

#include <QString>
#include <cstring>

namespace brv::vst {

std::string uidToString(const v3_tuid uid) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(32);
  for (int i = 0; i < 16; ++i) {
    // High digit first: the byte 0xAB gives "AB".
    out.push_back(digits[uid[i] >> 4]);
    out.push_back(digits[uid[i] & 15]);
  }
  return out;
}

// Accepts both letter cases. Use `out` only on true: bytes before a bad digit are already written.
bool uidFromString(const std::string& text, v3_tuid out) {
  if (text.size() != 32) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (int i = 0; i < 16; ++i) {
    const int hi = nibble(text[2 * i]);
    const int lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

std::string fromUtf16(const int16_t* text, int capacity) {
  int n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), n).toStdString();
}

// Cuts the text to capacity - 1 units to leave room for the terminator, so capacity must be at
// least 1.
void toUtf16(const std::string& text, int16_t* out, int capacity) {
  const std::u16string wide = QString::fromStdString(text).toStdU16String();
  const int n = std::min<int>(static_cast<int>(wide.size()), capacity - 1);
  for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(wide[static_cast<size_t>(i)]);
  out[n] = 0;
}

// strnlen() stops at the capacity, because a full field may lack a terminator.
std::string fromFixed(const char* text, int capacity) {
  return std::string(text, strnlen(text, static_cast<size_t>(capacity)));
}

}  // namespace brv::vst
