#pragma once
// A session description (SDP, RFC 8866) as WebRTC peers exchange it: the
// session's ICE credentials, DTLS fingerprint and role, and its media
// sections with their codecs, SSRCs and header extensions. Attributes this
// class does not model are kept as they stand, so a description survives a
// parse and write round trip.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "candidate.h"

namespace brv::rtc {

class Description {
 public:
  enum class Type { Unspec, Offer, Answer, Pranswer, Rollback };
  enum class Role { ActPass, Passive, Active };
  enum class Direction { Unknown, SendOnly, RecvOnly, SendRecv, Inactive };

  // Peers are not trusted: longer texts are refused.
  static constexpr size_t kMaxSdpBytes = 256 * 1024;
  static constexpr size_t kMaxMediaSections = 256;

  struct RtpMap {
    int payloadType = 0;
    std::string format;  // "VP8", "H264", "opus", "rtx"
    int clockRate = 90000;
    std::string encParams;  // channel count of audio
    std::vector<std::string> fmtps;
    std::vector<std::string> rtcpFbs;
  };

  struct ExtMap {
    int id = 0;
    std::string uri;
    Direction direction = Direction::Unknown;
    std::string attributes;
  };

  struct SsrcInfo {
    uint32_t ssrc = 0;
    std::string cname, msid, trackId;
    std::vector<std::string> other;  // further "a=ssrc:<n> key:value" entries
  };

  class Media {
   public:
    explicit Media(std::string kind = "video", std::string mid = "0",
                   Direction direction = Direction::SendRecv);
    // Parses one section starting at its "m=" line.
    static Media parse(const std::vector<std::string>& lines);

    std::string type() const { return kind_; }
    bool isApplication() const { return kind_ == "application"; }
    std::string mid() const { return mid_; }
    void setMid(std::string mid) { mid_ = std::move(mid); }
    Direction direction() const { return direction_; }
    void setDirection(Direction d) { direction_ = d; }
    std::string protocol() const { return protocol_; }
    bool isRemoved() const { return removed_; }
    void markRemoved() { removed_ = true; }

    // Codecs in the order of the "m=" line.
    std::vector<int> payloadTypes() const;
    bool hasPayloadType(int pt) const;
    const RtpMap* rtpMap(int pt) const;
    RtpMap* rtpMap(int pt);
    void addRtpMap(RtpMap map);
    void removeRtpMap(int pt);
    // The payload type of a codec by name (case-insensitive), -1 when none.
    int payloadTypeOf(std::string_view format) const;
    void addVideoCodec(int pt, std::string codec, std::optional<std::string> profile = std::nullopt);
    void addAudioCodec(int pt, std::string codec, std::optional<std::string> profile = std::nullopt);
    void addVP8Codec(int pt) { addVideoCodec(pt, "VP8"); }
    void addH264Codec(int pt, std::optional<std::string> profile = std::nullopt);
    void addOpusCodec(int pt, std::optional<std::string> profile = std::nullopt);
    // A retransmission codec repairing `apt`.
    void addRtxCodec(int pt, int apt, int clockRate);

    void addSSRC(uint32_t ssrc, std::optional<std::string> cname = std::nullopt,
                 std::optional<std::string> msid = std::nullopt,
                 std::optional<std::string> trackId = std::nullopt);
    std::vector<uint32_t> getSSRCs() const;
    bool hasSSRC(uint32_t ssrc) const;
    std::optional<std::string> getCNameForSsrc(uint32_t ssrc) const;
    const std::vector<SsrcInfo>& ssrcs() const { return ssrcs_; }
    void clearSSRCs() { ssrcs_.clear(); ssrcGroups_.clear(); }
    const std::vector<std::string>& ssrcGroups() const { return ssrcGroups_; }
    void addSsrcGroup(std::string group) { ssrcGroups_.push_back(std::move(group)); }

    const std::vector<ExtMap>& extMaps() const { return extMaps_; }
    void addExtMap(ExtMap map);
    // The id of a header extension by URI, 0 when not negotiated.
    int extMapId(std::string_view uri) const;

    std::optional<int> sctpPort() const { return sctpPort_; }
    void setSctpPort(int port) { sctpPort_ = port; }
    std::optional<size_t> maxMessageSize() const { return maxMessageSize_; }
    void setMaxMessageSize(size_t size) { maxMessageSize_ = size; }

    // "b=AS:" in kbit/s, -1 when absent.
    int bitrate() const { return bitrate_; }
    void setBitrate(int kbps) { bitrate_ = kbps; }

    // Attributes kept verbatim (without "a="), in their order.
    const std::vector<std::string>& attributes() const { return attributes_; }
    void addAttribute(std::string attribute) { attributes_.push_back(std::move(attribute)); }
    void removeAttribute(std::string_view prefix);

    // The reply to this section in an answer: same kind, codecs, extensions
    // and mid, the direction mirrored, no SSRCs.
    Media reciprocate() const;

    // The section's lines, transport attributes (ICE, DTLS) excepted.
    std::string generateSdp(std::string_view eol = "\r\n") const;

   private:
    friend class Description;
    std::string kind_, mid_, protocol_;
    Direction direction_ = Direction::SendRecv;
    bool removed_ = false;
    std::vector<int> order_;
    std::map<int, RtpMap> rtpMaps_;
    std::vector<std::string> formats_;  // non-numeric formats ("webrtc-datachannel")
    std::vector<SsrcInfo> ssrcs_;
    std::vector<std::string> ssrcGroups_;
    std::vector<ExtMap> extMaps_;
    std::optional<int> sctpPort_;
    std::optional<size_t> maxMessageSize_;
    int bitrate_ = -1;
    bool rtcpMux_ = true;
    std::vector<std::string> attributes_;
  };

  Description() = default;
  // Throws std::invalid_argument for text that is no SDP or is too long.
  explicit Description(const std::string& sdp, Type type = Type::Unspec, Role role = Role::ActPass);
  Description(const std::string& sdp, const std::string& typeString);

  Type type() const { return type_; }
  std::string typeString() const { return typeToString(type_); }
  void hintType(Type type);
  Role role() const { return role_; }
  void setRole(Role role) { role_ = role; }
  std::string roleString() const;

  std::optional<std::string> iceUfrag() const { return ufrag_; }
  std::optional<std::string> icePwd() const { return pwd_; }
  void setIceCredentials(std::string ufrag, std::string pwd);
  // The fingerprint's value ("AB:CD:...") and its hash function ("sha-256").
  std::optional<std::string> fingerprint() const { return fingerprint_; }
  std::string fingerprintAlgorithm() const { return fingerprintAlgorithm_; }
  void setFingerprint(std::string algorithm, std::string value);

  std::vector<Candidate> candidates() const { return candidates_; }
  void addCandidate(Candidate candidate);
  bool endOfCandidates() const { return endOfCandidates_; }
  void setEndOfCandidates() { endOfCandidates_ = true; }

  // The mids of the BUNDLE group (empty when there is none).
  std::vector<std::string> bundleMids() const { return bundle_; }

  int mediaCount() const { return int(media_.size()); }
  Media& media(int index) { return media_.at(size_t(index)); }
  const Media& media(int index) const { return media_.at(size_t(index)); }
  Media* mediaByMid(std::string_view mid);
  const Media* mediaByMid(std::string_view mid) const;
  // Adds a section, or replaces the one with the same mid.
  void addMedia(Media media);
  bool hasApplication() const;

  const std::vector<std::string>& attributes() const { return attributes_; }
  void addAttribute(std::string attribute) { attributes_.push_back(std::move(attribute)); }

  std::string generateSdp(std::string_view eol = "\r\n") const;
  operator std::string() const { return generateSdp(); }

  static std::string typeToString(Type type);
  static Type stringToType(const std::string& text);
  static std::string directionToString(Direction direction);

 private:
  Type type_ = Type::Unspec;
  Role role_ = Role::ActPass;
  std::string sessionId_ = "1";
  std::optional<std::string> ufrag_, pwd_, fingerprint_;
  std::string fingerprintAlgorithm_ = "sha-256";
  std::vector<Candidate> candidates_;
  bool endOfCandidates_ = false;
  std::vector<std::string> bundle_;
  std::vector<Media> media_;
  std::vector<std::string> attributes_;
};

}  // namespace brv::rtc
