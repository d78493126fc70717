#include "render/gpu/colour.h"

#include <cctype>

namespace brv {

std::array<float, 3> hexToRgb(const std::string& text) {
  std::string s = text;
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  if (s.size() == 3) s = {s[0], s[0], s[1], s[1], s[2], s[2]};
  if (s.size() < 6) return {0, 0, 0};
  // The longest hexadecimal prefix of the first six characters; the rest of
  // the text (an alpha pair, say) is ignored.
  unsigned n = 0;
  for (int i = 0; i < 6 && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    n = n * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return {((n >> 16) & 0xFF) / 255.0f, ((n >> 8) & 0xFF) / 255.0f, (n & 0xFF) / 255.0f};
}

}  // namespace brv
