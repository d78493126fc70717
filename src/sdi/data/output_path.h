// The ancillary content of every frame a DeckLink output sends: timecode
// with user bits, the packets (passed through from the input on air,
// captions, teletext, one-shot packets, AFD, tally, camera control) on
// their lines, and the HDR metadata. Called by the playout threads.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sdi/codec/anc.h"
#include "sdi/codec/timecode.h"
#include "sdi/data/records.h"

namespace brv::sdidata {

struct OutFrame {
  bool hasTimecode = false;
  sdi::Timecode timecode;
  uint32_t userBits = 0;
  bool recordTrigger = false;
  bool recording = false;
  std::vector<sdi::Anc> packets;
  bool hdr = false;
  int32_t eotf = 0;
  std::string colorspace = "Rec.709";
  double redX = 0.708, redY = 0.292, greenX = 0.170, greenY = 0.797, blueX = 0.131,
         blueY = 0.046;
  double whiteX = 0.3127, whiteY = 0.3290;
  double maxLum = 1000, minLum = 0.0001;
  double maxCll = 1000, maxFall = 400;
};

void outputStarted(int index, const OutView& view, const nlohmann::json& caps);
void outputStopped(int index);
bool outputWantsAnc();
bool outputWantsTimecode();
bool outputWants10Bit();
// `clock`: the frame's slot on the card's timeline in frames, or negative.
OutFrame outputFrame(int index, const OutView& view, uint64_t frameNumber, int64_t clock);
// When dropped, the frame's one-shot packets and camera bytes go out again.
void outputFrameDone(int index, uint64_t frameNumber, bool dropped);

// User bits of a "userBits" setting: "Off" or empty 0, "Date" today's BCD
// date, else hexadecimal.
uint32_t userBitsOf(const std::string& setting);

}  // namespace brv::sdidata
