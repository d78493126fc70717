// What the peer-connection layer costs: SRTP protect and unprotect of a
// 1200-byte packet beside a plain copy of it, H.264 packetising of a
// 100 KB access unit, an SDP parse and write, NACK answers as the original
// packets and as RTX packets, and RTP through two peer connections on
// 127.0.0.1 (packets per second, all received).
// Run by hand: ./build/bench/rtc_transport_bench
#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "bench_main.h"
#include "rtc/packetizer.h"
#include "rtc/rtcp_handlers.h"
#include "rtc/peer_connection.h"
#include "rtc/srtp_session.h"

using namespace brv;
using namespace brv::rtc;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);

  // SRTP: one session's keys mirrored, so the protected packet unprotects.
  SrtpKeys keys;
  keys.local.assign(30, 7);
  keys.remote = keys.local;
  SrtpSession session(keys);
  std::vector<uint8_t> packet(1200, 0x5A);
  packet[0] = 0x80;
  packet[1] = 96;
  uint16_t seq = 0;
  constexpr int kPackets = 20000;
  const double srtpMs = bench::medianMs(5, [&](int) {
    for (int i = 0; i < kPackets; ++i) {
      std::vector<uint8_t> p = packet;
      p[2] = uint8_t(seq >> 8);
      p[3] = uint8_t(seq++);
      session.protect(p, false);
      session.unprotect(p, false);
    }
  });
  std::vector<uint8_t> sink(1200 + 16);
  const double copyMs = bench::medianMs(5, [&](int) {
    for (int i = 0; i < kPackets; ++i) {
      std::vector<uint8_t> p = packet;
      std::memcpy(sink.data(), p.data(), p.size());
    }
  });
  std::printf("SRTP protect+unprotect, 1200 B: %.2f us/packet (a plain copy: %.3f us), %.0f Mbit/s\n",
              srtpMs * 1000 / kPackets, copyMs * 1000 / kPackets, 1200.0 * 8 * kPackets / (srtpMs * 1000));

  // H.264: one 100 KB slice into FU-A fragments.
  auto config = std::make_shared<RtpPacketizationConfig>(1, "brivane", 102, RtpPacketizer::VideoClockRate);
  H264RtpPacketizer h264(NalUnit::Separator::StartSequence, config, 1150);
  binary frame(100000, std::byte{0x11});
  frame[0] = frame[1] = frame[2] = std::byte{0};
  frame[3] = std::byte{1};
  frame[4] = std::byte{0x65};
  size_t packets = 0;
  const double h264Ms = bench::medianMs(50, [&](int i) {
    auto m = make_message(binary(frame));
    m->frameInfo = std::make_shared<FrameInfo>(uint32_t(i * 3000));
    message_vector batch{m};
    h264.outgoing(batch, [](message_ptr) {});
    packets = batch.size();
  });
  std::printf("H.264 packetising, 100 KB access unit: %.3f ms (%zu packets)\n", h264Ms, packets);

  // SDP: a description with three sections, parsed and written.
  Description d("v=0\r\n", Description::Type::Offer);
  for (int i = 0; i < 3; ++i) {
    Description::Media m(i == 2 ? "audio" : "video", std::to_string(i));
    if (i == 2) m.addOpusCodec(111);
    else {
      m.addVP8Codec(96);
      m.addH264Codec(102);
      m.addRtxCodec(97, 96, 90000);
    }
    m.addSSRC(1000 + i, "brivane", "stream", "track" + std::to_string(i));
    d.addMedia(m);
  }
  d.setIceCredentials("ufra", "passwordpasswordpassword");
  d.setFingerprint("sha-256", std::string(95, 'A'));
  const std::string sdp = d.generateSdp();
  const double sdpMs = bench::medianMs(9, [&](int) {
    for (int i = 0; i < 1000; ++i) Description(sdp, Description::Type::Offer).generateSdp();
  });
  std::printf("SDP parse and write, %zu bytes: %.1f us\n", sdp.size(), sdpMs);

  // NACK answers: 2048 kept packets of 1200 bytes, one NACK asking for 256
  // of them, answered as they were and on an RTX stream.
  for (const bool rtx : {false, true}) {
    RtcpNackResponder responder(2048);
    if (rtx) responder.setRtx(0xAABB, {{96, 97}}, 0);
    message_vector kept;
    for (uint16_t i = 0; i < 2048; ++i) {
      binary b(1200, std::byte{0x5A});
      b[0] = std::byte{0x80};
      b[1] = std::byte{96};
      b[2] = std::byte(i >> 8);
      b[3] = std::byte(i);
      for (int k = 8; k < 11; ++k) b[k] = std::byte{0};
      b[11] = std::byte{7};  // SSRC 7
      kept.push_back(make_message(std::move(b)));
    }
    responder.outgoing(kept, [](message_ptr) {});
    std::vector<uint16_t> wanted;
    for (uint16_t i = 0; i < 256; ++i) wanted.push_back(uint16_t(i * 8));
    const auto nack = RtcpNack::build(1, 7, wanted);
    size_t answered = 0;
    const double nackMs = bench::medianMs(50, [&](int) {
      message_vector in{make_message(binary(nack), Message::Control)};
      responder.incoming(in, [&](message_ptr) { ++answered; });
    });
    std::printf("NACK for 256 of 2048 kept packets, answered %s: %.1f us (%.2f us a packet; %zu answers, %llu as RTX)\n",
                rtx ? "on the RTX stream" : "with the originals", nackMs * 1000, nackMs * 1000 / 256, answered,
                static_cast<unsigned long long>(responder.resentAsRtx()));
  }

  // Two peers on loopback: 3000 RTP packets of 1200 bytes one way.
  Configuration c;
  c.bindAddress = "127.0.0.1";
  PeerConnection a(c), b(c);
  Description::Media video("video", "0", Description::Direction::SendOnly);
  video.addVP8Codec(96);
  video.addSSRC(42, "brivane");
  auto track = a.addTrack(video);
  std::atomic<int> received{0};
  std::shared_ptr<Track> far;
  b.onTrack([&](std::shared_ptr<Track> t) {
    t->onMessage([&](message_variant) { ++received; });
    far = t;
  });
  a.onLocalCandidate([&](Candidate cand) { b.addRemoteCandidate(cand); });
  b.onLocalCandidate([&](Candidate cand) { a.addRemoteCandidate(cand); });
  b.onLocalDescription([&](Description answer) { a.setRemoteDescription(answer); });
  a.setLocalDescription(Description::Type::Offer);
  b.setRemoteDescription(*a.localDescription());
  for (int i = 0; i < 1000 && !(track->isOpen() && far && far->isOpen()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!track->isOpen()) {
    std::printf("loopback peers did not connect\n");
    return 1;
  }
  binary rtp(1200, std::byte{0x33});
  rtp[0] = std::byte{0x80};
  rtp[1] = std::byte{96};
  rtp[11] = std::byte{42};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3000; ++i) {
    rtp[2] = std::byte(i >> 8);
    rtp[3] = std::byte(i);
    track->send(rtp.data(), rtp.size());
    if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::microseconds(500));  // kernel buffers
  }
  while (received < 3000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("RTP through two peer connections: %d of 3000 packets in %.1f ms, %.0f packets/s\n", received.load(),
              secs * 1000, received / secs);
  a.close();
  b.close();
  return 0;
}
