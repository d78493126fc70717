/*
 * Maps incoming RTP packets to media sections through tables rebuilt or extended by each remote
 * description. SSRC entries, announced or learned, stay across descriptions, while the payload
 * types and MID extension id are replaced.
 */
#include "rtp_demux.h"

#include <set>

#include "rtp.h"

namespace brv::rtc {

void RtpDemux::setRemote(const Description& remote) {
  std::lock_guard lock(mutex_);
  std::map<int, std::string> pts;
  std::set<int> shared;
  midExtension_ = 0;
  for (int i = 0; i < remote.mediaCount(); ++i) {
    const auto& m = remote.media(i);
    if (m.isApplication() || m.isRemoved()) continue;
    for (uint32_t ssrc : m.getSSRCs()) bySsrc_[ssrc] = m.mid();
    for (int pt : m.payloadTypes()) {
      auto [it, fresh] = pts.emplace(pt, m.mid());
      if (!fresh && it->second != m.mid()) shared.insert(pt);
    }
    if (!midExtension_) midExtension_ = m.extMapId(kMidUri);
  }
  // Erased only after all sections are seen. Erasing inside the loop would let a third section
  // using the same payload type claim it as its own.
  for (int pt : shared) pts.erase(pt);
  byPayloadType_ = std::move(pts);
}

std::string RtpDemux::route(const uint8_t* data, size_t size) {
  const auto h = rtp::parse(data, size);
  if (!h) {
    ++tooShort;
    return {};
  }
  std::lock_guard lock(mutex_);
  if (auto it = bySsrc_.find(h->ssrc); it != bySsrc_.end()) return it->second;
  std::string mid;
  if (midExtension_)
    if (auto v = rtp::extension(data, size, *h, midExtension_)) mid = std::string(*v);
  if (mid.empty())
    if (auto it = byPayloadType_.find(h->payloadType); it != byPayloadType_.end()) mid = it->second;
  if (mid.empty()) {
    ++unrouted;
    return {};
  }
  bySsrc_[h->ssrc] = mid;
  return mid;
}

}  // namespace brv::rtc
