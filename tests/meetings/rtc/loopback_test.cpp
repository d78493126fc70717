// Two peer connections of one process on 127.0.0.1: RTP on a bundled
// video track both ways, text on data channels both ways, the relay-only
// path through a TURN server, and a forged fingerprint.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QProcess>
#include <QStandardPaths>
#include <future>

#include "free_port.h"
#include "meetings/rtc/peer_connection.h"
#include "rtc_netns.h"
#include "rtc_peers.h"

using namespace brv::rtc;
using brv::rtc::test::pollFor;

namespace {

// Collects what a track or channel received.
struct Inbox {
  // Guards both vectors, which onMessage callbacks fill while the test body polls. Code that reads
  // packets directly, as the first test does, has to take it too.
  std::mutex mutex;
  std::vector<binary> packets;
  std::vector<std::string> texts;
  // Sorts a message by the type the variant holds. Whatever is not binary must be a string, since
  // std::get throws std::bad_variant_access otherwise. The parameter is by value, so the bytes can
  // be moved out of it.
  void add(message_variant m) {
    std::lock_guard lock(mutex);
    if (auto* b = std::get_if<binary>(&m))
      packets.push_back(std::move(*b));
    else
      texts.push_back(std::get<std::string>(m));
  }
  size_t packetCount() {
    std::lock_guard lock(mutex);
    return packets.size();
  }
  // Matches a whole message, not a part of one; a text that arrived twice gives the same answer as
  // one that arrived once.
  bool hasText(const std::string& t) {
    std::lock_guard lock(mutex);
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }
};

// Counts control messages and answers bit-rate requests.
class ControlWatcher final : public MediaHandler {
 public:
  // Skips null entries and leaves the batch as it was, so the count does not change what other
  // handlers get to see.
  void incoming(message_vector& messages, const message_callback&) override {
    for (auto& m : messages)
      if (m && m->type == Message::Control) ++controls;
  }
  // Returning true marks the request as answered, and that is the result trackA->requestBitrate(0)
  // reports below.
  bool requestBitrate(unsigned int, const message_callback&) override {
    ++bitrateRequests;
    return true;
  }
  // Atomic because the handler raises it while the test body polls it.
  std::atomic<int> controls{0};
  std::atomic<int> bitrateRequests{0};
};

// Finds the mid under which the data channels were negotiated: that of the first application
// section in the local description. The result is empty when there is no local description yet or
// it has no such section. The first test uses it to provoke a clash of mids.
std::string channelMid(const PeerConnection& pc) {
  const auto d = pc.localDescription();
  for (int i = 0; d && i < d->mediaCount(); ++i)
    if (d->media(i).isApplication()) return d->media(i).mid();
  return {};
}

}  // namespace

TEST(RtcLoopback, RtpOnATrackAndDataChannelTextBothWays) {
  BRV_RTC_NETWORK_TEST();
  PeerConnection a(test::loopbackConfig()), b(test::loopbackConfig());

  Description::Media video("video", "0", Description::Direction::SendRecv);
  video.addVP8Codec(96);
  // The SSRC has to equal the one in the packets a sends further down, because b sorts them to the
  // track by it.
  video.addSSRC(0x11111111, "brivane", "stream", "video-a");
  auto trackA = a.addTrack(video);
  Inbox atA, atB, textAtA, textAtB;
  trackA->onMessage([&](message_variant m) { atA.add(std::move(m)); });

  test::Handed<Track> trackB;
  // Together with inRemote this shows when onTrack runs: the flag is up just while connectPeers
  // works, so a callback that came after it returned would leave the count at 0.
  std::atomic<int> tracksSeenInsideRemote{0};
  std::atomic<bool> inRemote{false};
  // Set before connecting, because the offer itself triggers it. The message handler is attached
  // inside the callback, before the track is handed to the test body, so there is no gap in which
  // a packet could arrive unheard.
  b.onTrack([&](std::shared_ptr<Track> t) {
    if (inRemote) ++tracksSeenInsideRemote;
    t->onMessage([&](message_variant m) { atB.add(std::move(m)); });
    trackB = t;
  });
  test::Handed<DataChannel> channelB;
  b.onDataChannel([&](std::shared_ptr<DataChannel> c) {
    c->onMessage([&](message_variant m) { textAtB.add(std::move(m)); });
    channelB = c;
  });
  // Created before the offer, so the first negotiation already covers the data channels. The case
  // where they come later has its own test, DataChannelsAddedByALaterOfferOpen.
  auto channelA = a.createDataChannel("chat");
  channelA->onMessage([&](message_variant m) { textAtA.add(std::move(m)); });

  inRemote = true;
  test::connectPeers(a, b);
  inRemote = false;
  EXPECT_EQ(tracksSeenInsideRemote, 1);  // onTrack ran inside setRemoteDescription
  ASSERT_TRUE(trackB);
  EXPECT_EQ(trackB->mid(), "0");

  ASSERT_TRUE(pollFor([&] {
    return a.state() == PeerConnection::State::Connected && b.state() == PeerConnection::State::Connected;
  })) << toString(a.state()) << " / " << toString(b.state());
  // A connected peer and an open track are two separate conditions. The loop below sends without
  // looking at the result, so both tracks have to be open first.
  ASSERT_TRUE(pollFor([&] { return trackA->isOpen() && trackB->isOpen(); }));

  // Only the bind address was gathered.
  for (const auto& c : a.localCandidates()) EXPECT_EQ(c.address(), "127.0.0.1") << c.candidate();
  Candidate local, remote;
  ASSERT_TRUE(a.getSelectedCandidatePair(&local, &remote));
  EXPECT_EQ(local.address(), "127.0.0.1");

  // RTP both ways: b's answer names no SSRC, a routes b's packets by
  // payload type; b routes a's by the announced SSRC.
  for (uint16_t seq = 0; seq < 20; ++seq) {
    // The size encodes the sequence number: packet 0 has 200 bytes, packet 7 has 207. The check on
    // the first arrival below relies on it.
    const auto p = test::rtpPacket(0x11111111, seq, 96, 200 + seq);
    trackA->send(p.data(), p.size());
    const auto q = test::rtpPacket(0x22222222, seq, 96, 300);
    trackB->send(q.data(), q.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // RTP over UDP may lose packets, so 15 of the 20 are enough in each direction.
  ASSERT_TRUE(pollFor([&] { return atB.packetCount() >= 15 && atA.packetCount() >= 15; }, 30000))
      << atB.packetCount() << " / " << atA.packetCount();
  {
    // The lock is held for as long as the reference is used: a late packet could make push_back
    // reallocate the vector and leave the reference dangling.
    std::lock_guard lock(atB.mutex);
    const binary& first = atB.packets.front();
    // Byte 3 is the low byte of the RTP sequence number. If packet 3 is the first to arrive, 203 -
    // 200 must equal 3, so the check holds even when earlier packets were lost.
    EXPECT_EQ(first.size() - 200, size_t(first[3]));  // the packet arrived whole
    // Byte 12 is the first one after the fixed RTP header, so this looks at the payload.
    EXPECT_EQ(first[12], std::byte{0x5A});
  }

  // RTCP reaches the far track's chain as a control message; a bit-rate
  // request walks the near chain to its end.
  auto seen = std::make_shared<ControlWatcher>();
  trackA->chainMediaHandler(seen);
  // An empty RTCP receiver report: version 2 with no report blocks, type 201, sender SSRC 9. The
  // length field counts 32-bit words minus one, so 8 bytes give 1. The bytes not set here are zero
  // from the constructor.
  binary rr(8);
  rr[0] = std::byte{0x80};
  rr[1] = std::byte{201};
  rr[3] = std::byte{1};
  rr[7] = std::byte{9};
  EXPECT_TRUE(trackB->send(rr.data(), rr.size()));
  EXPECT_TRUE(pollFor([&] { return seen->controls > 0; }, 30000));
  EXPECT_TRUE(trackA->requestBitrate(0));
  EXPECT_EQ(seen->bitrateRequests, 1);

  // Data-channel text both ways; b's channel was opened by a.
  ASSERT_TRUE(pollFor([&] { return channelA->isOpen() && channelB && channelB->isOpen(); }));
  EXPECT_EQ(channelB->label(), "chat");
  EXPECT_TRUE(channelA->send(std::string("hello from a")));
  EXPECT_TRUE(channelB->send(std::string("hello from b")));
  EXPECT_TRUE(pollFor([&] { return textAtB.hasText("hello from a") && textAtA.hasText("hello from b"); }, 30000));

  // A channel opened by the answering side reaches the offerer.
  test::Handed<DataChannel> fromB;
  // Set before b creates the channel, so the announcement cannot come before the handler.
  a.onDataChannel([&](std::shared_ptr<DataChannel> c) { fromB = c; });
  auto second = b.createDataChannel("control");
  ASSERT_TRUE(pollFor([&] { return second->isOpen() && fromB; }));
  EXPECT_EQ(fromB->label(), "control");
  // Data channel ids are SCTP stream numbers. One end takes even ones and the other odd ones,
  // which lets both open channels at the same time without picking the same id. The ids are read
  // after both channels have opened.
  EXPECT_NE(*fromB->id() % 2, *channelA->id() % 2);  // the two ends' stream parities differ

  // A new offer re-describes the video (a second codec) and adds audio:
  // the video track stays the same object, the audio is a new track.
  video.addH264Codec(102);
  // The codec was added to the local object; this call passes the extended description to the
  // track, and it has to come before the new offer is made.
  trackA->setDescription(video);
  Description::Media audio("audio", "2", Description::Direction::SendRecv);
  audio.addOpusCodec(111);
  audio.addSSRC(0x33333333, "brivane");
  // Reuses the mid of the data channel section from a's current local description. The refusal
  // must leave a usable, since the next addTrack and the new offer run on the same connection.
  Description::Media clash("audio", channelMid(a), Description::Direction::SendRecv);
  EXPECT_THROW(a.addTrack(clash), std::invalid_argument);  // the data channels' mid is taken
  auto audioA = a.addTrack(audio);
  // Read without polling right after setRemoteDescription, which works because onTrack has run by
  // the time that call returns.
  std::shared_ptr<Track> audioB;
  Inbox soundAtB;
  b.onTrack([&](std::shared_ptr<Track> t) {
    t->onMessage([&](message_variant m) { soundAtB.add(std::move(m)); });
    audioB = t;
  });
  a.setLocalDescription(Description::Type::Offer);
  // The offer goes through its SDP text, so b sees just what survives writing and parsing.
  b.setRemoteDescription(Description(a.localDescription()->generateSdp(), Description::Type::Offer));
  ASSERT_TRUE(audioB);
  EXPECT_EQ(audioB->mid(), "2");
  // The track object b received in the first round now knows the new codec, so the second offer
  // updated it in place.
  EXPECT_EQ(trackB->description().payloadTypeOf("H264"), 102);
  ASSERT_TRUE(pollFor([&] { return audioA->isOpen() && audioB->isOpen(); }));
  // Ten packets go out and five are enough, again to allow for loss.
  for (uint16_t seq = 0; seq < 10; ++seq) {
    const auto p = test::rtpPacket(0x33333333, seq, 111, 80);
    audioA->send(p.data(), p.size());
  }
  EXPECT_TRUE(pollFor([&] { return soundAtB.packetCount() >= 5; }, 30000));

  a.close();
  // b can notice the close through its channel or through its connection state. Either one is
  // accepted, as the test does not depend on which comes first.
  EXPECT_TRUE(pollFor([&] { return channelB->isClosed() || b.state() != PeerConnection::State::Connected; }, 30000));
  b.close();
}

TEST(RtcLoopback, OfferWithoutCandidatesConnectsThroughPeerReflexivePairs) {
  BRV_RTC_NETWORK_TEST();
  PeerConnection a(test::loopbackConfig()), b(test::loopbackConfig());
  Description::Media audio("audio", "0", Description::Direction::SendRecv);
  audio.addOpusCodec(111);
  a.addTrack(audio);
  // a's candidates never reach b: b learns a's address from a's checks.
  b.onLocalCandidate([&](Candidate c) { a.addRemoteCandidate(c); });
  b.onLocalDescription([&](Description d) { a.setRemoteDescription(d); });
  // ICE asks for at least 4 characters in the user fragment and 22 in the password; these have 4
  // and 24.
  a.setLocalDescription(Description::Type::Offer, {std::string("abcd"), std::string("0123456789abcdefghijklmn")});
  Description offer = *a.localDescription();
  EXPECT_EQ(offer.iceUfrag().value_or(""), "abcd");  // the given credentials
  const std::string sdp = offer.generateSdp();
  Description bare(sdp, Description::Type::Offer);
  // Holds a minimal description until the block below assigns the offer without its candidate
  // lines.
  Description stripped("v=0\r\n");
  {
    std::string text;
    // Walks the text line by line and steps over the two bytes of each CRLF. It depends on the
    // last line ending in CRLF too, because find has to succeed for start to move forward.
    for (size_t start = 0; start < sdp.size();) {
      size_t end = sdp.find("\r\n", start);
      const std::string line = sdp.substr(start, end - start);
      // The end-of-candidates line goes as well; left in, it would tell b that the empty list is
      // complete.
      if (line.rfind("a=candidate", 0) != 0 && line.rfind("a=end-of-candidates", 0) != 0) text += line + "\r\n";
      start = end + 2;
    }
    stripped = Description(text, Description::Type::Offer);
  }
  EXPECT_TRUE(stripped.candidates().empty());
  b.setRemoteDescription(stripped);
  ASSERT_TRUE(pollFor([&] {
    return a.state() == PeerConnection::State::Connected && b.state() == PeerConnection::State::Connected;
  })) << toString(a.state()) << " / " << toString(b.state());
  Candidate local, remote;
  // Asked of b, because b is the side that was told no address. Its remote candidate can only stem
  // from a's connectivity checks, hence the peer-reflexive type.
  ASSERT_TRUE(b.getSelectedCandidatePair(&local, &remote));
  EXPECT_EQ(remote.type(), Candidate::Type::PeerReflexive) << remote.candidate();
}

TEST(RtcLoopback, ForgedFingerprintFailsTheConnection) {
  BRV_RTC_NETWORK_TEST();
  PeerConnection a(test::loopbackConfig()), b(test::loopbackConfig());
  Description::Media video("video", "0", Description::Direction::SendRecv);
  video.addVP8Codec(96);
  a.addTrack(video);
  // Remembers that Failed was reached at all, whatever state the poll happens to meet.
  std::atomic<bool> sawFailed{false};
  b.onStateChange([&](PeerConnection::State s) {
    if (s == PeerConnection::State::Failed) sawFailed = true;
  });
  // The third argument edits the offer's text on its way from a to b, so b expects a certificate
  // that a does not have.
  test::connectPeers(a, b, [](std::string& offer) {
    const size_t at = offer.find("a=fingerprint:sha-256 ");
    // A failed ASSERT in a lambda leaves just the lambda. The test body would go on with an
    // unchanged offer and fail at the checks below.
    ASSERT_NE(at, std::string::npos);
    // The searched prefix is 22 characters long, so this is the first hex digit of the
    // fingerprint. Swapping it keeps the line well formed: 3F becomes AF, and A1 becomes B1.
    char& c = offer[at + 22];
    c = c == 'A' ? 'B' : 'A';
  });
  EXPECT_TRUE(pollFor([&] { return sawFailed.load(); })) << toString(b.state());
  EXPECT_EQ(b.state(), PeerConnection::State::Failed);
  // How far a gets before b gives up is left open; the one thing ruled out is that it counts as
  // connected.
  EXPECT_NE(a.state(), PeerConnection::State::Connected);
}

TEST(RtcRelay, RelayOnlyPeersMeetThroughTurn) {
  BRV_RTC_NETWORK_TEST();
  if (QStandardPaths::findExecutable("turnserver").isEmpty()) GTEST_SKIP() << "coturn is not installed";
  const quint16 port = brv::test::freeLoopbackPort();
  QProcess turn;
  // Puts both output streams into one buffer, so the wait below and the failure messages see all
  // the server prints.
  turn.setProcessChannelMode(QProcess::MergedChannels);
  turn.start("turnserver", {"-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1", "--allow-loopback-peers",
                            "--no-tls", "--no-dtls", "--no-cli", "--lt-cred-mech", "--user", "u:p", "--realm", "brv",
                            "--listening-port", QString::number(port), "--log-file", "stdout", "--simple-log",
                            "--pidfile", "/dev/null", "--min-port", "49152", "--max-port", "65535"});
  ASSERT_TRUE(turn.waitForStarted(10000));
  ASSERT_TRUE(pollFor(
      [&] {
        // There is no running event loop here, so this call is what makes QProcess take in output
        // and notice that the process has ended.
        turn.waitForReadyRead(50);
        // peek leaves the output in the buffer, so a later readAll still has the startup lines.
        // The wait also ends when the server exits early, for instance because its port is in use;
        // the assertion after it tells the two cases apart.
        return turn.state() != QProcess::Running || turn.peek(1 << 20).contains("relay 127.0.0.1");
      },
      20000));
  ASSERT_EQ(turn.state(), QProcess::Running) << turn.readAll().toStdString();

  Configuration config = test::loopbackConfig();
  config.iceServers.emplace_back("turn:u:p@127.0.0.1:" + std::to_string(port) + "?transport=udp");
  config.iceTransportPolicy = TransportPolicy::Relay;
  PeerConnection a(config), b(config);
  auto channel = a.createDataChannel("relay");
  test::Handed<DataChannel> atB;
  Inbox text;
  b.onDataChannel([&](std::shared_ptr<DataChannel> c) {
    c->onMessage([&](message_variant m) { text.add(std::move(m)); });
    atB = c;
  });
  test::connectPeers(a, b);
  // The result is kept rather than asserted at once, so that the server's log can be read first
  // and added to the failure message.
  const bool connected = pollFor([&] {
    return a.state() == PeerConnection::State::Connected && b.state() == PeerConnection::State::Connected;
  });
  const std::string turnLog = turn.readAll().toStdString();
  ASSERT_TRUE(connected) << toString(a.state()) << " / " << toString(b.state()) << "\n" << turnLog;
  for (PeerConnection* pc : {&a, &b}) {
    // An empty list would pass this loop unnoticed; the selected pair checked below shows that a
    // relayed candidate really was in use.
    for (const auto& c : pc->localCandidates()) EXPECT_EQ(c.type(), Candidate::Type::Relayed) << c.candidate();
    Candidate local, remote;
    ASSERT_TRUE(pc->getSelectedCandidatePair(&local, &remote));
    EXPECT_EQ(local.type(), Candidate::Type::Relayed) << local.candidate();
  }
  ASSERT_TRUE(pollFor([&] { return channel->isOpen(); }));
  channel->send(std::string("through the relay"));
  EXPECT_TRUE(pollFor([&] { return text.hasText("through the relay"); }));
  a.close();
  b.close();
  // The connections are closed while the server still runs. It is then asked to stop and gets 5
  // seconds before it is killed.
  turn.terminate();  // by its own process id
  if (!turn.waitForFinished(5000)) turn.kill();
}

TEST(RtcLoopback, OnlyTheBindAddressAndThePortRangeAreUsed) {
  BRV_RTC_NETWORK_TEST();
  // Runs once over IPv4 and once over IPv6. The connections live inside the loop body, so the
  // first pair is destroyed before the second uses the same port range.
  for (const char* address : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(address);
    Configuration config;
    config.bindAddress = address;
    // Both ends of the range are inclusive, as the checks below have it: 40000 and 40020
    // themselves are allowed.
    config.portRangeBegin = 40000;
    config.portRangeEnd = 40020;
    PeerConnection a(config), b(config);
    auto channel = a.createDataChannel("x");
    test::connectPeers(a, b);
    ASSERT_TRUE(pollFor([&] { return channel->isOpen(); })) << toString(a.state());
    for (PeerConnection* pc : {&a, &b}) {
      // Without this the loop below would pass with no candidate to look at.
      ASSERT_FALSE(pc->localCandidates().empty());
      for (const auto& c : pc->localCandidates()) {
        EXPECT_EQ(c.address(), address) << c.candidate();
        EXPECT_GE(c.port(), 40000) << c.candidate();
        EXPECT_LE(c.port(), 40020) << c.candidate();
      }
    }
  }
}

TEST(RtcLoopback, ASecondConnectionOnAFixedPortTakesAnyPort) {
  BRV_RTC_NETWORK_TEST();
  Configuration config = test::loopbackConfig();
  // Equal bounds leave a single port for two connections on one address.
  config.portRangeBegin = config.portRangeEnd = 40100;
  PeerConnection a(config), b(config);
  auto channel = a.createDataChannel("x");
  test::connectPeers(a, b);
  ASSERT_TRUE(pollFor([&] { return channel->isOpen(); })) << toString(a.state());
  ASSERT_FALSE(a.localCandidates().empty());
  ASSERT_FALSE(b.localCandidates().empty());
  // a is the offerer and takes the fixed port first. b finds it in use and must fall back to
  // another port instead of failing, which is why the order of the arguments to connectPeers
  // matters here.
  EXPECT_EQ(a.localCandidates()[0].port(), 40100);
  EXPECT_NE(b.localCandidates()[0].port(), 40100);
}

TEST(RtcLoopback, ClosingWhileMediaAndTextFlowEndsCleanly) {
  BRV_RTC_NETWORK_TEST();
  for (int round = 0; round < 3; ++round) {
    // Held by pointer so that the destructors can run inside the timed task below, not at the end
    // of the loop body.
    auto a = std::make_unique<PeerConnection>(test::loopbackConfig());
    auto b = std::make_unique<PeerConnection>(test::loopbackConfig());
    Description::Media video("video", "0", Description::Direction::SendRecv);
    video.addVP8Codec(96);
    video.addSSRC(5, "brivane");
    auto track = a->addTrack(video);
    auto channel = a->createDataChannel("busy");
    std::shared_ptr<Track> far;
    std::shared_ptr<DataChannel> farChannel;
    std::mutex farMutex;
    b->onTrack([&](std::shared_ptr<Track> t) {
      // The handler is stored in the track it answers on. A shared_ptr captured there would form a
      // cycle and keep the track alive; with the weak one, a message that arrives after the last
      // owner has gone is dropped.
      std::weak_ptr<Track> weak = t;
      t->onMessage([weak](message_variant m) {  // straight back
        if (auto self = weak.lock()) self->send(std::move(m));
      });
      // The two callbacks write different pointers under the same mutex. The pointers keep b's
      // ends of the track and the channel alive beyond the callbacks.
      std::lock_guard lock(farMutex);
      far = t;
    });
    b->onDataChannel([&](std::shared_ptr<DataChannel> c) {
      std::weak_ptr<DataChannel> weak = c;
      c->onMessage([weak](message_variant m) {
        if (auto self = weak.lock()) self->send(std::move(m));
      });
      std::lock_guard lock(farMutex);
      farChannel = c;
    });
    test::connectPeers(*a, *b);
    ASSERT_TRUE(pollFor([&] { return track->isOpen() && channel->isOpen(); }));
    std::atomic<bool> stop{false};
    // Keeps sending while the connection is closed under it, so the results of both sends are
    // ignored. Since b echoes what it gets, there is traffic in both directions.
    std::thread traffic([&] {
      for (uint16_t seq = 0; !stop; ++seq) {
        const auto p = test::rtpPacket(5, seq, 96, 1000);
        track->send(p.data(), p.size());
        channel->send(std::string(500, 'x'));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    // Waits 100, 150 and 200 ms, so the close meets the traffic at a different point in each
    // round.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + 50 * round));
    auto closing = std::async(std::launch::async, [&] {
      // Rounds 0 and 2 close the sending side, round 1 the echoing side.
      if (round == 1)
        b->close();
      else
        a->close();
      // Set after close has returned, so the close really happens under load. The thread is joined
      // before the connections are destroyed.
      stop = true;
      traffic.join();
      a.reset();
      b.reset();
    });
    // Close, join and both destructors together have to finish within 60 seconds.
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "round " << round;
  }
}

TEST(RtcLoopback, DataChannelsAddedByALaterOfferOpen) {
  BRV_RTC_NETWORK_TEST();
  PeerConnection a(test::loopbackConfig()), b(test::loopbackConfig());
  Description::Media audio("audio", "0", Description::Direction::SendRecv);
  audio.addOpusCodec(111);
  auto track = a.addTrack(audio);
  test::connectPeers(a, b);
  ASSERT_TRUE(pollFor([&] { return track->isOpen(); })) << toString(a.state());
  // No channel exists yet, so the first negotiation carried audio alone.
  EXPECT_FALSE(a.localDescription()->hasApplication());
  test::Handed<DataChannel> atB;
  b.onDataChannel([&](std::shared_ptr<DataChannel> c) { atB = c; });
  // Creating the channel does not reach b by itself; the new offer below is what brings in the
  // application section.
  auto channel = a.createDataChannel("late");
  a.setLocalDescription(Description::Type::Offer);
  EXPECT_TRUE(a.localDescription()->hasApplication());
  b.setRemoteDescription(Description(a.localDescription()->generateSdp(), Description::Type::Offer));
  EXPECT_TRUE(pollFor([&] { return channel->isOpen() && atB && atB->label() == "late"; }));
}

TEST(RtcLoopback, MoreDataThanTheSendBufferArrivesWholeAndInOrder) {
  BRV_RTC_NETWORK_TEST();
  PeerConnection a(test::loopbackConfig()), b(test::loopbackConfig());
  auto channel = a.createDataChannel("bulk");
  std::mutex mutex;
  std::vector<std::string> got;
  b.onDataChannel([&](std::shared_ptr<DataChannel> c) {
    c->onMessage([&](message_variant m) {
      std::lock_guard lock(mutex);
      got.push_back(std::get<std::string>(m));
    });
  });
  test::connectPeers(a, b);
  ASSERT_TRUE(pollFor([&] { return channel->isOpen(); }));
  constexpr int kMessages = 400;  // 4 MB, four times the send buffer
  for (int i = 0; i < kMessages; ++i) {
    std::string text(10000, char('a' + i % 26));
    // Overwrites the start with the message's number and keeps the length. Message 27 is "27"
    // followed by 9998 times the letter b, as 27 % 26 is 1.
    text.replace(0, std::to_string(i).size(), std::to_string(i));
    // Every send has to be accepted, including those made when the send buffer is already full.
    ASSERT_TRUE(channel->send(text)) << i;
  }
  ASSERT_TRUE(pollFor([&] {
    std::lock_guard lock(mutex);
    return got.size() == kMessages;
  }));
  std::lock_guard lock(mutex);
  for (int i = 0; i < kMessages; ++i) {
    ASSERT_EQ(got[i].size(), 10000u);
    // Compares by position, so a lost or swapped message shows at the index where the order
    // breaks.
    ASSERT_EQ(got[i].substr(0, std::to_string(i).size()), std::to_string(i));
  }
}

namespace brv::rtc {
namespace {

// A connection told to refuse an address sends nothing there, whether the
// address comes in the peer's description or trickled; the same candidate
// without the rule is checked at once (the canary's proof).
TEST(RtcLoopback, ARefusedRemoteAddressIsSentNothing) {
  BRV_RTC_NETWORK_TEST();
  // Non-blocking, so that the counting loop below ends when the queue is empty instead of waiting
  // for more.
  const int canary = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  // The port in the address is zero, which lets the system choose a free one; getsockname then
  // reads it back for the candidates.
  ASSERT_EQ(::bind(canary, reinterpret_cast<sockaddr*>(&at), size), 0);
  ::getsockname(canary, reinterpret_cast<sockaddr*>(&at), &size);
  const std::string port = std::to_string(ntohs(at.sin_port));
  // Drains the socket and returns how many datagrams came in since the last call.
  const auto received = [canary] {
    int n = 0;
    char buffer[2048];
    while (::recv(canary, buffer, sizeof buffer, 0) > 0) ++n;
    return n;
  };
  // The refusing round comes first, so packets from the other round cannot be counted against it.
  for (const bool refuse : {true, false}) {
    SCOPED_TRACE(refuse ? "refused" : "taken");
    Configuration config = test::loopbackConfig();
    if (refuse)
      config.refusedAddress = [](const std::string& address, uint16_t) {
        // Decides by address alone, so it covers the candidate in the answer and the trickled one
        // alike.
        return address == "127.0.0.1";
      };
    PeerConnection a(config), b(test::loopbackConfig());
    Description::Media audio("audio", "0", Description::Direction::SendRecv);
    audio.addOpusCodec(111);
    a.addTrack(audio);
    // Carries the answer from b's callback to the test body. A promise can be set once, hence the
    // check of the description type in the callback.
    std::promise<std::string> answered;
    b.onLocalDescription([&](Description d) {
      if (d.type() == Description::Type::Answer) answered.set_value(d.generateSdp());
    });
    // Neither side learns the other's addresses: the canary, named in the
    // answer and trickled, is the only place a would send to.
    const auto withCandidate = [](const std::string& sdp, const std::string& candidate) {
      std::string text;
      for (size_t start = 0; start < sdp.size();) {
        const size_t end = sdp.find("\r\n", start);
        const std::string line = sdp.substr(start, end - start);
        if (line.rfind("a=candidate", 0) != 0 && line.rfind("a=end-of-candidates", 0) != 0)
          text += line + "\r\n";
        // A candidate belongs to a media section, so it is put right after that section's mid
        // line. With the single audio section here, it appears once.
        if (line.rfind("a=mid:", 0) == 0 && !candidate.empty()) text += candidate + "\r\n";
        start = end + 2;
      }
      return text;
    };
    a.setLocalDescription(Description::Type::Offer);
    b.setRemoteDescription(Description(withCandidate(a.localDescription()->generateSdp(), ""),
                                       Description::Type::Offer));
    // The promise holds its value from the moment it is set, so an answer that came before this
    // line is not lost.
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    a.setRemoteDescription(
        Description(withCandidate(future.get(),
                                  "a=candidate:1 1 UDP 2122260223 127.0.0.1 " + port + " typ host"),
                    Description::Type::Answer));
    a.addRemoteCandidate(
        Candidate("candidate:2 1 UDP 2122260222 127.0.0.1 " + port + " typ host", "0"));
    if (refuse) {
      // That nothing was sent can only be seen by waiting; the other round ends with the first
      // datagram.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      EXPECT_EQ(received(), 0);
    } else {
      EXPECT_TRUE(test::pollFor([&] { return received() > 0; }, 20000));
    }
  }
  ::close(canary);
}

}  // namespace
}  // namespace brv::rtc
