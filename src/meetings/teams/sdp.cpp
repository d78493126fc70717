#include "meetings/teams/sdp.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace brv::teams {
namespace {

bool startsWith(const std::string& s, const char* prefix, std::string* rest = nullptr) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (s.compare(0, n, prefix) != 0) return false;
  if (rest) *rest = s.substr(n);
  return true;
}

std::vector<std::string> tokens(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// The leading decimal integer of `s` (an optional sign, then digits), 0
// when there is none; kept in 32 bits.
std::int32_t leadingInt(const std::string& s) {
  return static_cast<std::int32_t>(std::strtol(s.c_str(), nullptr, 10));
}

std::uint32_t leadingUnsigned(const std::string& s) {
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = (v * 10 + static_cast<std::uint64_t>(c - '0')) & 0xFFFFFFFFFFull;
  }
  return static_cast<std::uint32_t>(v);
}

// A whole token as an unsigned 32-bit number; 0 when it is not one.
std::uint32_t wholeUnsigned(const std::string& s) {
  std::uint32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : 0;
}

bool wholeInt(const std::string& s, std::int32_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

void putMap(std::map<std::int32_t, std::string>& map, const std::string& rest) {
  const size_t space = rest.find(' ');
  map[leadingInt(rest)] = space == std::string::npos ? rest : rest.substr(space + 1);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

std::vector<SdpMedia> parseSdpMedia(const std::string& sdp,
                                    std::vector<std::string>* sessionLines) {
  std::vector<SdpMedia> sections;
  for (const std::string& line : splitLines(sdp)) {
    std::string rest;
    if (startsWith(line, "m=", &rest)) {
      SdpMedia m;
      const std::vector<std::string> t = tokens(rest);
      if (!t.empty()) m.kind = t[0];
      for (size_t i = 3; i < t.size(); ++i) {
        std::int32_t pt = 0;
        if (wholeInt(t[i], pt)) m.payloadTypes.push_back(pt);
      }
      sections.push_back(std::move(m));
      continue;
    }
    if (sections.empty()) {
      if (sessionLines) sessionLines->push_back(line);
      continue;
    }
    SdpMedia& m = sections.back();
    if (startsWith(line, "a=mid:", &rest)) {
      m.mid = rest;
    } else if (startsWith(line, "a=label:", &rest)) {
      m.label = rest;
    } else if (line == "a=sendrecv" || line == "a=sendonly" || line == "a=recvonly" ||
               line == "a=inactive") {
      m.direction = line.substr(2);
    } else if (startsWith(line, "a=setup:", &rest)) {
      m.setup = rest;
    } else if (startsWith(line, "a=ice-ufrag:", &rest)) {
      m.iceUfrag = rest;
    } else if (startsWith(line, "a=ice-pwd:", &rest)) {
      m.icePwd = rest;
    } else if (startsWith(line, "a=fingerprint:", &rest)) {
      m.fingerprint = rest;
    } else if (startsWith(line, "b=AS:")) {
      m.bandwidth = line;
    } else if (startsWith(line, "a=x-source-streamid:", &rest)) {
      m.sourceStreamId = leadingInt(rest);
    } else if (startsWith(line, "a=x-ssrc-range:", &rest)) {
      if (m.ssrc == 0) m.ssrc = leadingUnsigned(rest);
      if (const size_t dash = rest.find('-'); dash != std::string::npos)
        m.ssrcRangeEnd = leadingUnsigned(rest.substr(dash + 1));
    } else if (startsWith(line, "a=ssrc-group:FID ", &rest)) {
      const std::vector<std::string> t = tokens(rest);
      if (t.size() >= 2) {
        m.ssrc = wholeUnsigned(t[0]);
        m.rtxSsrc = wholeUnsigned(t[1]);
      }
    } else if (startsWith(line, "a=rtpmap:", &rest)) {
      putMap(m.rtpmap, rest);
    } else if (startsWith(line, "a=fmtp:", &rest)) {
      putMap(m.fmtp, rest);
    } else if (startsWith(line, "a=rtcp-fb:", &rest)) {
      m.rtcpFb.push_back(rest);
    } else if (startsWith(line, "a=extmap:", &rest)) {
      m.extmap.push_back(rest);
    } else if (startsWith(line, "a=candidate:")) {
      m.candidates.push_back(line.substr(2));
    }
  }
  return sections;
}

std::string cleanCandidate(const std::string& candidate) {
  const std::vector<std::string> t = tokens(candidate);
  if (t.size() < 8 || t[1] != "1" || lower(t[2]) != "udp" || t[4].find(':') != std::string::npos)
    return {};
  std::string out = t[0];
  for (size_t i = 1; i < 8; ++i) out += ' ' + t[i];
  for (size_t k = 8; k + 1 < t.size(); k += 2)
    if (t[k] == "raddr" || t[k] == "rport") out += ' ' + t[k] + ' ' + t[k + 1];
  return out;
}

std::string codecName(const SdpMedia& media, std::int32_t payloadType) {
  const auto it = media.rtpmap.find(payloadType);
  if (it == media.rtpmap.end()) return {};
  return lower(it->second.substr(0, it->second.find('/')));
}

std::int32_t aptOf(const SdpMedia& media, std::int32_t payloadType) {
  const auto it = media.fmtp.find(payloadType);
  if (it == media.fmtp.end()) return -1;
  const size_t at = it->second.find("apt=");
  if (at == std::string::npos) return -1;
  return std::atoi(it->second.c_str() + at + 4);
}

std::vector<std::int32_t> selectPayloadTypes(const SdpMedia& media) {
  std::vector<std::int32_t> kept;
  for (std::int32_t pt : media.payloadTypes) {
    const std::string name = codecName(media, pt);
    if (name == "opus") {
      kept.push_back(pt);
    } else if (name == "h264") {
      const auto f = media.fmtp.find(pt);
      if (f == media.fmtp.end() || f->second.find("packetization-mode=1") != std::string::npos)
        kept.push_back(pt);
    }
  }
  const bool audio = media.kind == "audio";
  if (audio && kept.size() > 1) kept.resize(1);
  if (audio) {
    for (std::int32_t pt : media.payloadTypes) {
      const std::string name = codecName(media, pt);
      if (name == "cn" || name == "g722" || name == "pcmu" || name == "pcma" ||
          name == "telephone-event")
        kept.push_back(pt);
    }
  }
  std::vector<std::int32_t> rtx;
  for (std::int32_t pt : media.payloadTypes)
    if (codecName(media, pt) == "rtx" &&
        std::find(kept.begin(), kept.end(), aptOf(media, pt)) != kept.end())
      rtx.push_back(pt);
  kept.insert(kept.end(), rtx.begin(), rtx.end());
  return kept;
}

}  // namespace brv::teams
