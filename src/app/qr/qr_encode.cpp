/*
 * Encodes a text with libqrencode and copies the result into a plain `Symbol`, so the library's
 * object never leaves this code. Every path out of `encode` frees the symbol it holds, and a
 * failed encoding returns with size 0.
 */
#include "app/qr/qr_encode.h"

#include <qrencode.h>

namespace brv::qr {

namespace {

// The symbol at a version (0: the smallest that fits) and level, or null.
QRcode* encodeAt(const std::string& text, int version, QRecLevel level) {
  return QRcode_encodeString8bit(text.c_str(), version, level);
}

}  // namespace

Symbol encode(const std::string& text) {
  Symbol symbol;
  QRcode* code = encodeAt(text, 0, QR_ECLEVEL_M);
  if (!code) return symbol;
  const int version = code->version;
  // H comes before Q so the strongest level that fits wins. The library may enlarge a symbol to
  // hold the text, hence the version check.
  for (QRecLevel higher : {QR_ECLEVEL_H, QR_ECLEVEL_Q}) {
    QRcode* better = encodeAt(text, version, higher);
    if (better && better->version == version) {
      QRcode_free(code);
      code = better;
      break;
    }
    if (better) QRcode_free(better);
  }
  if (code->version < 1 || code->version > 40) {
    QRcode_free(code);
    return symbol;
  }
  symbol.size = code->width;
  symbol.dark.resize(static_cast<size_t>(code->width) * code->width);
  // Only the lowest bit of a module byte is its colour.
  for (size_t i = 0; i < symbol.dark.size(); ++i) symbol.dark[i] = code->data[i] & 1;
  QRcode_free(code);
  return symbol;
}

}  // namespace brv::qr
