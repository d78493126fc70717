// Closed captions received on an input turned into plain text: the four
// CEA-608 channels (pop-on, roll-up, paint-on memories, characters only)
// and the six primary CEA-708 services. Not synchronised.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sdi/codec/cdp.h"

namespace brv::sdi {

class CaptionDecoder {
 public:
  struct Chan {
    using Memory = std::array<std::array<char32_t, 32>, 15>;
    Memory displayed{};
    Memory nonDisplayed{};
    int mode = 0;  // 0 none, 1 pop-on, 2 roll-up, 3 paint-on, 4 text
    int rollUpRows = 2;
    int row = 14;
    int column = 0;
    bool changed = false;

    Memory& target() { return mode == 1 ? nonDisplayed : displayed; }
    void put(char32_t c);
  };

  CaptionDecoder() { reset(); }
  void reset();
  // Field 2 when `field` is 2, field 1 otherwise.
  void feed608(int field, uint8_t b1, uint8_t b2);
  void feedCdp(const CdpInfo& cdp);
  void feedDtvcc(const std::vector<uint8_t>& packet);
  void serviceBlock(int service, const uint8_t* data, int length);

  std::string channelText(int channel) const;  // 1 to 4
  std::string serviceText(int service) const;  // 1 to 6
  std::vector<std::string> active() const;

 private:
  struct Service {
    std::vector<std::u32string> lines;
    std::u32string current;
    bool active = false;
  };

  void control(int field, int c1, int c2);
  void misc(Chan& ch, int c2);

  std::array<Chan, 4> chans_;
  std::array<int, 2> fieldChannel_{};
  std::array<uint16_t, 2> lastControl_{};
  std::vector<uint8_t> packet_;
  size_t packetLength_ = 0;
  std::array<Service, 7> services_;
};

}  // namespace brv::sdi
