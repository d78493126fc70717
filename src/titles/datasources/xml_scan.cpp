/*
 * Decides whether a document suits the fast scan, and decodes the raw text and attribute values
 * that the scan cuts out of it. plainUtf8Xml has to accept the bytes first, since decode copies
 * them without looking at their encoding. A false result from either is no error in itself: it
 * sends the caller to the full reader.
 */
#include "titles/datasources/xml_scan.h"

#include <cctype>
#include <charconv>

namespace brv::datasources::xml_scan_detail {
namespace {

// Expects a code point that allowedCharacter has accepted. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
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
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The characters XML 1.0 permits; zero, most control characters and surrogates are refused even
// when written as references.
bool allowedCharacter(unsigned long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

std::string_view localName(std::string_view qualified) {
  const size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Line ends become "\n"; in attribute values every blank becomes a space
// (as an XML reader normalises them). Character references pass unchanged.
bool decode(std::string_view raw, std::string& out, bool attribute) {
  // Text is appended to `out`, and a false return can leave part of it there. No reference decodes
  // to more bytes than it is written with, so this one reservation is enough.
  out.reserve(out.size() + raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += attribute ? ' ' : '\n';
    } else if (attribute && (c == '\n' || c == '\t')) {
      out += ' ';
    } else if (c == '<') {
      // Text runs are cut before "<", so only an attribute value can get here, where XML forbids
      // it.
      return false;
    } else if (c != '&') {
      out += c;
    } else {
      const size_t end = raw.find(';', i + 1);
      if (end == std::string_view::npos) return false;
      const std::string_view entity = raw.substr(i + 1, end - i - 1);
      if (entity == "lt") out += '<';
      else if (entity == "gt") out += '>';
      else if (entity == "amp") out += '&';
      else if (entity == "quot") out += '"';
      else if (entity == "apos") out += '\'';
      else if (entity.size() > 1 && entity[0] == '#') {
        // Only a small "x" marks hexadecimal, as in XML; "&#X41;" is tried as decimal and fails.
        const bool hex = entity[1] == 'x';
        const std::string_view digits = entity.substr(hex ? 2 : 1);
        unsigned long code = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // from_chars stops at the first character that is no digit, so the end pointer must be
        // checked too: "&#12z;" would otherwise pass as 12.
        if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || !allowedCharacter(code))
          return false;
        appendUtf8(out, static_cast<char32_t>(code));
      } else {
        return false;
      }
      // Leaves i on the semicolon; the loop's own step moves past it.
      i = end;
    }
  }
  return true;
}

}  // namespace brv::datasources::xml_scan_detail

namespace brv::datasources {

bool plainUtf8Xml(const QByteArray& data) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
  const size_t n = static_cast<size_t>(data.size());
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // Refuses stray continuation bytes, sequences cut off by the end of the data, and lead bytes
    // that could only start overlong forms or values past U+10FFFF.
    if (len == 0 || i + len > n || c == 0xC0 || c == 0xC1 || c > 0xF4) return false;
    for (size_t k = 1; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    if (c == 0xE0 && p[i + 1] < 0xA0) return false;               // overlong
    if (c == 0xED && p[i + 1] >= 0xA0) return false;              // surrogates
    if (c == 0xF0 && p[i + 1] < 0x90) return false;               // overlong
    if (c == 0xF4 && p[i + 1] >= 0x90) return false;              // past U+10FFFF
    i += len;
  }
  // A declaration naming another encoding goes to the full reader.
  const std::string_view s(data.constData(), n);
  const size_t start = s.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  if (s.compare(start, 5, "<?xml") == 0) {
    // An unclosed declaration makes find return npos, and the substring then runs to the end of
    // the data.
    const std::string_view declaration = s.substr(start, s.find("?>", start) - start);
    const size_t at = declaration.find("encoding");
    if (at != std::string_view::npos) {
      std::string rest(declaration.substr(at + 8));
      for (char& ch : rest) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (rest.find("utf-8") == std::string::npos) return false;
    }
  }
  return true;
}

}  // namespace brv::datasources
