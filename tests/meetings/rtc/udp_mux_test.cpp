// Connections that share one UDP port: three calls at once on one socket,
// each reaching its own peer; one closing while the others go on; the
// socket gone with the last. The router's choices on their own: STUN
// requests by ufrag, responses by transaction, the rest by learnt address,
// unknown datagrams dropped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/stun.h"
#include "meetings/rtc/udp_mux.h"
#include "rtc_netns.h"
#include "rtc_peers.h"

using namespace brv::rtc;
using brv::rtc::test::pollFor;

namespace {

// Whether a plain socket could bind the port on 127.0.0.1 now.
bool bindable(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Text messages one side has heard. They are added from a connection's thread and read by the
// test, so each method takes the lock; copy() returns a snapshot that can be walked without
// holding it.
struct Texts {
  std::mutex mutex;
  std::vector<std::string> all;
  void add(std::string t) {
    std::lock_guard lock(mutex);
    all.push_back(std::move(t));
  }
  bool has(const std::string& t) {
    std::lock_guard lock(mutex);
    return std::find(all.begin(), all.end(), t) != all.end();
  }
  std::vector<std::string> copy() {
    std::lock_guard lock(mutex);
    return all;
  }
};

// One call: a connection on the shared port and its own peer on a port of
// its own, with the data channel the offering side opens.
struct Call {
  std::unique_ptr<PeerConnection> host, peer;
  std::mutex mutex;
  std::shared_ptr<DataChannel> atPeer, atHost;
  Texts hostHeard, peerHeard;
  // Null until keep() has stored the channel for that side. The pointer is copied under the lock,
  // so the caller's channel stays alive after the lock is gone.
  std::shared_ptr<DataChannel> channel(bool host) {
    std::lock_guard lock(mutex);
    return host ? atHost : atPeer;
  }
  // Runs on the test's thread for the channel that side creates and in the onDataChannel callback
  // for the one that arrives. The message handler is set before the channel is stored, so once
  // open() sees a channel its messages are already being recorded. The handler refers to a list
  // inside this Call, so the Call has to outlive the channel's traffic. Binary messages are
  // ignored.
  void keep(bool host, std::shared_ptr<DataChannel> ch) {
    Texts& heard = host ? hostHeard : peerHeard;
    ch->onMessage([&heard](message_variant m) {
      if (auto* t = std::get_if<std::string>(&m)) heard.add(*t);
    });
    std::lock_guard lock(mutex);
    (host ? atHost : atPeer) = std::move(ch);
  }
  // Both ends of the channel have to be open, because the tests send in both directions straight
  // afterwards. Either pointer may still be null while the call is being set up.
  bool open() {
    auto h = channel(true), p = channel(false);
    return host->state() == PeerConnection::State::Connected && h && h->isOpen() && p && p->isOpen();
  }
};

// A range of a single port together with the mux flag makes each connection built from this ask
// for the same socket.
Configuration sharedConfig(uint16_t port) {
  Configuration c = test::loopbackConfig();
  c.portRangeBegin = c.portRangeEnd = port;
  c.enableIceUdpMux = true;
  return c;
}

}  // namespace

TEST(RtcUdpMux, ThreeCallsShareOnePortAndEachReachesItsOwnPeer) {
  BRV_RTC_NETWORK_TEST();
  constexpr uint16_t kPort = 40400;
  std::vector<std::unique_ptr<Call>> calls;
  for (int i = 0; i < 3; ++i) {
    auto call = std::make_unique<Call>();
    call->host = std::make_unique<PeerConnection>(sharedConfig(kPort));
    call->peer = std::make_unique<PeerConnection>(test::loopbackConfig());
    // The callbacks keep this plain pointer because `call` is moved into the vector below; the
    // Call itself stays at the same heap address.
    Call* c = call.get();
    // The first two answer their guest's offer; the third places the call
    // (controlling ICE on the shared socket).
    const bool hostOffers = i == 2;
    (hostOffers ? c->peer : c->host)->onDataChannel([c, hostOffers](std::shared_ptr<DataChannel> ch) {
      // The channel arrives at the side that did not offer: with hostOffers false it is the host
      // that receives it, so keep() is told true.
      c->keep(!hostOffers, std::move(ch));
    });
    // The offering side opens its channel before connectPeers makes the offer.
    c->keep(hostOffers, (hostOffers ? c->host : c->peer)->createDataChannel("call" + std::to_string(i)));
    if (hostOffers)
      test::connectPeers(*c->host, *c->peer);
    else
      test::connectPeers(*c->peer, *c->host);
    calls.push_back(std::move(call));
  }
  // The port is held as soon as the connections are wired, before any of them is known to be
  // connected.
  EXPECT_TRUE(UdpMux::held(kPort));
  for (size_t i = 0; i < calls.size(); ++i) {
    Call& c = *calls[i];
    SCOPED_TRACE(i);
    ASSERT_TRUE(pollFor([&] { return c.open(); })) << toString(c.host->state()) << " / " << toString(c.peer->state());
    ASSERT_FALSE(c.host->localCandidates().empty());
    // Sharing has to show in what the host advertises as well as in the selected pair below: no
    // host candidate may carry a port of its own.
    for (const auto& cand : c.host->localCandidates()) EXPECT_EQ(cand.port(), kPort) << cand.candidate();
    Candidate local, remote;
    ASSERT_TRUE(c.host->getSelectedCandidatePair(&local, &remote));
    EXPECT_EQ(local.port(), kPort);
    EXPECT_NE(remote.port(), kPort);
  }
  // Sends on all the calls before waiting for any, so their traffic mixes on the shared socket.
  // The heard lists are never cleared, so `round` tells a new message from one of an earlier
  // round, and `from` leaves out calls that have ended.
  auto exchange = [&](const std::string& round, size_t from) {
    for (size_t i = from; i < calls.size(); ++i) {
      calls[i]->channel(false)->send("to host " + std::to_string(i) + round);
      calls[i]->channel(true)->send("to peer " + std::to_string(i) + round);
    }
    for (size_t i = from; i < calls.size(); ++i) {
      Call& c = *calls[i];
      SCOPED_TRACE(i);
      EXPECT_TRUE(pollFor([&] { return c.hostHeard.has("to host " + std::to_string(i) + round); }));
      EXPECT_TRUE(pollFor([&] { return c.peerHeard.has("to peer " + std::to_string(i) + round); }));
      // Nothing of another call reaches this one.
      for (const auto& t : c.hostHeard.copy()) EXPECT_EQ(t.rfind("to host " + std::to_string(i), 0), 0u) << t;
      // rfind from position 0 matches only at the start of the text. The prefix leaves out the
      // round, so "to peer 1 first" still passes when the second round looks through the whole
      // list.
      for (const auto& t : c.peerHeard.copy()) EXPECT_EQ(t.rfind("to peer " + std::to_string(i), 0), 0u) << t;
    }
  };
  exchange(" first", 0);

  // The first call ends; the others carry on on the same socket.
  calls[0]->host->close();
  calls[0]->peer->close();
  EXPECT_TRUE(UdpMux::held(kPort));
  // The mux's own record and the system have to agree: two hosts still use the socket, so a plain
  // bind must fail.
  EXPECT_FALSE(bindable(kPort));
  exchange(" after one left", 1);
  for (size_t i = 1; i < calls.size(); ++i)
    EXPECT_EQ(calls[i]->host->state(), PeerConnection::State::Connected) << i;

  // The connections go while their Call still exists, since their callbacks point into it.
  for (auto& c : calls) {
    c->host.reset();
    c->peer.reset();
  }
  // Waits up to 10 seconds for both: the mux no longer lists the port, and a new socket can really
  // take it.
  EXPECT_TRUE(pollFor([&] { return !UdpMux::held(kPort) && bindable(kPort); }, 10000));
}

TEST(RtcUdpMux, APortHeldByAnotherProgramFallsBackToAnyPort) {
  BRV_RTC_NETWORK_TEST();
  constexpr uint16_t kPort = 40410;
  // A plain socket the mux knows nothing of stands in for the other program. It has to be bound
  // before `host` is built, or the host could get the port first.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  PeerConnection host(sharedConfig(kPort)), peer(test::loopbackConfig());
  auto channel = peer.createDataChannel("x");
  test::connectPeers(peer, host);
  EXPECT_TRUE(pollFor([&] { return channel->isOpen(); })) << toString(host.state());
  ASSERT_FALSE(host.localCandidates().empty());
  EXPECT_NE(host.localCandidates()[0].port(), kPort);
  // held() speaks of the mux's own sockets, so it is false here although the port is in use.
  EXPECT_FALSE(UdpMux::held(kPort));
  ::close(holder);
}

namespace {

// Counts datagrams delivered from the socket. Calling route() directly only returns the chosen
// listener and leaves the count alone, which is why one delivery is expected below after many
// route() calls. The count is atomic because the test polls it while datagrams come in.
struct Catcher : UdpMux::Listener {
  std::atomic<int> got{0};
  void muxDatagram(const Endpoint&, const uint8_t*, size_t) override { ++got; }
};

}  // namespace

TEST(RtcUdpMux, RoutesRequestsByUfragResponsesByTransactionTheRestByAddress) {
  BRV_RTC_NETWORK_TEST();
  constexpr uint16_t kPort = 40420;
  Catcher first, second;
  {
    auto mux = UdpMux::acquire(std::string("127.0.0.1"), kPort);
    // The second handle is a temporary that goes at the end of the statement, so `mux` is again
    // the only one and the end of the block can free the port.
    EXPECT_EQ(UdpMux::acquire(std::string("127.0.0.1"), kPort), mux);  // one socket per port
    mux->claimUfrag("abcd", &first);
    mux->claimUfrag("wxyz", &second);
    const Endpoint guest = *Endpoint::parse("127.0.0.1", 50000), stranger = *Endpoint::parse("127.0.0.1", 50001);
    // The guest's address belongs to `second` while the claimed transaction belongs to `first`, so
    // a route by the wrong key gives a visibly different listener.
    mux->claimAddress(guest, &second);
    const std::string tx = stun::newTransactionId();
    mux->claimTransaction(tx, &first);

    // The part of the user name before the colon is the ufrag that was claimed: "abcd:peer" goes
    // to the owner of "abcd". The mux is never given the password, so routing does not depend on
    // it.
    auto request = [](const std::string& user) {
      return stun::Builder(stun::kBindingRequest, stun::newTransactionId()).add(stun::kUsername, user).finish("pw");
    };
    const auto toFirst = request("abcd:peer"), toSecond = request("wxyz:peer"), unknown = request("nobody:peer"),
               noUser = stun::Builder(stun::kBindingRequest, stun::newTransactionId()).finish("");
    const auto claimedAnswer = stun::Builder(stun::kBindingSuccess, tx).addXorAddress(guest).finish("pw");
    const auto otherAnswer =
        stun::Builder(stun::kBindingSuccess, stun::newTransactionId()).addXorAddress(guest).finish("pw");
    const std::vector<uint8_t> dtls = {22, 0xFE, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<uint8_t> rtp = {0x80, 96, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};
    // Holds the bytes by reference; the messages above outlive the table.
    struct Case {
      const char* what;
      const std::vector<uint8_t>& bytes;
      Endpoint from;
      UdpMux::Listener* to;
    };
    // A request goes by ufrag alone: one with an unknown ufrag is dropped even from the guest's
    // claimed address. A response is looser: if its transaction is unclaimed it falls back to the
    // address, so the same bytes reach `second` from the guest and nobody from the stranger.
    const Case cases[] = {
        {"request by ufrag", toFirst, stranger, &first},
        {"request by ufrag, not by address", toFirst, guest, &first},
        {"second ufrag", toSecond, stranger, &second},
        {"unknown ufrag", unknown, guest, nullptr},
        {"request without USERNAME", noUser, guest, nullptr},
        {"response by transaction", claimedAnswer, guest, &first},
        {"response by address", otherAnswer, guest, &second},
        {"unclaimed response", otherAnswer, stranger, nullptr},
        {"DTLS by address", dtls, guest, &second},
        {"RTP by address", rtp, guest, &second},
        {"RTP from a stranger", rtp, stranger, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(mux->route(c.from, c.bytes.data(), c.bytes.size()), c.to) << c.what;

    // On the wire: an unknown ufrag is dropped, a known one delivered.
    const int client = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The client's own address was never claimed, so the RTP packet is dropped along with the
    // unknown ufrag. The deliverable request goes last.
    for (const auto* m : {&unknown, &rtp, &toFirst})
      ::sendto(client, m->data(), m->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    EXPECT_TRUE(pollFor([&] { return mux->counters().received == 3; }, 10000));
    EXPECT_TRUE(pollFor([&] { return first.got == 1; }, 10000));
    // Read only after all three datagrams were received and the last one delivered, so the count
    // has settled: three received less one delivered leaves two.
    EXPECT_EQ(mux->counters().dropped, 2u);
    EXPECT_EQ(second.got, 0);
    ::close(client);

    // Releasing a listener removes its ufrag and its transaction together. The request then has no
    // owner, and the response that went to `first` falls back to the guest's address.
    mux->release(&first);
    EXPECT_EQ(mux->route(stranger, toFirst.data(), toFirst.size()), nullptr);
    EXPECT_EQ(mux->route(guest, claimedAnswer.data(), claimedAnswer.size()), &second);  // by address now
    mux->release(&second);
    // The handle keeps the socket, not the listeners: with both released the port is still held
    // until `mux` goes out of scope.
    EXPECT_TRUE(UdpMux::held(kPort));
  }
  EXPECT_FALSE(UdpMux::held(kPort));
  EXPECT_TRUE(bindable(kPort));
}

namespace {

// Records who sent each datagram, in order of arrival. first() returns a copy under the lock and
// is empty until something has arrived.
struct SenderLog : UdpMux::Listener {
  std::mutex mutex;
  std::vector<Endpoint> from;
  void muxDatagram(const Endpoint& f, const uint8_t*, size_t) override {
    std::lock_guard lock(mutex);
    from.push_back(f);
  }
  std::optional<Endpoint> first() {
    std::lock_guard lock(mutex);
    return from.empty() ? std::nullopt : std::optional<Endpoint>(from[0]);
  }
};

}  // namespace

TEST(RtcUdpMux, WithoutABindAddressOneSocketTakesIpv4AndIpv6) {
  BRV_RTC_NETWORK_TEST();
  constexpr uint16_t kPort = 40430;
  auto mux = UdpMux::acquire(std::nullopt, kPort);
  SenderLog heard;
  mux->claimUfrag("dual", &heard);
  const auto request =
      stun::Builder(stun::kBindingRequest, stun::newTransactionId()).add(stun::kUsername, std::string("dual:x")).finish("");
  const int client = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(client, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ASSERT_TRUE(pollFor([&] { return heard.first().has_value(); }, 10000));
  // An IPv4 sender shows as IPv4 (not as a mapped IPv6 address), and an
  // answer sent to it arrives.
  const Endpoint sender = *heard.first();
  EXPECT_FALSE(sender.v6) << sender.text();
  EXPECT_EQ(sender.ip(), "127.0.0.1");
  const uint8_t reply[] = {0x80, 1, 2, 3};
  EXPECT_TRUE(mux->sendTo(sender, reply, sizeof reply));
  uint8_t buffer[16];
  // A lost reply fails the test after five seconds instead of blocking it in recv.
  timeval wait{5, 0};
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  EXPECT_EQ(::recv(client, buffer, sizeof buffer, 0), ssize_t(sizeof reply));
  ::close(client);
  // The IPv6 half runs only if the mux really got an IPv6 socket; with an IPv4 one there is
  // nothing to reach at ::1.
  if (mux->family() == AF_INET6) {
    const int six = ::socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 to6{};
    to6.sin6_family = AF_INET6;
    to6.sin6_port = htons(kPort);
    to6.sin6_addr = in6addr_loopback;
    ::sendto(six, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to6), sizeof to6);
    EXPECT_TRUE(pollFor([&] {
      // first() would still return the IPv4 sender, so the second entry is read directly, under
      // the same lock the listener writes with.
      std::lock_guard lock(heard.mutex);
      return heard.from.size() == 2 && heard.from[1].v6 && heard.from[1].ip() == "::1";
    }, 10000));
    ::close(six);
  }
  // `heard` is declared after `mux` and so is destroyed first; its claim has to be gone before
  // that.
  mux->release(&heard);
}

TEST(RtcStun, MessagesReadBackWithIntegrityAndFingerprint) {
  const Endpoint at = *Endpoint::parse("2001:db8::7", 4242);
  const std::string tx = stun::newTransactionId();
  auto bytes = stun::Builder(stun::kBindingRequest, tx)
                   .add(stun::kUsername, std::string("abcd:efgh"))
                   .add32(stun::kPriority, 1234)
                   .add(stun::kUseCandidate, nullptr, 0)
                   .add64(stun::kIceControlling, 99)
                   .addXorAddress(at)
                   .finish("secret");
  auto m = stun::parse(bytes.data(), bytes.size());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->transactionId, tx);
  EXPECT_EQ(m->username.value_or(""), "abcd:efgh");
  EXPECT_EQ(m->priority.value_or(0), 1234u);
  EXPECT_TRUE(m->useCandidate);
  EXPECT_TRUE(m->controlling);
  // STUN masks an IPv6 address with the transaction id as well as the fixed cookie, so reading it
  // back also shows that both directions use the same id.
  ASSERT_TRUE(m->mapped);
  EXPECT_EQ(m->mapped->text(), "[2001:db8::7]:4242");
  // parse() takes no password, so a parsed message is not yet an authenticated one; the caller has
  // to check integrity separately with the key it expects.
  EXPECT_TRUE(stun::integrityOk(bytes.data(), bytes.size(), *m, "secret"));
  EXPECT_FALSE(stun::integrityOk(bytes.data(), bytes.size(), *m, "guess"));
  // A changed byte fails the fingerprint; a cut message is no message.
  bytes[25] ^= 1;
  // Byte 25 lies past the 20-byte header and the 4-byte attribute header, inside the user name, so
  // the message still has its shape and only the checksum can tell.
  EXPECT_FALSE(stun::parse(bytes.data(), bytes.size()));
  EXPECT_FALSE(stun::parse(bytes.data(), 30));
  // Forty bytes are more than a STUN header needs, so the refusal comes from the content and not
  // from the length.
  const std::vector<uint8_t> dtls(40, 22);
  EXPECT_FALSE(stun::looks(dtls.data(), dtls.size()));
}
