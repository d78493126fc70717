#include <QUuid>

#include "meetings/media/clock.h"
#include "meetings/teams/ngc.h"
#include "meetings/teams/sdp.h"

namespace brv::teams {
namespace {

constexpr const char* kH264Fmtp =
    "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=64001f;max-fs=8160;"
    "max-mbps=244800;max-fps=3000";
constexpr const char* kOpusFmtp = "minptime=10;useinbandfec=1";

// Extension URIs of the web scheme travel with backslashes for slashes.
std::string extensionText(std::string text) {
  if (text.find("http:") != std::string::npos)
    for (char& c : text)
      if (c == '/') c = '\\';
  return text;
}

}  // namespace

const std::string& ngcCname() {
  static const std::string cname =
      QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
  return cname;
}

std::string toNgc(const std::string& sdp, const std::map<std::string, std::string>& labels,
                  const std::set<std::string>& receiveMids,
                  const std::map<std::string, std::uint32_t>& ssrcs) {
  std::vector<std::string> session;
  const std::vector<SdpMedia> sections = parseSdpMedia(sdp, &session);
  const std::string& cname = ngcCname();
  std::string out;
  const auto line = [&out](const std::string& text) { out += text + "\r\n"; };
  const std::uint32_t first = media::random32();
  const std::uint32_t second = media::random32() % 100000;
  line("v=0");
  line("o=- " + std::to_string(first) + std::to_string(second) + " 2 IN IP4 127.0.0.1");
  line("s=-");
  line("b=CT:4000");
  line("t=0 0");
  line("a=extmap-allow-mixed");
  line("a=msid-semantic: WMS *");
  std::string bundle = "a=group:BUNDLE";
  for (const SdpMedia& m : sections) bundle += ' ' + m.mid;
  line(bundle);

  std::string ufrag, pwd, fingerprint;
  for (const SdpMedia& m : sections)
    if (!m.iceUfrag.empty()) {
      ufrag = m.iceUfrag;
      pwd = m.icePwd;
      fingerprint = m.fingerprint;
      break;
    }
  if (fingerprint.empty())
    for (const std::string& s : session)
      if (s.rfind("a=fingerprint:", 0) == 0) fingerprint = s.substr(14);
  const auto iceLines = [&] {
    line("a=ice-ufrag:" + ufrag);
    line("a=ice-pwd:" + pwd);
    line("a=fingerprint:" + fingerprint);
  };

  for (size_t index = 0; index < sections.size(); ++index) {
    const SdpMedia& m = sections[index];
    std::string label;
    if (const auto it = labels.find(m.mid); it != labels.end())
      label = it->second;
    else
      label = m.kind == "audio" ? "main-audio" : m.kind == "video" ? "main-video" : "data";
    const std::uint32_t fresh = media::random32() | 0x10000u;
    const std::string setup = m.setup.empty() ? "actpass" : m.setup;
    if (m.kind == "application") {
      line("m=x-data 1234 RTP/SAVP 127 126");
      line("c=IN IP4 10.10.10.10");
      line("a=x-data-protocol:sctp");
      line("a=x-ssrc-range:" + std::to_string(fresh) + "-" + std::to_string(fresh));
      line("a=rtpmap:127 x-data/90000");
      line("a=rtpmap:126 rtx/90000");
      line("a=fmtp:126 apt=127");
      line("a=setup:" + setup);
      line("a=mid:" + m.mid);
      line("a=sendrecv");
      iceLines();
      line("a=ice-options:trickle");
      line("a=rtcp-mux");
      line("a=label:data");
      line("a=sctp-port:5000");
      line("a=max-message-size:262144");
      continue;
    }
    const bool video = m.kind == "video";
    const bool inSet = receiveMids.count(m.mid) > 0;
    const auto fixed = ssrcs.find(m.mid);
    const std::uint32_t base = fixed != ssrcs.end() ? fixed->second : video && !inSet ? 1u : fresh;
    const std::uint32_t last = label == "main-video" && inSet ? base + 99 : base;
    const bool sending = fixed != ssrcs.end() || inSet;
    std::string mline = "m=" + m.kind + " 1234 RTP/SAVP";
    for (std::int32_t pt : m.payloadTypes) mline += ' ' + std::to_string(pt);
    line(mline);
    line("c=IN IP4 10.10.10.10");
    line(m.kind == "audio" ? "a=x-signaling-fb:* x-message app recv:dsh"
                           : "a=x-signaling-fb:* x-message app send:src recv:src,vc");
    line("a=x-ssrc-range:" + std::to_string(base) + "-" + std::to_string(last));
    for (std::int32_t pt : m.payloadTypes) {
      const auto map = m.rtpmap.find(pt);
      line("a=rtpmap:" + std::to_string(pt) + " " + (map != m.rtpmap.end() ? map->second : ""));
      const auto f = m.fmtp.find(pt);
      std::string fmtp = f != m.fmtp.end() ? f->second : std::string();
      const std::string name = codecName(m, pt);
      if (name == "h264")
        fmtp = kH264Fmtp;
      else if (name == "opus")
        fmtp = kOpusFmtp;
      if (!fmtp.empty()) line("a=fmtp:" + std::to_string(pt) + " " + fmtp);
    }
    if (video) {
      line("a=rtcp-fb:* goog-remb");
      line("a=rtcp-fb:* transport-cc");
      line("a=rtcp-fb:* ccm fir");
      line("a=rtcp-fb:* nack");
      line("a=rtcp-fb:* nack pli");
    } else {
      for (std::int32_t pt : m.payloadTypes)
        if (codecName(m, pt) == "opus") line("a=rtcp-fb:" + std::to_string(pt) + " transport-cc");
    }
    for (const std::string& ext : m.extmap) line("a=extmap:" + extensionText(ext));
    line("a=setup:" + setup);
    line("a=mid:" + m.mid);
    if (sending) {
      line("a=msid:- " + m.mid);
      line("a=sendrecv");
    } else {
      line("a=recvonly");
    }
    iceLines();
    if (index == 0) line("a=candidate:1755259772 1 UDP 2122197247 10.10.10.10 1234 typ host");
    line("a=ice-options:trickle");
    line("a=ssrc:" + std::to_string(base) + " cname:" + cname);
    line("a=rtcp-mux");
    if (video) line("a=rtcp-rsize");
    line("a=label:" + label);
  }
  return out;
}

}  // namespace brv::teams
