// The QR Code symbol encoder (ISO/IEC 18004, versions 1 to 40, levels L, M,
// Q and H): one mode for the whole text (with a UTF-8 ECI header for
// non-ASCII bytes), the smallest version in a range, the level raised while
// the version still holds the data, and the mask with the lowest penalty.
// It returns the module grid without the quiet zone. Pure: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brv::qr {

enum class Ecc { L = 0, M = 1, Q = 2, H = 3 };

struct Options {
  Ecc ecc = Ecc::M;
  int mask = -1;          // 0..7 forces a mask; anything else chooses
  bool boostEcc = true;   // raise the level while the version holds the data
  int minVersion = 1;
  int maxVersion = 40;
  bool utf8Eci = true;    // ECI 26 before a Byte segment holding bytes >= 0x80
  std::string mode;       // "", "Numeric", "Alphanumeric"; anything else: Byte
};

struct Code {
  int version = 0;
  int size = 0;  // 0: failed
  int mask = -1;
  Ecc ecc = Ecc::M;
  std::string mode;  // "Numeric", "Alphanumeric", "Byte", "Byte (UTF-8 ECI)"
  std::vector<std::uint8_t> modules;  // size * size, row by row, 1 = dark
  bool dark(int row, int column) const { return modules[std::size_t(row) * size + column] != 0; }
};

// Encodes the bytes of `text`; on failure returns Code{} and, when `error`
// is given, sets it to "Text is too long for a QR code (<n> bytes)".
Code encode(const std::string& text, const Options& options, std::string* error);
// Data codewords of a version (1..40) at a level.
int dataCodewords(int version, Ecc ecc);

}  // namespace brv::qr
