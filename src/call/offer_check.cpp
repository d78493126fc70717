/*
 * Treats SDP as plain text, line by line. checkOffer() gathers one Section for each "m=" line and
 * judges them after the whole offer is read, because a section's codecs follow its opening line.
 * withoutCandidates() and redactSdp() leave their input alone and return an edited copy.
 */
#include "call/offer_check.h"

#include <sstream>
#include <stdexcept>
#include <vector>

namespace brv::call {

namespace {

struct Section {
  std::string kind;
  bool removed = false;  // port 0
  bool h264 = false;
};

// Changes ASCII letters only, whatever the locale.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

void checkOffer(const std::string& sdp) {
  if (sdp.size() > kMaxOfferBytes) throw std::runtime_error("The offer is too large");
  std::vector<Section> sections;
  std::istringstream lines(sdp);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("m=", 0) == 0) {
      if (static_cast<int>(sections.size()) >= kMaxMediaSections)
        throw std::runtime_error("The offer has too many media sections");
      Section section;
      std::istringstream parts(line.substr(2));
      std::string port;
      // "m=video 9 ..." gives kind "video" and port "9"; a missing port stays empty and does not
      // count as removed.
      parts >> section.kind >> port;
      section.removed = port == "0";
      sections.push_back(section);
    } else if (!sections.empty() && line.rfind("a=rtpmap:", 0) == 0 &&
               lower(line).find(" h264/") != std::string::npos) {
      // "a=rtpmap:102 H264/90000" matches, while "H264-SVC/90000" does not, as the slash must
      // follow the name directly.
      sections.back().h264 = true;
    }
  }
  bool media = false, videoWithoutH264 = false, videoSeen = false;
  for (const Section& s : sections) {
    // A removed section is not the first video either: the next one still in use must then offer
    // H.264.
    if (s.removed) continue;
    if (s.kind == "video") {
      media = true;
      // Only the first video section is taken; a second is rejected.
      if (!videoSeen && !s.h264) videoWithoutH264 = true;
      videoSeen = true;
    } else if (s.kind == "audio") {
      media = true;
    }
  }
  if (videoWithoutH264)
    throw std::runtime_error("This browser cannot send H.264 video (required by Brivane Call)");
  if (!media) throw std::runtime_error("The offer contains no audio or video");
}

std::string withoutCandidates(const std::string& sdp, const CandidateRefusal& refused) {
  std::string out;
  out.reserve(sdp.size());
  std::size_t at = 0;
  while (at < sdp.size()) {
    std::size_t end = sdp.find('\n', at);
    // The line keeps its newline, so kept lines are copied byte for byte; a last line without one
    // runs to the end.
    end = end == std::string::npos ? sdp.size() : end + 1;
    const std::string line = sdp.substr(at, end - at);
    at = end;
    if (line.rfind("a=candidate:", 0) == 0) {
      // foundation component transport priority address port "typ" type ...
      std::istringstream parts(line.substr(12));
      std::string foundation, component, transport, priority, address, port;
      parts >> foundation >> component >> transport >> priority >> address >> port;
      // A line cut short leaves the address or port empty, and refused() decides on that as well.
      if (refused(address, port)) continue;
    }
    out += line;
  }
  return out;
}

std::string redactSdp(const std::string& sdp) {
  std::string out;
  std::istringstream lines(sdp);
  std::string line;
  while (std::getline(lines, line)) {
    // The carriage return is put back so that the line ending stays as it was; line is not empty
    // here, having matched the prefix.
    if (line.rfind("a=ice-pwd:", 0) == 0) line = "a=ice-pwd:****" + std::string(line.back() == '\r' ? "\r" : "");
    out += line + '\n';
  }
  return out;
}

}  // namespace brv::call
