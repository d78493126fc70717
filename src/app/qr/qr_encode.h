// QR codes: a text encoded as a square of dark and light modules.
#pragma once

#include <string>
#include <vector>

namespace brv::qr {

struct Symbol {
  int size = 0;              // modules per side; 0 when encoding failed
  std::vector<bool> dark;    // row by row, size * size entries
  bool at(int row, int column) const { return dark[row * size + column]; }
};

// Encodes with error correction M at the smallest version (1 to 40) that
// holds the text, raised to Q or H when that version has room for it.
Symbol encode(const std::string& text);

}  // namespace brv::qr
