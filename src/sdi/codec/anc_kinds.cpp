/*
 * Turns the two identifying bytes of an ancillary packet into a readable kind, and converts packet
 * bytes to and from hexadecimal text. Lookup tries the table of exact pairs first and falls back
 * to rules for whole DID ranges, so some result is returned for any pair. The functions share no
 * changing state and can be called in any order.
 */
#include "sdi/codec/anc_kinds.h"

#include <cstdio>

namespace brv::sdi {

namespace {

struct KindRow {
  uint8_t did;
  uint8_t sdid;
  const char* name;
  const char* standard;
  const char* group;
};

// A row matches only when both bytes are equal. Kinds that depend on the DID alone, or that span
// several SDIDs, belong in the rules of kindOf instead.
constexpr KindRow kKinds[] = {
    {0x08, 0x08, "MPEG recoding data (VANC)", "SMPTE 353", "transport"},
    {0x08, 0x0C, "MPEG recoding data (HANC)", "SMPTE 353", "transport"},
    {0x40, 0x01, "SDTI transport", "SMPTE 305", "transport"},
    {0x40, 0x02, "HD-SDTI transport", "SMPTE 348", "transport"},
    {0x40, 0x04, "Link encryption message 1", "SMPTE 427", "transport"},
    {0x40, 0x05, "Link encryption message 2", "SMPTE 427", "transport"},
    {0x40, 0x06, "Link encryption metadata", "SMPTE 427", "transport"},
    {0x41, 0x01, "Payload ID (VPID)", "SMPTE 352", "format"},
    {0x41, 0x05, "AFD and bar data", "SMPTE 2016-3", "format"},
    {0x41, 0x06, "Pan-scan data", "SMPTE 2016-4", "format"},
    {0x41, 0x07, "SCTE-104 messages", "SMPTE 2010", "ad insertion"},
    {0x41, 0x08, "DVB/SCTE VBI data", "SMPTE 2031", "captions"},
    {0x41, 0x09, "MPEG TS packets", "SMPTE 2056", "transport"},
    {0x41, 0x0A, "Stereoscopic 3D frame packing", "SMPTE 2068", "format"},
    {0x41, 0x0B, "Lip sync data", "SMPTE 2064", "audio"},
    {0x41, 0x0C, "HDR/WCG metadata", "SMPTE 2108-1", "format"},
    {0x41, 0x0D, "HDR/WCG metadata (KLV)", "SMPTE 2108-2", "format"},
    {0x43, 0x01, "Inter-station control data", "ITU-R BT.1685", "metadata"},
    {0x43, 0x02, "Teletext subtitles (OP-47 SDP)", "RDD 8", "captions"},
    {0x43, 0x03, "ANC multipacket (OP-47)", "RDD 8", "transport"},
    {0x43, 0x04, "Signal error monitoring", "ARIB TR-B29", "metadata"},
    {0x43, 0x05, "Camera acquisition metadata", "RDD 18", "camera"},
    {0x44, 0x04, "KLV metadata (VANC)", "RP 214", "metadata"},
    {0x44, 0x14, "KLV metadata (HANC)", "RP 214", "metadata"},
    {0x44, 0x44, "UMID and program ID", "RP 223", "metadata"},
    {0x46, 0x01, "Two-frame marker", "SMPTE 2051", "timecode"},
    {0x50, 0x01, "WSS data", "RDD 8", "format"},
    {0x51, 0x01, "Film codes", "RP 215", "metadata"},
    {0x51, 0x52, "Blackmagic tally", "Blackmagic", "camera"},
    {0x51, 0x53, "Blackmagic camera control", "Blackmagic", "camera"},
    {0x60, 0x60, "Ancillary timecode (ATC)", "SMPTE 12-2", "timecode"},
    {0x60, 0x61, "High frame rate timecode", "SMPTE 12-3", "timecode"},
    {0x60, 0x62, "Generic time label", "SMPTE 2103", "timecode"},
    {0x61, 0x01, "CEA-708 captions (CDP)", "SMPTE 334-1", "captions"},
    {0x61, 0x02, "CEA-608 captions", "SMPTE 334-1", "captions"},
    {0x62, 0x01, "Program description", "RP 207", "metadata"},
    {0x62, 0x02, "Data broadcast", "SMPTE 334-1", "metadata"},
    {0x62, 0x03, "VBI data", "RP 208", "captions"},
    {0x64, 0x64, "Timecode (HANC)", "RP 196", "timecode"},
    {0x64, 0x7F, "VITC (HANC)", "RP 196", "timecode"},
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

AncKind kindOf(uint8_t did, uint8_t sdid) {
  // Exact pairs must come before the ranges, which overlap them: 0x51/0x53 is camera control here,
  // while 0x51/0x20 falls through to type 2 user data.
  for (const KindRow& row : kKinds)
    if (row.did == did && row.sdid == sdid) return {row.name, row.standard, row.group};
  // The SDID is the pair number, so 0x45/0x03 gives "pair 3"; 0 and values above 9 end as
  // unregistered.
  if (did == 0x45 && sdid >= 1 && sdid <= 9)
    return {"Compressed audio metadata (pair " + std::to_string(sdid) + ")", "SMPTE 2020-1",
            "audio"};
  // From here on the SDID is ignored. 0xF4 and 0xF0 have to be tested before the audio rule, whose
  // last range takes in all DIDs from 0xEC up.
  if (did == 0xF4) return {"Error detection (EDH)", "RP 165", "other"};
  if (did == 0xF0) return {"Camera position", "SMPTE 315", "camera"};
  if (did == 0x80) return {"Packet marked for deletion", "SMPTE 291", "other"};
  if ((did >= 0xA0 && did <= 0xA7) || (did >= 0xE0 && did <= 0xE7) || did >= 0xEC)
    return {"Embedded audio", "SMPTE 299 / 272", "audio"};
  if (did >= 0x50 && did <= 0x5F) return {"User data (type 2)", "SMPTE 291", "other"};
  if (did >= 0xC0 && did <= 0xDF) return {"User data (type 1)", "SMPTE 291", "other"};
  return {"Unregistered", "", "other"};
}

std::string hexByte(uint8_t byte) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[byte >> 4], digits[byte & 0x0F]};
}

std::string hex(const std::vector<uint8_t>& bytes, size_t limit) {
  std::string out;
  const size_t n = bytes.size() < limit ? bytes.size() : limit;
  // Two digits and a blank per byte, plus four bytes for the blank and the three-byte UTF-8
  // ellipsis.
  out.reserve(n * 3 + 4);
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += hexByte(bytes[i]);
  }
  if (limit < bytes.size()) out += " \xE2\x80\xA6";
  return out;
}

// A first digit waits in `pending` until its partner or a separator arrives. "0x41, 5" gives 0x41
// and 0x05: the x drops the waiting 0, 4 and 1 pair up, and the lone 5 becomes a byte at the end
// of the text.
std::vector<uint8_t> parseHex(const std::string& text, bool* ok) {
  std::vector<uint8_t> out;
  int pending = -1;
  bool bad = false;
  for (char c : text) {
    const int d = hexDigit(c);
    if (d >= 0) {
      if (pending >= 0) {
        out.push_back(static_cast<uint8_t>(pending * 16 + d));
        pending = -1;
      } else {
        pending = d;
      }
    } else if (c == '\t' || c == ' ' || c == ',' || c == '-' || c == ':') {
      // A separator closes a lone digit as a byte of its own, so "4 1" gives 0x04 and 0x01, not
      // 0x41.
      if (pending >= 0) out.push_back(static_cast<uint8_t>(pending));
      pending = -1;
    } else if (c == 'x' && pending == 0) {
      pending = -1;
    } else {
      // The waiting digit is kept, so "4g1" still yields 0x41, with `ok` false.
      bad = true;
    }
  }
  if (pending >= 0) out.push_back(static_cast<uint8_t>(pending));
  if (ok) *ok = !bad;
  return out;
}

}  // namespace brv::sdi
