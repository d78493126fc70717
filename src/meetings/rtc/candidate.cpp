#include "candidate.h"

#include <sstream>
#include <vector>

namespace brv::rtc {

Candidate::Candidate(std::string candidate, std::string mid) : mid_(std::move(mid)) {
  auto strip = [&](const char* prefix) {
    const std::string p(prefix);
    if (candidate.compare(0, p.size(), p) == 0) candidate.erase(0, p.size());
  };
  strip("a=");
  strip("candidate:");
  while (!candidate.empty() && (candidate.back() == '\r' || candidate.back() == '\n')) candidate.pop_back();
  body_ = candidate;

  std::istringstream in(body_);
  std::vector<std::string> f;
  for (std::string w; in >> w;) f.push_back(w);
  // foundation component transport priority address port "typ" type ...
  if (f.size() < 8 || f[6] != "typ") return;
  transport_ = f[2];
  for (auto& c : transport_) c = char(std::toupper(static_cast<unsigned char>(c)));
  try {
    priority_ = uint32_t(std::stoul(f[3]));
    const unsigned long port = std::stoul(f[5]);
    if (port > 65535) return;
    port_ = uint16_t(port);
  } catch (...) {
    return;
  }
  address_ = f[4];
  const std::string& t = f[7];
  type_ = t == "host"    ? Type::Host
          : t == "srflx" ? Type::ServerReflexive
          : t == "prflx" ? Type::PeerReflexive
          : t == "relay" ? Type::Relayed
                         : Type::Unknown;
  valid_ = true;
}

std::string Candidate::typeString() const {
  switch (type_) {
    case Type::Host: return "host";
    case Type::ServerReflexive: return "srflx";
    case Type::PeerReflexive: return "prflx";
    case Type::Relayed: return "relay";
    default: return "unknown";
  }
}

}  // namespace brv::rtc
