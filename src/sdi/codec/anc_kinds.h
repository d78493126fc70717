// Names of ancillary packet kinds by DID and SDID, hexadecimal dumps of
// packet bytes and the tolerant parser of typed hexadecimal bytes. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brv::sdi {

struct AncKind {
  std::string name;
  std::string standard;  // may be empty
  std::string group;     // "transport", "format", "ad insertion", "captions", ...
};

AncKind kindOf(uint8_t did, uint8_t sdid);
// "01 AB ..." with at most `limit` bytes; " …" follows when some were left out.
std::string hex(const std::vector<uint8_t>& bytes, size_t limit);
std::string hexByte(uint8_t byte);
// Digits in pairs; blanks, tabs, ',', '-' and ':' separate, "0x" prefixes
// are skipped. Any other character is skipped and makes `ok` false.
std::vector<uint8_t> parseHex(const std::string& text, bool* ok);

}  // namespace brv::sdi
