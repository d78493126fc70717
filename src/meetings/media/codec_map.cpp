/*
 * Works on one SDP media section in two passes over its lines. The first collects codec names and
 * format parameters by payload type and from them decides which types stay. The second writes the
 * section again, dropping lines that refer to other types or to features left out of the answer.
 * The passes must run in this order, because the m= line comes first in the text but can be
 * filtered only once the later rtpmap and fmtp lines are known.
 */
#include "meetings/media/codec_map.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <vector>

namespace brv::media {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The payload type after "a=<attr>:" (rtpmap, fmtp, rtcp-fb), or -1.
int payloadTypeOf(const std::string& line, const char* attr) {
  const std::string head = std::string("a=") + attr + ":";
  if (!startsWith(line, head.c_str())) return -1;
  std::size_t i = head.size();
  int pt = 0;
  bool any = false;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
    pt = pt * 10 + (line[i] - '0');
    // Testing after each digit also stops long numbers before they overflow: "1280" is refused at
    // 128.
    if (pt > 127) return -1;
    any = true;
    ++i;
  }
  return any ? pt : -1;
}

const char* kAbsSendTime = "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time";
const char* kMid = "urn:ietf:params:rtp-hdrext:sdes:mid";

}  // namespace

TrimmedMedia codecMapFromMedia(const std::string& section, bool video) {
  std::vector<std::string> lines;
  {
    std::istringstream in(section);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
  }
  // Formats and their joined fmtp text.
  std::map<int, std::string> names;
  // Several fmtp lines for one type are joined with ";" and lowercased, so the searches below
  // ignore case.
  std::map<int, std::string> fmtp;
  for (const std::string& line : lines) {
    if (int pt = payloadTypeOf(line, "rtpmap"); pt >= 0) {
      const std::size_t sp = line.find(' ');
      if (sp == std::string::npos) continue;
      std::string name = line.substr(sp + 1);
      name = lower(name.substr(0, name.find('/')));
      names[pt] = name;
    } else if (int ft = payloadTypeOf(line, "fmtp"); ft >= 0) {
      const std::size_t sp = line.find(' ');
      fmtp[ft] += lower(sp == std::string::npos ? std::string() : line.substr(sp + 1)) + ";";
    }
  }
  TrimmedMedia out;
  // Held back until all codecs are known: names is walked in payload type order, and an rtx type
  // may have a lower number than the type it repairs.
  std::map<int, int> rtxAll;
  for (const auto& [pt, name] : names) {
    const std::string& params = fmtp[pt];
    if (video) {
      if (name == "vp8" || name == "vp9") {
        out.map.codecs[pt] = name;
      } else if (name == "h264") {
        // The parameter has to be present, since H.264 without it means mode 0, which the
        // depacketizer isn't written for.
        if (params.find("packetization-mode=1") != std::string::npos) out.map.codecs[pt] = name;
      } else if (name == "rtx") {
        const std::size_t at = params.find("apt=");
        if (at == std::string::npos) continue;
        int apt = 0;
        std::size_t i = at + 4;
        bool any = false;
        // The bound on apt keeps a long digit string from overflowing the int.
        while (i < params.size() && std::isdigit(static_cast<unsigned char>(params[i])) && apt < 1000) {
          apt = apt * 10 + (params[i++] - '0');
          any = true;
        }
        if (any) rtxAll[pt] = apt;
      }
    } else if (name == "opus") {
      out.map.codecs[pt] = name;
    }
  }
  for (const auto& [pt, apt] : rtxAll)
    if (out.map.codecs.count(apt)) out.map.rtx[pt] = apt;

  // Decides for both the format list and the attribute lines, so the two agree on which types
  // remain.
  auto kept = [&](int pt) { return out.map.codecs.count(pt) || out.map.rtx.count(pt); };
  std::string text;
  for (const std::string& line : lines) {
    if (startsWith(line, "m=")) {
      // m=<media> <port> <proto> <formats...>: keep only the kept formats.
      std::istringstream in(line);
      std::string media, port, proto, fmt;
      in >> media >> port >> proto;
      std::string m = media + " " + port + " " + proto;
      while (in >> fmt) {
        bool digits = !fmt.empty() && std::all_of(fmt.begin(), fmt.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        });
        // At most three digits reach stoi, so it can't throw for range. If no format is kept, the
        // m= line is still written, without formats.
        if (digits && fmt.size() <= 3 && kept(std::stoi(fmt))) m += " " + fmt;
      }
      text += m + "\r\n";
      continue;
    }
    int pt = payloadTypeOf(line, "rtpmap");
    if (pt < 0) pt = payloadTypeOf(line, "fmtp");
    if (pt < 0) {
      if (int fb = payloadTypeOf(line, "rtcp-fb"); fb >= 0) {
        if (!kept(fb) || lower(line).find("transport-cc") != std::string::npos) continue;
        text += line + "\r\n";
        continue;
      }
    }
    if (pt >= 0) {
      if (kept(pt)) text += line + "\r\n";
      continue;
    }
    if (startsWith(line, "a=extmap:")) {
      if (line.find(kAbsSendTime) != std::string::npos || line.find(kMid) != std::string::npos)
        text += line + "\r\n";
      continue;
    }
    if (startsWith(line, "a=rid:") || startsWith(line, "a=simulcast:") || startsWith(line, "a=msid:") ||
        startsWith(line, "a=ssrc-group:") || startsWith(line, "a=ssrc:"))
      continue;
    // Any offered direction goes, so that the a=recvonly appended at the end is the one direction
    // in the section.
    if (line == "a=sendrecv" || line == "a=sendonly" || line == "a=recvonly" || line == "a=inactive")
      continue;
    text += line + "\r\n";
  }
  text += "a=recvonly\r\n";
  out.section = text;
  return out;
}

}  // namespace brv::media
