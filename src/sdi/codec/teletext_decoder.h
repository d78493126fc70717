// Teletext pages collected from a received packet stream, with the text of
// their rows in the Latin (English, German) or Cyrillic set. Not
// synchronised.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "sdi/codec/sdp.h"

namespace brv::sdi {

class TeletextDecoder {
 public:
  struct Page {
    int number = 0;
    bool subtitle = false;
    std::array<std::u32string, 25> rows;
    int designation = -1;
    double updated = 0;
  };

  void feed(const TeletextPacket& packet);
  // 0 chooses the last subtitle page, else the latest updated one.
  std::string pageText(int page) const;
  std::vector<int> pages() const;

  std::array<int, 8> currentPage{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int, 8> nationalOption{};
  std::array<int, 8> designation{-1, -1, -1, -1, -1, -1, -1, -1};
  std::map<int, Page> pageMap;
  int lastSubtitlePage = 0;
  double packetCount = 0;
};

// One row's 40 data bytes as code points in a character set designation
// (-1: the Latin set of the national option).
std::u32string teletextRowText(const uint8_t* data, int designation, int nationalOption);
// The Cyrillic letters of codes 0x40 to 0x7E.
char32_t teletextCyrillic(int code);

}  // namespace brv::sdi
