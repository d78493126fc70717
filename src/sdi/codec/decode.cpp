/*
 * Turns a received ancillary packet into a JSON description with a readable "text" line. decode
 * picks a describer by the packet's DID and SDID pair, and each describer reads the payload
 * without keeping state. Unknown kinds, and payloads too short for the describers here that check
 * a minimum size, give JSON null. Caption and teletext packets that fail to parse still give an
 * object, with the reason in its text.
 */
#include "sdi/codec/decode.h"

#include "sdi/codec/afd.h"
#include "sdi/codec/anc_kinds.h"
#include "sdi/codec/atc_klv.h"
#include "sdi/codec/camera_control.h"
#include "sdi/codec/cdp.h"
#include "sdi/codec/hamming.h"
#include "sdi/codec/number_text.h"
#include "sdi/codec/scte104_text.h"
#include "sdi/codec/sdp.h"

namespace brv::sdi {

namespace {

using nlohmann::json;

json describeCdp(const std::vector<uint8_t>& d) {
  const CdpInfo cdp = parseCdp(d);
  if (!cdp.valid) return {{"format", "CDP"}, {"text", "CDP: " + cdp.error}};
  int pairs608 = 0, count708 = 0;
  std::string chars;
  for (const CcTriple& t : cdp.cc) {
    // Triples without the valid bit are skipped here but still count in ccCount, so the two pair
    // counts can add up to less.
    if (!(t[0] & 0x04)) continue;
    if (t[0] & 0x02) {
      ++count708;
      continue;
    }
    // Dropping the parity bit also keeps the text ASCII; a raw byte such as 0x94 is not valid
    // UTF-8 on its own, and the JSON library refuses that when writing out.
    const int a = t[1] & 0x7F, b = t[2] & 0x7F;
    // Filler pairs are 0x80 0x80 and become zero once parity is gone.
    if (a == 0 && b == 0) continue;
    if (a >= 0x20) chars += static_cast<char>(a);
    ++pairs608;
    if (b >= 0x20) chars += static_cast<char>(b);
  }
  json out = {{"format", "CDP"},
              {"fps", cdp.fps},
              {"sequence", cdp.sequence},
              {"ccCount", cdp.cc.size()},
              {"cea608Pairs", pairs608},
              {"cea708Pairs", count708}};
  std::string text = "CDP " + shortNumber(cdp.fps) + " fps, " + std::to_string(cdp.cc.size()) +
                     " cc, 608: " + std::to_string(pairs608);
  if (!chars.empty()) text += " \"" + chars + "\"";
  text += ", 708: " + std::to_string(count708);
  if (cdp.hasTimecode) {
    out["timecode"] = cdp.timecode.str();
    text += ", timecode " + cdp.timecode.str();
  }
  // An error here comes from a packet that was recognised, so it is added to the description
  // rather than replacing it.
  if (!cdp.error.empty()) {
    out["error"] = cdp.error;
    text += " (" + cdp.error + ")";
  }
  out["text"] = text;
  return out;
}

json describe608(const std::vector<uint8_t>& d) {
  if (d.size() < 3) return nullptr;
  const int field = (d[0] & 0x80) ? 1 : 2;
  const int a = d[1] & 0x7F, b = d[2] & 0x7F;
  std::string text = "CEA-608 field " + std::to_string(field) + ": " +
                     hexByte(static_cast<uint8_t>(a)) + " " + hexByte(static_cast<uint8_t>(b));
  std::string chars;
  if (a >= 0x20) chars += static_cast<char>(a);
  if (b >= 0x20) chars += static_cast<char>(b);
  if (!chars.empty()) text += " \"" + chars + "\"";
  return {{"format", "CEA-608"}, {"field", field}, {"line", d[0] & 0x1F}, {"text", text}};
}

json describeAfd(const std::vector<uint8_t>& d) {
  if (d.size() < 8) return nullptr;
  // The code sits in bits 3 to 6 and the aspect flag in bit 2: 0x44 is code 8 in a 16:9 frame.
  const int code = (d[0] >> 3) & 0x0F;
  const std::string aspect = (d[0] & 0x04) ? "16:9" : "4:3";
  // Bar values are 16 bits with the high byte first: 0x01 0x04 is 260.
  const int bar1 = d[4] * 256 + d[5], bar2 = d[6] * 256 + d[7];
  std::string text = "AFD " + std::to_string(code) + " (" + afdName(code) + "), coded frame " + aspect;
  // The high four bits flag top, bottom, left and right bars. A value of 0x40 or more has a top or
  // bottom flag, which takes precedence over left and right in the text.
  if (d[3] >= 0x40)
    text += ", bars top " + std::to_string(bar1) + " / bottom " + std::to_string(bar2);
  else if (d[3] >= 0x10)
    text += ", bars left " + std::to_string(bar1) + " / right " + std::to_string(bar2);
  return {{"format", "AFD"}, {"afd", code},   {"aspect", aspect}, {"barFlags", d[3] >> 4},
          {"bar1", bar1},    {"bar2", bar2},  {"text", text}};
}

// Unlisted codes are shown in hex, so a new payload type remains identifiable.
std::string payloadName(uint8_t code) {
  switch (code) {
    case 0x81: return "SD 270 Mb/s";
    case 0x82: return "SD 360 Mb/s";
    case 0x84: return "720-line HD";
    case 0x85: return "1080-line HD";
    case 0x87: return "1080-line dual link";
    case 0x88: return "720-line 3G-A";
    case 0x89: return "1080-line 3G-A";
    case 0x8A: return "720/1080-line 3G-B";
    case 0x8B: return "1080-line 3G-B dual stream";
    case 0x94: return "2160-line quad 3G";
    case 0x95: return "2160-line quad HD";
    case 0xC0: return "2160-line 6G";
    case 0xCE: return "2160-line 12G";
    default: return "payload 0x" + hexByte(code);
  }
}

json describePayloadId(const std::vector<uint8_t>& d) {
  if (d.size() < 4) return nullptr;
  static const char* const rates[16] = {"-",  "?",  "23.98", "24",  "47.95", "25",
                                        "29.97", "30", "48",  "50",  "59.94", "60",
                                        "96", "100", "119.88", "120"};
  static const char* const sampling[16] = {
      "4:2:2 YCbCr", "4:4:4 YCbCr", "4:4:4 GBR", "4:2:0", "4:2:2:4 YCbCrA", "4:4:4:4 YCbCrA",
      "4:4:4:4 GBRA", "?", "4:2:2:4 YCbCrD", "4:4:4:4 YCbCrD", "4:4:4:4 GBRD", "?", "?", "?",
      "4:4:4 XYZ", "?"};
  static const char* const transfer[4] = {"SDR", "HLG", "PQ", "unspecified"};
  static const char* const colorimetry[4] = {"Rec.709", "VANC", "Rec.2020", "unknown"};
  static const char* const depth[4] = {"8-bit", "10-bit", "12-bit", "10-bit full range"};
  const std::string payload = payloadName(d[0]);
  const std::string rate = rates[d[1] & 0x0F];
  const bool progressive = d[1] & 0x40;
  const std::string samp = sampling[d[2] & 0x0F];
  const std::string tf = transfer[(d[1] >> 4) & 3];
  const std::string col = colorimetry[(d[2] >> 4) & 3];
  const std::string bits = depth[d[3] & 3];
  return {{"format", "SMPTE 352"}, {"payload", payload},   {"rate", rate},
          {"progressive", progressive}, {"sampling", samp}, {"transfer", tf},
          {"colorimetry", col},    {"bitDepth", bits},
          {"text", "Payload ID: " + payload + ", " + rate + (progressive ? "p" : "i") + ", " +
                       samp + ", " + tf + ", " + col + ", " + bits}};
}

json describeSdp(const std::vector<uint8_t>& d) {
  const SdpInfo sdp = parseSdp(d);
  if (!sdp.valid) return {{"format", "OP-47"}, {"text", "OP-47 SDP: " + sdp.error}};
  std::string listing;
  for (const TeletextPacket& p : sdp.lines) {
    // The teletext address is spread over two Hamming-coded bytes. A negative result marks one
    // that could not be decoded; that packet is left out of the listing but still counted in
    // "packets".
    const int a = unham84(p[3]), b = unham84(p[4]);
    if (a < 0 || b < 0) continue;
    // Magazine 8 is sent as 0. With a = 9 and b = 2 the magazine is 1 and the row 2 * 2 + 1 = 5,
    // listed as "1/5".
    const int magazine = (a & 7) == 0 ? 8 : (a & 7);
    const int row = b * 2 + ((a >> 3) & 1);
    if (!listing.empty()) listing += ", ";
    listing += std::to_string(magazine) + "/" + std::to_string(row);
  }
  return {{"format", "OP-47"},
          {"packets", sdp.lines.size()},
          {"sequence", sdp.sequence},
          {"text", "OP-47 teletext: " + std::to_string(sdp.lines.size()) + " packet(s) " + listing}};
}

}  // namespace

// Both identifiers must match, since one DID covers several kinds: 0x41 leads to SCTE 104, AFD or
// payload ID depending on the SDID. A new kind needs its own line here, before the final null.
json decode(const Anc& p) {
  const std::vector<uint8_t>& d = p.data;
  if (p.did == 0x61 && p.sdid == 0x01) return describeCdp(d);
  if (p.did == 0x61 && p.sdid == 0x02) return describe608(d);
  if (p.did == 0x41 && p.sdid == 0x07) return describeScte104(d);
  if (p.did == 0x41 && p.sdid == 0x05) return describeAfd(d);
  if (p.did == 0x41 && p.sdid == 0x01) return describePayloadId(d);
  if (p.did == 0x43 && p.sdid == 0x02) return describeSdp(d);
  if (p.did == 0x51 && p.sdid == 0x53) return describeCameraControl(d);
  if (p.did == 0x51 && p.sdid == 0x52) return describeTally(d);
  if (p.did == 0x60 && p.sdid == 0x60) return describeAtc(d);
  if (p.did == 0x44 && (p.sdid == 0x04 || p.sdid == 0x14)) return describeKlv(d);
  return nullptr;
}

}  // namespace brv::sdi
