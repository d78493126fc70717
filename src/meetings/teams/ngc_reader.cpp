#include <QByteArray>
#include <QFile>
#include <QtGlobal>
#include <atomic>
#include <cstdlib>

#include "meetings/teams/hosts.h"
#include "meetings/teams/ngc.h"
#include "meetings/teams/sdp.h"

namespace brv::teams {
namespace {

// -1 until the switch is first read; then the port, or 0 when off.
std::atomic<int>& cachedProxyPort() {
  static std::atomic<int> port{-1};
  return port;
}

int readProxyPort() {
  const QByteArray value = qgetenv("BRV_TEAMS_PROXY");
  if (value.isEmpty()) return 0;
  char* end = nullptr;
  const long v = std::strtol(value.constData(), &end, 0);
  return end && *end == '\0' && v >= 1 && v <= 65535 ? static_cast<int>(v) : 0;
}

int proxyPort() {
  int port = cachedProxyPort().load(std::memory_order_relaxed);
  if (port < 0) {
    port = readProxyPort();
    cachedProxyPort().store(port, std::memory_order_relaxed);
  }
  return port;
}

std::vector<std::string> fields(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t space = s.find(' ', start);
    out.push_back(s.substr(start, space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return out;
}

// The one loopback candidate of the proxy mode; the real address goes to
// the dump folder's "target" file for the relay.
std::string proxied(const std::string& candidate, int port) {
  std::vector<std::string> f = fields(candidate);
  if (f.size() < 8) return candidate;
  const QByteArray dump = qgetenv("BRV_TEAMS_DUMP");
  if (!dump.isEmpty()) {
    QFile target(QString::fromLocal8Bit(dump) + QStringLiteral("/target"));
    if (target.open(QIODevice::WriteOnly | QIODevice::Truncate))
      target.write(QByteArray::fromStdString(f[4] + " " + f[5]));
  }
  f[4] = "127.0.0.1";
  f[5] = std::to_string(port);
  f[7] = "host";
  std::string out = f[0];
  for (size_t i = 1; i < 8; ++i) out += ' ' + f[i];
  return out;
}

}  // namespace

void resetProxyPortForTests() { cachedProxyPort().store(-1, std::memory_order_relaxed); }

std::string fromNgc(const std::string& blob) {
  const std::vector<SdpMedia> sections = parseSdpMedia(blob, nullptr);
  const std::string domain = hostPart(hosts().serviceDomain).toStdString();
  std::string ufrag, pwd, fingerprint;
  bool haveUfrag = false, haveFingerprint = false;
  for (const SdpMedia& m : sections) {
    if (!haveUfrag && !m.iceUfrag.empty()) {
      ufrag = m.iceUfrag;
      pwd = m.icePwd;
      haveUfrag = true;
    }
    if (!haveFingerprint && !m.fingerprint.empty()) {
      fingerprint = m.fingerprint;
      haveFingerprint = true;
    }
  }
  std::string out;
  const auto line = [&out](const std::string& text) { out += text + "\r\n"; };
  line("v=0");
  line("o=- 1 2 IN IP4 127.0.0.1");
  line("s=-");
  line("t=0 0");
  line("a=msid-semantic: WMS *");
  std::string bundle = "a=group:BUNDLE";
  for (const SdpMedia& m : sections) bundle += ' ' + m.mid;
  line(bundle);

  for (const SdpMedia& m : sections) {
    std::vector<std::string> candidates;
    for (const std::string& c : m.candidates)
      if (std::string kept = cleanCandidate(c); !kept.empty()) candidates.push_back(kept);
    if (!candidates.empty())
      if (const int port = proxyPort(); port > 0) candidates = {proxied(candidates.front(), port)};
    const std::string setup = m.setup.empty() ? "actpass" : m.setup;
    const auto transport = [&] {
      line("a=ice-ufrag:" + ufrag);
      line("a=ice-pwd:" + pwd);
      line("a=fingerprint:" + fingerprint);
      line("a=setup:" + setup);
      for (const std::string& c : candidates) line("a=" + c);
    };
    if (m.kind == "x-data" || m.kind == "application") {
      line("m=application 9 UDP/DTLS/SCTP webrtc-datachannel");
      line("c=IN IP4 0.0.0.0");
      line("a=mid:" + m.mid);
      transport();
      line("a=sctp-port:5000");
      line("a=max-message-size:262144");
      continue;
    }
    const std::vector<std::int32_t> chosen = selectPayloadTypes(m);
    std::string mline = "m=" + m.kind + " 9 UDP/TLS/RTP/SAVPF";
    for (std::int32_t pt : chosen) mline += ' ' + std::to_string(pt);
    line(mline);
    line("c=IN IP4 0.0.0.0");
    if (!m.bandwidth.empty()) line(m.bandwidth);
    line("a=mid:" + m.mid);
    line("a=" + (m.direction.empty() ? std::string("sendrecv") : m.direction));
    transport();
    line("a=rtcp-mux");
    if (m.kind == "video") line("a=rtcp-rsize");
    for (std::string ext : m.extmap) {
      for (char& c : ext)
        if (c == '\\') c = '/';
      if (ext.find("non-advertised") != std::string::npos ||
          (!domain.empty() && ext.find(domain) != std::string::npos))
        continue;
      line("a=extmap:" + ext);
    }
    for (std::int32_t pt : chosen) {
      const std::string number = std::to_string(pt);
      const auto map = m.rtpmap.find(pt);
      line("a=rtpmap:" + number + " " + (map != m.rtpmap.end() ? map->second : ""));
      if (const auto f = m.fmtp.find(pt); f != m.fmtp.end())
        line("a=fmtp:" + number + " " + f->second);
      if (codecName(m, pt) == "rtx") continue;
      for (const std::string& fb : m.rtcpFb) {
        const size_t space = fb.find(' ');
        if (fb.find("x-message") != std::string::npos || space == std::string::npos) continue;
        const std::string target = fb.substr(0, space);
        if (target == "*" || target == number)
          line("a=rtcp-fb:" + number + " " + fb.substr(space + 1));
      }
    }
    if (m.ssrc != 0) {
      if (m.rtxSsrc != 0) {
        line("a=ssrc-group:FID " + std::to_string(m.ssrc) + " " + std::to_string(m.rtxSsrc));
        line("a=ssrc:" + std::to_string(m.ssrc) + " cname:teams");
        line("a=ssrc:" + std::to_string(m.rtxSsrc) + " cname:teams");
      } else {
        line("a=ssrc:" + std::to_string(m.ssrc) + " cname:teams");
      }
    }
  }
  return out;
}

}  // namespace brv::teams
