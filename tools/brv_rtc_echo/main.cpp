// brv-rtc-echo: a peer that answers one offer and echoes its media.
//
// Reads one JSON line {"sdp": "<offer>"} on standard input, writes one
// JSON line {"sdp": "<answer>"} (candidates included) on standard output,
// then sends every received RTP packet back on its track under an SSRC of
// its own (passing picture-loss indications on to the sender) and answers
// every data-channel message with "echo: " and the message. Ends when
// standard input closes; a last JSON line gives its counters.
//
// Usage: brv-rtc-echo [--bind ADDRESS]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/rtcp_handlers.h"
#include "meetings/rtc/rtp.h"

using namespace brv::rtc;

namespace {

constexpr uint32_t kEchoSsrcBase = 0x0EC40000;

// Sends each received RTP packet back with the echo SSRC; a PLI from the
// far end for the echo becomes a PLI to its own sender.
class Echo final : public MediaHandler {
 public:
  Echo(uint32_t ssrc, std::set<int> mediaTypes) : ssrc_(ssrc), mediaTypes_(std::move(mediaTypes)) {}
  void incoming(message_vector& messages, const message_callback& send) override {
    for (auto& m : messages) {
      if (!m) continue;
      auto* d = reinterpret_cast<uint8_t*>(m->data());
      if (m->type == Message::Control) {
        // Walk the compound packet for picture-loss indications or FIRs.
        for (size_t off = 0; off + 12 <= m->size();) {
          const uint8_t* p = d + off;
          const size_t len = 4 * (size_t(rtp::be16(p + 2)) + 1);
          if (off + len > m->size()) break;
          const int fmt = p[0] & 0x1F;
          if (p[1] == 206 && (fmt == 1 || fmt == 4) && senderSsrc_) {
            send(make_message(buildPli(ssrc_, senderSsrc_), Message::Control));
            ++plis;
          }
          off += len;
        }
        continue;
      }
      // Only the media stream itself (RED and FEC included): retransmissions
      // and padding probes have sequence numbers of their own.
      if (m->size() < rtp::kHeaderBytes || !mediaTypes_.count(d[1] & 0x7F)) continue;
      senderSsrc_ = rtp::be32(d + 8);
      auto copy = make_message(m->data(), m->size());
      rtp::put32(reinterpret_cast<uint8_t*>(copy->data()) + 8, ssrc_);
      send(copy);
      ++echoed;
    }
    messages.clear();
  }
  std::atomic<uint64_t> echoed{0}, plis{0};

 private:
  uint32_t ssrc_;
  std::set<int> mediaTypes_;
  std::atomic<uint32_t> senderSsrc_{0};
};

}  // namespace

int main(int argc, char** argv) {
  static constexpr const char* kUsage =
      "usage: brv-rtc-echo [--bind ADDRESS]   (one JSON line {\"sdp\": \"<offer>\"} on standard "
      "input)\n";
  Configuration config;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "--bind" || i + 1 == argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    config.bindAddress = argv[++i];
  }

  std::string line;
  if (!std::getline(std::cin, line)) {
    std::fprintf(stderr, "brv-rtc-echo: no offer on standard input\n%s", kUsage);
    return 2;
  }
  std::string offer;
  try {
    offer = nlohmann::json::parse(line).at("sdp").get<std::string>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brv-rtc-echo: bad offer line: %s\n", e.what());
    return 2;
  }

  PeerConnection pc(config);
  std::mutex mutex;
  std::vector<std::shared_ptr<Track>> tracks;
  std::vector<std::shared_ptr<Echo>> echoes;
  std::vector<std::shared_ptr<DataChannel>> channels;
  std::atomic<uint64_t> texts{0};
  pc.onStateChange([](PeerConnection::State s) { std::fprintf(stderr, "brv-rtc-echo: %s\n", toString(s).c_str()); });
  pc.onTrack([&](std::shared_ptr<Track> track) {
    std::lock_guard lock(mutex);
    auto media = track->description();
    const uint32_t ssrc = kEchoSsrcBase + uint32_t(tracks.size());
    media.addSSRC(ssrc, "brivane", "echo", "echo-" + media.mid());
    track->setDescription(media);
    std::set<int> mediaTypes;
    for (int pt : media.payloadTypes()) {
      std::string f = media.rtpMap(pt)->format;
      for (auto& ch : f) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      if (f != "rtx") mediaTypes.insert(pt);
    }
    std::string list;
    for (int pt : mediaTypes) list += " " + std::to_string(pt);
    std::fprintf(stderr, "brv-rtc-echo: track %s echoes payload types%s\n", media.mid().c_str(), list.c_str());
    auto echo = std::make_shared<Echo>(ssrc, std::move(mediaTypes));
    track->setMediaHandler(echo);
    tracks.push_back(track);
    echoes.push_back(echo);
  });
  pc.onDataChannel([&](std::shared_ptr<DataChannel> channel) {
    std::weak_ptr<DataChannel> weak = channel;
    channel->onMessage([weak, &texts](message_variant m) {
      auto c = weak.lock();
      if (!c) return;
      if (auto* s = std::get_if<std::string>(&m)) {
        ++texts;
        c->send("echo: " + *s);
      }
    });
    std::lock_guard lock(mutex);
    channels.push_back(channel);
  });
  try {
    pc.setRemoteDescription(Description(offer, Description::Type::Offer));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brv-rtc-echo: offer refused: %s\n", e.what());
    return 1;
  }
  for (int i = 0; i < 1000 && pc.gatheringState() != PeerConnection::GatheringState::Complete; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::cout << nlohmann::json{{"sdp", pc.localDescription()->generateSdp()}}.dump() << std::endl;

  while (std::getline(std::cin, line)) {
  }
  uint64_t echoed = 0, plis = 0;
  {
    std::lock_guard lock(mutex);
    for (auto& e : echoes) {
      echoed += e->echoed;
      plis += e->plis;
    }
  }
  const auto counters = pc.counters();
  std::cout << nlohmann::json{{"echoed", echoed},
                              {"plis", plis},
                              {"texts", texts.load()},
                              {"state", toString(pc.state())},
                              {"srtpRejected", counters.srtpRejected},
                              {"unrouted", counters.rtpUnrouted}}
                   .dump()
            << std::endl;
  pc.close();
  return 0;
}
