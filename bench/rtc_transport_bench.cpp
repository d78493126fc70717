// What the peer-connection layer costs: SRTP protect and unprotect of a
// 1200-byte packet beside a plain copy of it, H.264 packetising of a
// 100 KB access unit, an SDP parse and write, NACK answers as the original
// packets and as RTX packets, and RTP through two peer connections on
// 127.0.0.1 (packets per second, all received); datagrams of eight
// senders through the shared socket of one port (routed to eight
// listeners by address) against one plain socket reading them, and the
// routing decision alone.
// Run by hand: ./build/bench/rtc_transport_bench
#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "bench_main.h"
#include "meetings/rtc/packetizer.h"
#include "meetings/rtc/rtcp_handlers.h"
#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/srtp_session.h"
#include "meetings/rtc/stun.h"
#include "meetings/rtc/udp_mux.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace brv;
using namespace brv::rtc;

namespace {

// A UDP socket on 127.0.0.1 (port 0: any); its port in `port`.
int loopbackSocket(uint16_t& port) {
  // The port goes in and out: with 0 the kernel picks a free one, and getsockname reads it back
  // for the caller. A failed bind closes the socket and returns -1, leaving the port as it was.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // Asks for 4 MiB to ride out bursts; the kernel may grant less, which is why the senders are
  // paced as well.
  int buffer = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  port = ntohs(a.sin_port);
  return fd;
}

// The count is atomic because blast polls it while datagrams are being delivered. The copy has no
// lock and is touched only in muxDatagram.
struct Counter : UdpMux::Listener {
  std::atomic<int> got{0};
  std::vector<uint8_t> copy;
  void muxDatagram(const Endpoint&, const uint8_t* d, size_t n) override {
    copy.assign(d, d + n);  // what a transport's queue does
    ++got;
  }
};

// Eight senders, `perSender` datagrams of 1200 bytes each, paced so the
// kernel buffers hold; datagrams received per second and how many.
template <typename Received>
std::pair<double, int> blast(uint16_t port, const std::vector<int>& senders, int perSender, Received received) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  std::vector<uint8_t> rtp(1200, 0x33);
  rtp[0] = 0x80;
  rtp[1] = 96;
  // With 8 senders of 2000 datagrams each this is 16,000, the count the wait below aims for.
  const int total = perSender * int(senders.size());
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < perSender; ++i) {
    for (int fd : senders) ::sendto(fd, rtp.data(), rtp.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // A pause follows every 16 rounds, that is 128 datagrams from 8 senders. The 125 pauses of a
    // 2000-round run take at least 25 ms and are part of the measured time, so neither side can
    // show more than about 640,000/s.
    if (i % 16 == 15) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // UDP may drop datagrams, so the count might never reach the total; the 10 s limit, taken from
  // the start of sending, ends the wait. A run with losses then shows a low rate along with its
  // short count.
  while (received() < total && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {received() / secs, received()};
}

// Runs the same blast twice, first into a plain socket read by one thread, then into the mux with
// one listener per sender, and afterwards times route() without any socket traffic. The sender
// sockets live through all of it, because their addresses are the routing keys.
int sharedSocketFigures() {
  constexpr int kSenders = 8, kEach = 2000;
  std::vector<int> senders;
  std::vector<Endpoint> from;
  for (int i = 0; i < kSenders; ++i) {
    // Reset to 0 for each sender so the kernel picks a new port; p then holds it, which keeps
    // senders[i] and from[i] in step.
    uint16_t p = 0;
    senders.push_back(loopbackSocket(p));
    from.push_back(*Endpoint::parse("127.0.0.1", p));
  }
  // A plain socket reading everything on one thread.
  uint16_t plainPort = 0;
  const int plain = loopbackSocket(plainPort);
  std::atomic<int> plainGot{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::vector<uint8_t> buffer(65536);
    while (!stop) {
      sockaddr_storage src;
      socklen_t n = sizeof src;
      // The read must not block: once the senders are done nothing more arrives, and a blocked
      // reader would never see stop, leaving join() waiting.
      if (::recvfrom(plain, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), &n) > 0)
        ++plainGot;
      else
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  const auto [plainRate, plainCount] = blast(plainPort, senders, kEach, [&] { return plainGot.load(); });
  // The reader has to be joined before the socket is closed, as it uses the descriptor and this
  // function's locals.
  stop = true;
  reader.join();
  ::close(plain);

  // A short-lived socket finds a free port and is closed at once, so that the mux can take that
  // number.
  uint16_t port = 0;
  ::close(loopbackSocket(port));
  auto mux = UdpMux::acquire(std::string("127.0.0.1"), port);
  std::vector<std::unique_ptr<Counter>> listeners;
  for (int i = 0; i < kSenders; ++i) {
    listeners.push_back(std::make_unique<Counter>());
    // Each listener is claimed under two keys: the sender's address for RTP, and a name "u0" to
    // "u7" for STUN requests.
    mux->claimAddress(from[i], listeners.back().get());
    mux->claimUfrag("u" + std::to_string(i), listeners.back().get());
  }
  auto sharedGot = [&] {
    int n = 0;
    for (auto& l : listeners) n += l->got;
    return n;
  };
  const auto [sharedRate, sharedCount] = blast(port, senders, kEach, sharedGot);
  std::printf("UDP datagrams of 8 senders, 1200 B: shared socket routing to 8 connections %.0f/s (%d of %d), "
              "a plain socket %.0f/s (%d of %d)\n",
              sharedRate, sharedCount, kSenders * kEach, plainRate, plainCount, kSenders * kEach);

  // The routing decision alone: RTP by address, STUN requests by ufrag.
  std::vector<uint8_t> rtp(1200, 0x33);
  rtp[0] = 0x80;
  // The part of the username before the colon is the local ufrag, so "u5:peer" names the one
  // claimed for listener 5.
  const auto request =
      stun::Builder(stun::kBindingRequest, stun::newTransactionId()).add(stun::kUsername, std::string("u5:peer")).finish("pw");
  constexpr int kRoutes = 200000;
  // Counts routes that found a listener. Five runs of both loops make 10 * kRoutes = 2,000,000; a
  // single null result prints the misrouted note. It checks that some listener was found, not
  // which one.
  int hits = 0;
  const double rtpMs = bench::medianMs(5, [&](int) {
    for (int i = 0; i < kRoutes; ++i) hits += mux->route(from[i % kSenders], rtp.data(), rtp.size()) != nullptr;
  });
  const double stunMs = bench::medianMs(5, [&](int) {
    for (int i = 0; i < kRoutes; ++i) hits += mux->route(from[0], request.data(), request.size()) != nullptr;
  });
  std::printf("Shared-socket routing decision: %.0f ns an RTP datagram (by address), %.0f ns a STUN request "
              "(by ufrag)%s\n",
              rtpMs * 1e6 / kRoutes, stunMs * 1e6 / kRoutes, hits == 10 * kRoutes ? "" : " (misrouted!)");
  // The mux was given raw pointers, and the listeners are destroyed before it because they were
  // declared later, so each one is withdrawn here first.
  for (auto& l : listeners) mux->release(l.get());
  for (int fd : senders) ::close(fd);
  return 0;
}

}  // namespace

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
  // Lives outside the loop so that numbers go on from run to run: starting again at 0 would look
  // like a replay to SRTP. Five runs make 100,000 packets, so it wraps past 65535 once.
  uint16_t seq = 0;
  constexpr int kPackets = 20000;
  const double srtpMs = bench::medianMs(5, [&](int) {
    for (int i = 0; i < kPackets; ++i) {
      // protect and unprotect work on the packet in place, so each pass starts from a fresh copy;
      // the plain-copy loop below makes the same one.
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
  // Milliseconds times 1000 are microseconds, and bits per microsecond equal Mbit/s: 40 ms would
  // give 2 us a packet and 4800 Mbit/s.
  std::printf("SRTP protect+unprotect, 1200 B: %.2f us/packet (a plain copy: %.3f us), %.0f Mbit/s\n",
              srtpMs * 1000 / kPackets, copyMs * 1000 / kPackets, 1200.0 * 8 * kPackets / (srtpMs * 1000));

  // H.264: one 100 KB slice into FU-A fragments.
  auto config = std::make_shared<RtpPacketizationConfig>(1, "brivane", 102, RtpPacketizer::VideoClockRate);
  H264RtpPacketizer h264(NalUnit::Separator::StartSequence, config, 1150);
  // The packetizer looks for start codes, so the frame opens with 00 00 00 01 and the header byte
  // 0x65 of an IDR slice. The 0x11 filler contains no further start code, which keeps it a single
  // NAL unit.
  binary frame(100000, std::byte{0x11});
  frame[0] = frame[1] = frame[2] = std::byte{0};
  frame[3] = std::byte{1};
  frame[4] = std::byte{0x65};
  size_t packets = 0;
  const double h264Ms = bench::medianMs(50, [&](int i) {
    // outgoing() replaces the batch's contents with the packets, so each run needs a new message;
    // copying the 100 KB is part of the time.
    auto m = make_message(binary(frame));
    m->frameInfo = std::make_shared<FrameInfo>(uint32_t(i * 3000));
    message_vector batch{m};
    h264.outgoing(batch, [](message_ptr) {});
    packets = batch.size();
  });
  std::printf("H.264 packetising, 100 KB access unit: %.3f ms (%zu packets)\n", h264Ms, packets);

  // SDP: a description with three sections, parsed and written.
  Description d("v=0\r\n", Description::Type::Offer);
  // Sections 0 and 1 are video and 2 is audio. The index serves as the section's mid and keeps the
  // SSRCs apart, 1000 to 1002.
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
  // ICE asks for at least 4 characters of ufrag and 22 of password; these have 4 and 24.
  d.setIceCredentials("ufra", "passwordpasswordpassword");
  d.setFingerprint("sha-256", std::string(95, 'A'));
  const std::string sdp = d.generateSdp();
  // A run makes 1000 passes, so its milliseconds read directly as microseconds per pass and are
  // printed undivided.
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
      // The filler would otherwise remain in the SSRC's upper bytes. The SSRC has to be 7, the
      // media source named in the NACK below.
      for (int k = 8; k < 11; ++k) b[k] = std::byte{0};
      b[11] = std::byte{7};  // SSRC 7
      kept.push_back(make_message(std::move(b)));
    }
    responder.outgoing(kept, [](message_ptr) {});
    std::vector<uint16_t> wanted;
    // Every eighth packet from 0 to 2040, all within the 2048 kept. A NACK entry covers a number
    // and the 16 after it, so it can name at most three of these.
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
  // The track is added before the offer is made, so that the offer describes it.
  auto track = a.addTrack(video);
  std::atomic<int> received{0};
  std::shared_ptr<Track> far;
  b.onTrack([&](std::shared_ptr<Track> t) {
    t->onMessage([&](message_variant) { ++received; });
    far = t;
  });
  // The handlers are set before setLocalDescription starts the exchange, so no candidate or answer
  // is missed. Each side's candidates go straight to the other, and b's answer goes back to a.
  a.onLocalCandidate([&](Candidate cand) { b.addRemoteCandidate(cand); });
  b.onLocalCandidate([&](Candidate cand) { a.addRemoteCandidate(cand); });
  b.onLocalDescription([&](Description answer) { a.setRemoteDescription(answer); });
  a.setLocalDescription(Description::Type::Offer);
  b.setRemoteDescription(*a.localDescription());
  // Waits up to 1000 * 10 ms = 10 s for both ends, as packets sent before the far track is open
  // would not be counted.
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
    // 3000 packets bring 60 pauses, at least 30 ms in all, which caps the printed rate at about
    // 100,000 packets/s.
    if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::microseconds(500));  // kernel buffers
  }
  while (received < 3000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("RTP through two peer connections: %d of 3000 packets in %.1f ms, %.0f packets/s\n", received.load(),
              secs * 1000, received / secs);
  a.close();
  b.close();
  return sharedSocketFigures();
}
