/*
 * Reads SDP text into a Description and writes it back. The constructor splits the text into
 * lines, takes the session part up to the first "m=", then gives each section to Media::parse and
 * reads the ICE and DTLS attributes itself from both levels. Writing mirrors this:
 * Description::generateSdp writes the session lines, lets Media::generateSdp write the head of
 * each section, and adds the shared transport attributes, codecs, SSRCs and the rest. Within a
 * Media, order_ holds the preference order and rtpMaps_ the details. Both must hold the same
 * payload types, because lookups through order_ use at(), which throws for a missing key.
 */
#include "description.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>
#include <stdexcept>

namespace brv::rtc {

namespace {

// substr cuts the count to what is there, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
  // for non-ASCII bytes.
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The number at the front of `s` ("96 VP8/90000" -> 96), -1 when none.
long leadingNumber(std::string_view s) {
  // Reading stops after ten digits, so "12345678901" yields 1234567890. Text after the digits is
  // ignored.
  size_t i = 0;
  long v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i < 10) v = v * 10 + (s[i++] - '0');
  return i == 0 ? -1 : v;
}

std::string afterSpace(std::string_view s) {
  const size_t sp = s.find(' ');
  // "96 VP8/90000" gives "VP8/90000"; a text without a space gives an empty string.
  return sp == std::string_view::npos ? std::string() : std::string(s.substr(sp + 1));
}

// Also serves as a test: Unknown tells the parser that an attribute is no direction at all.
Description::Direction directionOf(std::string_view a) {
  if (a == "sendrecv") return Description::Direction::SendRecv;
  if (a == "sendonly") return Description::Direction::SendOnly;
  if (a == "recvonly") return Description::Direction::RecvOnly;
  if (a == "inactive") return Description::Direction::Inactive;
  return Description::Direction::Unknown;
}

std::vector<std::string> splitLines(const std::string& sdp) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Takes both LF and CRLF endings and drops blank lines, so no returned line is empty. A last
  // line without a newline is kept, and start then passes the size and ends the loop.
  while (start < sdp.size()) {
    size_t end = sdp.find('\n', start);
    if (end == std::string::npos) end = sdp.size();
    std::string line = sdp.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

// ---- Media ----------------------------------------------------------------

Description::Media::Media(std::string kind, std::string mid, Direction direction)
    : kind_(std::move(kind)), mid_(std::move(mid)), direction_(direction) {
  // A data-channel section has no RTP codecs: its format is a word instead of a payload number,
  // and it carries an SCTP port and a message size limit.
  if (kind_ == "application") {
    protocol_ = "UDP/DTLS/SCTP";
    formats_ = {"webrtc-datachannel"};
    sctpPort_ = 5000;
    maxMessageSize_ = 262144;
    rtcpMux_ = false;
  } else {
    protocol_ = "UDP/TLS/RTP/SAVPF";
  }
}

// Transport attributes are skipped here. The Description constructor walks the same lines again
// for them, as they apply to the whole description.
Description::Media Description::Media::parse(const std::vector<std::string>& lines) {
  Media m;
  // The constructor's defaults suit a section built locally. Parsing has to start from "not seen",
  // so that the flag and the direction reflect the lines that are present.
  m.rtcpMux_ = false;
  m.direction_ = Direction::Unknown;
  // Dropping "m=" leaves kind, port, protocol and formats, as in "audio 9 UDP/TLS/RTP/SAVPF 111".
  // The first three are required.
  const auto head = words(std::string_view(lines.at(0)).substr(2));
  if (head.size() < 3) throw std::invalid_argument("SDP media line is malformed");
  m.kind_ = head[0];
  // Port 0 marks a section as rejected or stopped; generateSdp writes the 0 back.
  m.removed_ = head[1] == "0";
  m.protocol_ = head[2];
  for (size_t i = 3; i < head.size(); ++i) {
    const long pt = leadingNumber(head[i]);
    // Printing the number back must give the same word, so "096" and "96x" are kept as text in
    // formats_ and do not become payload type 96.
    if (pt >= 0 && pt <= 127 && std::to_string(pt) == head[i]) {
      m.order_.push_back(int(pt));
      RtpMap map;
      map.payloadType = int(pt);
      m.rtpMaps_.emplace(int(pt), map);
    } else {
      m.formats_.push_back(head[i]);
    }
  }
  // Clears the constructor's "0", so that the caller can tell a missing mid and put the section's
  // index in its place.
  m.mid_.clear();
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (startsWith(line, "b=AS:")) {
      m.bitrate_ = int(leadingNumber(std::string_view(line).substr(5)));
      continue;
    }
    if (!startsWith(line, "a=")) continue;  // c=, i=, other bandwidths
    const std::string a = line.substr(2);
    const size_t colon = a.find(':');
    const std::string key = a.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : a.substr(colon + 1);
    if (key == "mid") {
      m.mid_ = value;
    } else if (directionOf(a) != Direction::Unknown) {
      m.direction_ = directionOf(a);
    } else if (key == "rtcp-mux") {
      m.rtcpMux_ = true;
    } else if (key == "rtcp") {
      // Written again from rtcp-mux.
    } else if (key == "rtpmap" || key == "fmtp" || key == "rtcp-fb") {
      const long pt = leadingNumber(value);
      // Lines for a payload type that the "m=" line did not list are dropped. A "*" yields -1,
      // which is no key in the map, so wildcard feedback lands in the branch below.
      auto it = m.rtpMaps_.find(int(pt));
      if (it == m.rtpMaps_.end()) {
        if (key == "rtcp-fb" && startsWith(value, "* ")) {
          m.attributes_.push_back(a);  // feedback for every codec
        }
        continue;
      }
      RtpMap& map = it->second;
      const std::string rest = afterSpace(value);
      if (key == "rtpmap") {
        const auto parts = words(rest);
        std::string codec = parts.empty() ? "" : parts[0];
        // "opus/48000/2" splits into format "opus", clock rate 48000 and encParams "2". The rate
        // is read from "48000/2", where the slash ends the number.
        const size_t s1 = codec.find('/');
        map.format = codec.substr(0, s1);
        if (s1 != std::string::npos) {
          const std::string tail = codec.substr(s1 + 1);
          const size_t s2 = tail.find('/');
          map.clockRate = int(leadingNumber(tail));
          if (s2 != std::string::npos) map.encParams = tail.substr(s2 + 1);
        }
      } else if (key == "fmtp") {
        map.fmtps.push_back(rest);
      } else {
        map.rtcpFbs.push_back(rest);
      }
    } else if (key == "ssrc") {
      // SSRCs reach 4294967295, beyond a 32-bit long, hence the separate loop. It reads up to
      // eleven digits so that 42949672951 is seen as too large; cut to ten digits it would pass as
      // 4294967295.
      const long long n = [&] {
        long long v = 0;
        size_t i = 0;
        while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])) && i < 11)
          v = v * 10 + (value[i++] - '0');
        return i == 0 ? -1LL : v;
      }();
      if (n < 0 || n > 0xFFFFFFFFLL) continue;
      const uint32_t ssrc = uint32_t(n);
      // One SSRC usually has several lines, so they are merged into a single entry that keeps the
      // position of its first line.
      auto it = std::find_if(m.ssrcs_.begin(), m.ssrcs_.end(), [&](const SsrcInfo& s) { return s.ssrc == ssrc; });
      if (it == m.ssrcs_.end()) {
        m.ssrcs_.push_back(SsrcInfo{ssrc, {}, {}, {}, {}});
        it = m.ssrcs_.end() - 1;
      }
      const std::string attr = afterSpace(value);
      if (startsWith(attr, "cname:")) {
        it->cname = attr.substr(6);
      } else if (startsWith(attr, "msid:")) {
        const auto parts = words(attr.substr(5));
        if (!parts.empty()) it->msid = parts[0];
        if (parts.size() > 1) it->trackId = parts[1];
      } else if (!attr.empty()) {
        it->other.push_back(attr);
      }
    } else if (key == "ssrc-group") {
      m.ssrcGroups_.push_back(value);
    } else if (key == "extmap") {
      ExtMap e;
      e.id = int(leadingNumber(value));
      // For "3/sendonly uri", id is 3 and rest starts at the slash; the space at index 9 bounds
      // "sendonly", and the remaining words are the URI and its attributes. With neither space nor
      // slash, min turns npos into the size and rest is empty.
      std::string rest = value.substr(std::min(value.size(), value.find_first_of(" /")));
      if (!rest.empty() && rest[0] == '/') {
        const size_t sp = rest.find(' ');
        e.direction = directionOf(rest.substr(1, sp == std::string::npos ? std::string::npos : sp - 1));
        rest = sp == std::string::npos ? std::string() : rest.substr(sp);
      }
      const auto parts = words(rest);
      if (!parts.empty()) e.uri = parts[0];
      for (size_t k = 1; k < parts.size(); ++k) e.attributes += (k > 1 ? " " : "") + parts[k];
      // Id 0 is what extMapId returns for "not found", so it cannot be stored as a real id.
      if (e.id > 0) m.extMaps_.push_back(e);
    } else if (key == "sctp-port") {
      m.sctpPort_ = int(leadingNumber(value));
    } else if (key == "sctpmap") {
      // This form puts the port first, followed by the protocol name, so the leading number is
      // enough.
      m.sctpPort_ = int(leadingNumber(value));
    } else if (key == "max-message-size") {
      m.maxMessageSize_ = size_t(leadingNumber(value));
    } else if (key == "ice-ufrag" || key == "ice-pwd" || key == "fingerprint" || key == "setup" ||
               key == "candidate" || key == "end-of-candidates" || key == "ice-options") {
      // Transport attributes belong to the description.
    } else {
      // Transport keys are swallowed by the branch above because the Description writes them
      // itself; kept here, they would appear twice in the output.
      m.attributes_.push_back(a);
    }
  }
  // SDP treats a missing direction as sendrecv. An application section stays Unknown, and
  // generateSdp then writes no direction line.
  if (m.direction_ == Direction::Unknown)
    m.direction_ = m.isApplication() ? Direction::Unknown : Direction::SendRecv;
  return m;
}

std::vector<int> Description::Media::payloadTypes() const { return order_; }

bool Description::Media::hasPayloadType(int pt) const { return rtpMaps_.count(pt) != 0; }

const Description::RtpMap* Description::Media::rtpMap(int pt) const {
  auto it = rtpMaps_.find(pt);
  return it == rtpMaps_.end() ? nullptr : &it->second;
}

Description::RtpMap* Description::Media::rtpMap(int pt) {
  auto it = rtpMaps_.find(pt);
  return it == rtpMaps_.end() ? nullptr : &it->second;
}

void Description::Media::addRtpMap(RtpMap map) {
  // The order grows only for a new payload type, so replacing a codec keeps its place in the
  // preference order.
  if (!rtpMaps_.count(map.payloadType)) order_.push_back(map.payloadType);
  rtpMaps_[map.payloadType] = std::move(map);
}

void Description::Media::removeRtpMap(int pt) {
  rtpMaps_.erase(pt);
  order_.erase(std::remove(order_.begin(), order_.end(), pt), order_.end());
}

// Searches in "m=" line order, so when a codec is listed under several payload types, the most
// preferred one is returned.
int Description::Media::payloadTypeOf(std::string_view format) const {
  const std::string want = lower(std::string(format));
  for (int pt : order_)
    if (lower(rtpMaps_.at(pt).format) == want) return pt;
  return -1;
}

void Description::Media::addVideoCodec(int pt, std::string codec, std::optional<std::string> profile) {
  RtpMap map;
  map.payloadType = pt;
  map.format = std::move(codec);
  // RTP video formats use a 90 kHz clock. The feedback list below is attached to each codec added
  // through here, H264 included.
  map.clockRate = 90000;
  map.rtcpFbs = {"nack", "nack pli", "goog-remb", "transport-cc"};
  if (profile) map.fmtps.push_back(*profile);
  addRtpMap(std::move(map));
}

void Description::Media::addAudioCodec(int pt, std::string codec, std::optional<std::string> profile) {
  RtpMap map;
  map.payloadType = pt;
  map.format = std::move(codec);
  map.clockRate = 48000;
  // Written after the rate as the channel count, giving "opus/48000/2" for Opus.
  map.encParams = "2";
  if (profile) map.fmtps.push_back(*profile);
  addRtpMap(std::move(map));
}

void Description::Media::addH264Codec(int pt, std::optional<std::string> profile) {
  // A profile from the caller replaces the default parameters as a whole; the two are not merged.
  addVideoCodec(pt, "H264",
                profile ? profile : std::optional<std::string>("level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f"));
}

void Description::Media::addOpusCodec(int pt, std::optional<std::string> profile) {
  addAudioCodec(pt, "opus", profile ? profile : std::optional<std::string>("minptime=10;useinbandfec=1"));
}

void Description::Media::addRtxCodec(int pt, int apt, int clockRate) {
  RtpMap map;
  map.payloadType = pt;
  map.format = "rtx";
  map.clockRate = clockRate;
  // The apt parameter ties the retransmission stream to its codec: addRtxCodec(97, 96, 90000) is
  // written as "a=rtpmap:97 rtx/90000" and "a=fmtp:97 apt=96". Whether apt is present in the
  // section is not checked.
  map.fmtps.push_back("apt=" + std::to_string(apt));
  addRtpMap(std::move(map));
}

void Description::Media::addSSRC(uint32_t ssrc, std::optional<std::string> cname, std::optional<std::string> msid,
                                 std::optional<std::string> trackId) {
  SsrcInfo info{ssrc, cname.value_or(""), msid.value_or(""), trackId.value_or(""), {}};
  for (auto& s : ssrcs_)
    if (s.ssrc == ssrc) {
      // Replaces the whole entry: values not passed become empty, and further attributes parsed
      // for this SSRC are lost.
      s = info;
      return;
    }
  ssrcs_.push_back(std::move(info));
}

std::vector<uint32_t> Description::Media::getSSRCs() const {
  std::vector<uint32_t> out;
  for (const auto& s : ssrcs_) out.push_back(s.ssrc);
  return out;
}

bool Description::Media::hasSSRC(uint32_t ssrc) const {
  return std::any_of(ssrcs_.begin(), ssrcs_.end(), [&](const SsrcInfo& s) { return s.ssrc == ssrc; });
}

// An SSRC that is known but has no cname gives the same empty result as an unknown one.
std::optional<std::string> Description::Media::getCNameForSsrc(uint32_t ssrc) const {
  for (const auto& s : ssrcs_)
    if (s.ssrc == ssrc && !s.cname.empty()) return s.cname;
  return std::nullopt;
}

void Description::Media::addExtMap(ExtMap map) {
  // Ids stay unique among the entries added here: a second map with the same id takes over the
  // slot of the first.
  for (auto& e : extMaps_)
    if (e.id == map.id) {
      e = std::move(map);
      return;
    }
  extMaps_.push_back(std::move(map));
}

int Description::Media::extMapId(std::string_view uri) const {
  for (const auto& e : extMaps_)
    if (e.uri == uri) return e.id;
  return 0;
}

void Description::Media::removeAttribute(std::string_view prefix) {
  // The prefix is compared with the text after "a=", and all matching attributes go, so "rid:"
  // removes each rid line at once.
  attributes_.erase(std::remove_if(attributes_.begin(), attributes_.end(),
                                   [&](const std::string& a) { return startsWith(a, prefix); }),
                    attributes_.end());
}

Description::Media Description::Media::reciprocate() const {
  Media r = *this;
  // SSRCs and their groups name the streams of the side that wrote the section, so the answering
  // side has to add its own.
  r.ssrcs_.clear();
  r.ssrcGroups_.clear();
  switch (direction_) {
    case Direction::SendOnly: r.direction_ = Direction::RecvOnly; break;
    case Direction::RecvOnly: r.direction_ = Direction::SendOnly; break;
    // SendRecv, Inactive and Unknown read the same from both ends and stay as copied.
    default: break;
  }
  // Attributes that describe the far end's sending only.
  r.removeAttribute("msid:");
  r.removeAttribute("rid:");
  r.removeAttribute("simulcast:");
  return r;
}

std::string Description::Media::generateSdp(std::string_view eol) const {
  std::ostringstream o;
  o << "m=" << kind_ << ' ' << (removed_ ? 0 : 9) << ' ' << protocol_;
  for (int pt : order_) o << ' ' << pt;
  for (const auto& f : formats_) o << ' ' << f;
  // The "m=" line needs at least one format, so an empty section gets a filler 0.
  if (order_.empty() && formats_.empty()) o << " 0";
  o << eol << "c=IN IP4 0.0.0.0" << eol;
  if (bitrate_ >= 0) o << "b=AS:" << bitrate_ << eol;
  o << "a=mid:" << mid_ << eol;
  if (!isApplication() && direction_ != Direction::Unknown) o << 'a' << '=' << directionToString(direction_) << eol;
  return o.str();
}

// ---- Description ----------------------------------------------------------

Description::Description(const std::string& sdp, Type type, Role role) : type_(type), role_(role) {
  // Checked before splitting, so an oversized text costs no further work.
  if (sdp.size() > kMaxSdpBytes) throw std::invalid_argument("SDP is too large");
  const auto lines = splitLines(sdp);
  if (lines.empty() || !startsWith(lines[0], "v=")) throw std::invalid_argument("not an SDP description");

  // Stays empty when no setup line is found, in which case the role passed by the caller stands.
  std::optional<Role> setup;
  // Returns whether the key was a transport attribute. The session loop keeps the others in
  // attributes_; the section loop ignores the result, as Media::parse has already dealt with them.
  // For credentials, fingerprint and setup the first value wins, so the session level takes
  // precedence over the sections, while valid candidates are all collected.
  auto transportAttribute = [&](const std::string& a, const std::string& mid) {
    const size_t colon = a.find(':');
    const std::string key = a.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : a.substr(colon + 1);
    if (key == "ice-ufrag") {
      if (!ufrag_) ufrag_ = value;
    } else if (key == "ice-pwd") {
      if (!pwd_) pwd_ = value;
    } else if (key == "fingerprint") {
      const auto parts = words(value);
      if (!fingerprint_ && parts.size() >= 2) {
        // The algorithm is lowered and the hex digits are raised, so the peer's choice of case
        // does not matter when the values are compared as text. setFingerprint stores its
        // arguments unchanged.
        fingerprintAlgorithm_ = lower(parts[0]);
        fingerprint_ = parts[1];
        for (auto& c : *fingerprint_) c = char(std::toupper(static_cast<unsigned char>(c)));
      }
    } else if (key == "setup") {
      // Anything but "active" and "passive" counts as actpass.
      if (!setup) setup = value == "active" ? Role::Active : value == "passive" ? Role::Passive : Role::ActPass;
    } else if (key == "candidate") {
      Candidate c(a, mid);
      // A candidate that cannot be used is dropped without failing the whole description.
      if (c.valid()) candidates_.push_back(c);
    } else if (key == "end-of-candidates") {
      endOfCandidates_ = true;
    } else {
      return false;
    }
    return true;
  };

  size_t i = 1;
  for (; i < lines.size() && !startsWith(lines[i], "m="); ++i) {
    const std::string& line = lines[i];
    if (startsWith(line, "o=")) {
      const auto parts = words(std::string_view(line).substr(2));
      if (parts.size() > 1) sessionId_ = parts[1];
    } else if (startsWith(line, "a=")) {
      const std::string a = line.substr(2);
      if (startsWith(a, "group:BUNDLE")) {
        // Twelve is the length of "group:BUNDLE"; the words after it are the mids.
        bundle_ = words(std::string_view(a).substr(12));
      } else if (!transportAttribute(a, "")) {
        attributes_.push_back(a);
      }
    }
  }
  while (i < lines.size()) {
    std::vector<std::string> section{lines[i++]};
    for (; i < lines.size() && !startsWith(lines[i], "m="); ++i) section.push_back(lines[i]);
    if (media_.size() >= kMaxMediaSections) throw std::invalid_argument("SDP has too many media sections");
    Media m = Media::parse(section);
    // Without a mid the section gets its index, so the third one becomes "2". This must precede
    // the loop below, which hands the mid to the candidates.
    if (m.mid_.empty()) m.mid_ = std::to_string(media_.size());
    for (size_t k = 1; k < section.size(); ++k)
      if (startsWith(section[k], "a=")) transportAttribute(section[k].substr(2), m.mid_);
    media_.push_back(std::move(m));
  }
  if (setup) role_ = *setup;
}

Description::Description(const std::string& sdp, const std::string& typeString)
    : Description(sdp, stringToType(typeString)) {}

void Description::hintType(Type type) {
  // Fills in a missing type but never overrides one that is already set.
  if (type_ == Type::Unspec) type_ = type;
}

std::string Description::roleString() const {
  switch (role_) {
    case Role::Active: return "active";
    case Role::Passive: return "passive";
    default: return "actpass";
  }
}

void Description::setIceCredentials(std::string ufrag, std::string pwd) {
  ufrag_ = std::move(ufrag);
  pwd_ = std::move(pwd);
}

void Description::setFingerprint(std::string algorithm, std::string value) {
  fingerprintAlgorithm_ = std::move(algorithm);
  fingerprint_ = std::move(value);
}

void Description::addCandidate(Candidate candidate) { candidates_.push_back(std::move(candidate)); }

Description::Media* Description::mediaByMid(std::string_view mid) {
  // The returned pointer aims into media_, so appending a section with addMedia can invalidate it.
  for (auto& m : media_)
    if (m.mid_ == mid) return &m;
  return nullptr;
}

const Description::Media* Description::mediaByMid(std::string_view mid) const {
  for (const auto& m : media_)
    if (m.mid_ == mid) return &m;
  return nullptr;
}

void Description::addMedia(Media media) {
  // Replacing in place keeps the section's index, which matters because offer and answer match
  // their sections by position.
  if (auto* existing = mediaByMid(media.mid_)) {
    *existing = std::move(media);
    return;
  }
  media_.push_back(std::move(media));
}

bool Description::hasApplication() const {
  return std::any_of(media_.begin(), media_.end(), [](const Media& m) { return m.isApplication() && !m.removed_; });
}

std::string Description::generateSdp(std::string_view eol) const {
  std::ostringstream o;
  o << "v=0" << eol << "o=- " << sessionId_ << " 0 IN IP4 127.0.0.1" << eol << "s=-" << eol << "t=0 0" << eol;
  // The group is rebuilt from the sections still in use; the parsed list in bundle_ does not
  // affect the output.
  std::vector<std::string> bundle;
  for (const auto& m : media_)
    if (!m.removed_) bundle.push_back(m.mid_);
  if (!bundle.empty()) {
    o << "a=group:BUNDLE";
    for (const auto& mid : bundle) o << ' ' << mid;
    o << eol;
  }
  // A semantic line that was parsed or added is written with the other attributes below, so the
  // default must not be written beside it.
  bool hasSemantic = false;
  for (const auto& a : attributes_) hasSemantic |= startsWith(a, "msid-semantic");
  if (!hasSemantic) o << "a=msid-semantic:WMS *" << eol;
  for (const auto& a : attributes_) o << "a=" << a << eol;

  bool candidatesWritten = false;
  for (const auto& m : media_) {
    o << m.generateSdp(eol);
    // Transport attributes are repeated in each section although they are stored once. Parsing the
    // text again takes the first copy.
    if (ufrag_) o << "a=ice-ufrag:" << *ufrag_ << eol;
    if (pwd_) o << "a=ice-pwd:" << *pwd_ << eol;
    o << "a=ice-options:trickle" << eol;
    if (fingerprint_) o << "a=fingerprint:" << fingerprintAlgorithm_ << ' ' << *fingerprint_ << eol;
    o << "a=setup:" << roleString() << eol;
    if (!m.isApplication() && m.rtcpMux_) o << "a=rtcp-mux" << eol;
    for (const auto& e : m.extMaps_) {
      o << "a=extmap:" << e.id;
      if (e.direction != Direction::Unknown) o << '/' << directionToString(e.direction);
      o << ' ' << e.uri;
      if (!e.attributes.empty()) o << ' ' << e.attributes;
      o << eol;
    }
    for (int pt : m.order_) {
      const RtpMap& r = m.rtpMaps_.at(pt);
      // A payload type can be listed on the "m=" line without an rtpmap, as static types often
      // are. Its format is then empty, and an rtpmap line would have no codec name.
      if (!r.format.empty()) {
        o << "a=rtpmap:" << pt << ' ' << r.format << '/' << r.clockRate;
        if (!r.encParams.empty()) o << '/' << r.encParams;
        o << eol;
      }
      for (const auto& fb : r.rtcpFbs) o << "a=rtcp-fb:" << pt << ' ' << fb << eol;
      for (const auto& f : r.fmtps) o << "a=fmtp:" << pt << ' ' << f << eol;
    }
    for (const auto& g : m.ssrcGroups_) o << "a=ssrc-group:" << g << eol;
    for (const auto& s : m.ssrcs_) {
      if (!s.cname.empty()) o << "a=ssrc:" << s.ssrc << " cname:" << s.cname << eol;
      if (!s.msid.empty()) {
        o << "a=ssrc:" << s.ssrc << " msid:" << s.msid;
        if (!s.trackId.empty()) o << ' ' << s.trackId;
        o << eol;
      }
      for (const auto& x : s.other) o << "a=ssrc:" << s.ssrc << ' ' << x << eol;
      // An SSRC without any details still gets a bare line, so its number survives being written
      // and parsed again.
      if (s.cname.empty() && s.msid.empty() && s.other.empty()) o << "a=ssrc:" << s.ssrc << eol;
    }
    if (m.sctpPort_) o << "a=sctp-port:" << *m.sctpPort_ << eol;
    if (m.maxMessageSize_) o << "a=max-message-size:" << *m.maxMessageSize_ << eol;
    for (const auto& a : m.attributes_) o << "a=" << a << eol;
    // Removed sections are passed over in the search for the first usable one. If all are removed,
    // no candidates are written.
    if (!candidatesWritten && !m.removed_) {
      // One transport for the whole bundle: its candidates go in the first section.
      for (const auto& c : candidates_) o << c.attributeLine() << eol;
      if (endOfCandidates_) o << "a=end-of-candidates" << eol;
      candidatesWritten = true;
    }
  }
  return o.str();
}

std::string Description::typeToString(Type type) {
  switch (type) {
    case Type::Offer: return "offer";
    case Type::Answer: return "answer";
    case Type::Pranswer: return "pranswer";
    case Type::Rollback: return "rollback";
    default: return "unspec";
  }
}

Description::Type Description::stringToType(const std::string& text) {
  const std::string t = lower(text);
  if (t == "offer") return Type::Offer;
  if (t == "answer") return Type::Answer;
  if (t == "pranswer") return Type::Pranswer;
  if (t == "rollback") return Type::Rollback;
  // Unknown words do not throw; they give Unspec, which hintType can still replace later.
  return Type::Unspec;
}

std::string Description::directionToString(Direction direction) {
  switch (direction) {
    case Direction::SendOnly: return "sendonly";
    case Direction::RecvOnly: return "recvonly";
    case Direction::SendRecv: return "sendrecv";
    case Direction::Inactive: return "inactive";
    // Unknown has no SDP word, so the writers above test for it before they print a direction.
    default: return "";
  }
}

}  // namespace brv::rtc
