#include <QStringList>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "call/call_service.h"
#include "call/guest_source.h"
#include "call/session.h"
#include "engine/engine.h"
#include "engine/switching/automation.h"
#include "state/input_state.h"
#include "support/test_support.h"

namespace brv::call {
namespace {

using nlohmann::json;

// A peer link that answers at once and records what the session sends.
struct FakePeers {
  struct Link : PeerLink {
    explicit Link(FakePeers& owner, PeerEvents events) : owner(owner), events(std::move(events)) {}
    void answer(const std::string& offer) override {
      if (offer.find("a=fail") != std::string::npos) throw std::runtime_error("the link refused");
      std::lock_guard lock(owner.mutex);
      owner.offers.push_back(offer);
      sdp = "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n";
      if (events.onGathered) events.onGathered();
    }
    std::string localSdp() const override {
      std::lock_guard lock(owner.mutex);
      return sdp;
    }
    bool sendControl(const std::string& text) override {
      std::lock_guard lock(owner.mutex);
      owner.sent.push_back(text);
      return true;
    }
    void close() override {}
    FakePeers& owner;
    PeerEvents events;
    std::string sdp;
  };

  FakePeers() {
    peerLinkFactory() = [this](const PeerSetup&, PeerEvents events) {
      auto link = std::make_unique<Link>(*this, std::move(events));
      std::lock_guard lock(mutex);
      links.push_back(link.get());
      return link;
    };
  }
  ~FakePeers() { peerLinkFactory() = nullptr; }
  std::vector<std::string> offersAnswered() {
    std::lock_guard lock(mutex);
    return offers;
  }
  std::vector<std::string> sentMessages() {
    std::lock_guard lock(mutex);
    return sent;
  }

  mutable std::mutex mutex;
  std::vector<Link*> links;
  std::vector<std::string> sent;
  std::vector<std::string> offers;
};

const char* kOffer = "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n";

struct Result {
  int status = 0;
  json body;
};

class GuestJoin : public ::testing::Test {
 protected:
  void SetUp() override {
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    switching::automation().fireTrigger = [this](Engine&, const std::string& key,
                                                 const std::string& event) {
      fired.push_back(key + ":" + event);
    };
    service = std::make_unique<CallService>(engine, CallService::Options{false});
    service->nowUs = [this] { return now; };
  }
  void TearDown() override {
    service.reset();
    switching::automation().fireTrigger = nullptr;
  }

  InputState& host(const std::string& key, const std::string& password,
                   const std::string& tab = "Host a Call") {
    InputState in;
    in.key = key;
    in.title = key;
    in.type = "VideoCall";
    in.source.call = CallSource{};
    in.source.call->password = password;
    in.source.call->tab = tab;
    Store::get().production.inputs.push_back(in);
    return Store::get().production.inputs.back();
  }

  // Joins and waits for the answer.
  Result join(const std::string& password, const std::string& sdp = kOffer,
              const QString& peer = "10.0.0.9", const char* name = "Ann") {
    Result result;
    bool answered = false;
    auto reply = std::make_shared<Reply>();
    reply->send = [&](int status, const QByteArray& body) {
      result.status = status;
      result.body = json::parse(body.toStdString(), nullptr, false);
      answered = true;
    };
    json body = {{"password", password}, {"name", name}};
    if (!sdp.empty()) body["sdp"] = sdp;
    service->joinGuest(body, peer, reply, {});
    test::waitFor([&] { return answered; }, 10000);
    return result;
  }

  Engine engine;
  FakePeers peers;
  std::unique_ptr<CallService> service;
  std::vector<std::string> fired;
  std::int64_t now = 1000000000;
};

TEST_F(GuestJoin, RefusalsTable) {
  host("pw", "1234567890");
  host("open", "");
  host("client", "secret", "Connect to Call");
  struct Case {
    const char* password;
    std::string sdp;
    int status;
    const char* error;
  } cases[] = {
      {"wrong", "", 400, "Missing offer"},
      {"", kOffer, 403, "This call needs a password"},
      {"secret", kOffer, 403, "Invalid password or no free Brivane Call input"},
      {"1234567890", std::string(kOffer) + "a=x:" + std::string(70000, 'y') + "\r\n", 400,
       "The offer is too large"},
      {"1234567890", "v=0\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n", 400,
       "The offer contains no audio or video"},
      {"1234567890", "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n", 400,
       "This browser cannot send H.264 video (required by Brivane Call)"},
      {"1234567890", std::string(kOffer) + "a=fail\r\n", 400, "the link refused"},
  };
  for (const Case& c : cases) {
    const Result r = join(c.password, c.sdp, "10.0.0.1");
    EXPECT_EQ(r.status, c.status) << c.error;
    EXPECT_EQ(r.body, json({{"error", c.error}, {"ok", false}})) << c.error;
  }
  // The refused sessions were hung up.
  EXPECT_TRUE(test::waitFor([&] { return service->calls().empty(); }));
  peerLinkFactory() = nullptr;
  const Result none = join("1234567890", kOffer, "10.0.0.2");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(none.body["error"], "This Brivane has no call media engine");
}

TEST_F(GuestJoin, EightRefusalsAMinuteThenTooManyAttempts) {
  host("pw", "1234567890");
  const std::int64_t first = now;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(join("guess" + std::to_string(i)).status, 403);
    now += 1000000;
  }
  // Neither a missing offer nor an empty password counts.
  EXPECT_EQ(join("guess", "").status, 400);
  const Result limited = join("1234567890");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.body["error"], "Too many attempts — try again in a minute");
  EXPECT_EQ(join("1234567890", kOffer, "10.0.0.10").status, 200);  // another address
  now = first + 60000001;
  EXPECT_EQ(join("guess-again").status, 403);
  EXPECT_EQ(join("also-wrong").status, 429);
}

// Guesses from many addresses pass every address's count: over all of
// them together, once 24 failed within a minute, a guest that guessed wrong
// waits a rising time before its next try and the guests that have not
// joined before take one turn a second between them, while one that joined
// before still joins, a newcomer with the right password joins on its
// turn, and once the guessing stops everyone joins within 30 s. The
// addresses' refusals stay within their bound however many guess.
TEST_F(GuestJoin, GuessesFromManyAddressesWaitTogether) {
  host("pw", "1234567890");
  ASSERT_EQ(join("1234567890", kOffer, "10.0.9.1").status, 200);
  std::vector<int> statuses;
  for (int i = 0; i < 5000; ++i) {
    const std::string guest = "10.8." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    statuses.push_back(join("guess", kOffer, guest.c_str()).status);
    now += 2000;
  }
  const auto refused = std::count(statuses.begin(), statuses.end(), 403);
  EXPECT_GE(refused, 25);
  EXPECT_LE(refused, 24 + 10 + 1) << "about one a second past the 24";
  EXPECT_EQ(refused + std::count(statuses.begin(), statuses.end(), 429), 5000);
  EXPECT_EQ(join("1234567890", kOffer, "10.0.9.1").status, 200) << "a guest that joined";
  EXPECT_EQ(join("1234567890", kOffer, "10.8.0.1").status, 429) << "a guesser waits";
  now += 1000000;
  EXPECT_EQ(join("1234567890", kOffer, "10.0.9.2").status, 200) << "a newcomer on its turn";
  // Once guessing stops, guests join as before within 30 s.
  now += 29LL * 1000000;
  EXPECT_EQ(join("1234567890", kOffer, "10.8.0.1").status, 200);
}

TEST_F(GuestJoin, AnswerSessionEventsAndHangUp) {
  host("pw", "1234567890");
  // 61 characters with a line break in them.
  const std::string longName = "  " + std::string(30, 'n') + "\n" + std::string(30, 'n') + "  ";
  const Result r = join("1234567890", kOffer, "10.0.0.9", longName.c_str());
  ASSERT_EQ(r.status, 200);
  EXPECT_TRUE(r.body["id"].is_string());
  EXPECT_EQ(r.body["ok"], true);
  EXPECT_EQ(r.body["settings"]["type"], "settings");
  EXPECT_EQ(r.body["settings"]["video"]["maxKbps"], 1500);
  const std::string id = r.body["id"];
  const std::uint64_t serial = std::stoull(id);
  const CallEntry& entry = service->calls().at("pw");
  EXPECT_EQ(entry.name, std::string(30, 'n') + " " + std::string(29, 'n'));
  // Connected: the trigger fires, the input carries the guest's name.
  service->onSessionState(serial, 1);
  EXPECT_EQ(fired, std::vector<std::string>({"pw:OnCallConnected"}));
  EXPECT_TRUE(Store::get().input("pw")->source.call->connected);
  EXPECT_EQ(service->chat().back().text.toStdString(), entry.name + " connected");
  // Control messages: text that is no message changes nothing; chat is
  // kept and cut at a character boundary; the sender gets nothing back.
  const std::size_t lines = service->chat().size();
  static QStringList logged;
  logged.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
  service->onSessionControl(serial, "not json");
  qInstallMessageHandler(previous);
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].startsWith("Brivane Call: ignored a control message")) << logged[0].toStdString();
  service->onSessionControl(serial, R"({"type":"settings","video":{"width":99999,"height":5}})");
  EXPECT_EQ(service->chat().size(), lines);
  std::string text(999, 'a');
  text += "\xC3\xA9" + std::string(9000, 'b');
  service->onSessionControl(serial, json({{"type", "chat"}, {"text", text}}).dump());
  EXPECT_EQ(service->chat().back().text.toUtf8().size(), 999);
  EXPECT_TRUE(peers.sentMessages().empty());
  // A host line goes to the guest as it is typed.
  service->sendChat("<b>bold</b>", "Host");
  EXPECT_EQ(peers.sentMessages().back(), R"({"from":"Host","text":"<b>bold</b>","type":"chat"})");
  // The guest leaves with its id, given as a number, and the password.
  service->guestLeft(json({{"id", serial}, {"password", "wrong"}}));
  EXPECT_EQ(service->calls().size(), 1u);
  service->guestLeft(json({{"id", serial}, {"password", "1234567890"}}));
  EXPECT_TRUE(service->calls().empty());
  EXPECT_EQ(fired.back(), "pw:OnCallDisconnected");
  EXPECT_FALSE(Store::get().input("pw")->source.call->connected);
  EXPECT_EQ(Store::get().input("pw")->title, "Brivane Call");
}

// A guest elsewhere whose offer names this machine's addresses: the link
// is given none of them, so it sends no check to a service of this
// machine; its own addresses and names stay, and a guest on this machine
// keeps its loopback candidates.
TEST_F(GuestJoin, AGuestElsewhereLeadsTheLinkToNoAddressOfThisMachine) {
  host("pw", "1234567890");
  const std::string lan = "a=candidate:1 1 UDP 2122260223 10.0.0.9 50000 typ host\r\n";
  const std::string name = "a=candidate:2 1 UDP 2122260223 f00d.local 50001 typ host\r\n";
  const std::string loopback =
      "a=candidate:3 1 UDP 2122260223 127.0.0.1 8112 typ host\r\n"
      "a=candidate:4 1 UDP 2122260223 ::1 8112 typ host\r\n"
      "a=candidate:5 1 UDP 2122194687 0.0.0.0 8112 typ host\r\n"
      "a=candidate:6 1 TCP 1518280447 127.0.0.2 9 typ host tcptype active\r\n";
  const std::string offer = std::string(kOffer) + lan + loopback + name + "a=end-of-candidates\r\n";
  ASSERT_EQ(join("1234567890", offer, "10.0.0.9").status, 200);
  ASSERT_EQ(peers.offersAnswered().size(), 1u);
  EXPECT_EQ(peers.offersAnswered()[0],
            std::string(kOffer) + lan + name + "a=end-of-candidates\r\n");
  ASSERT_EQ(join("1234567890", offer, "127.0.0.1").status, 200);
  ASSERT_EQ(peers.offersAnswered().size(), 2u);
  EXPECT_EQ(peers.offersAnswered()[1], offer);
}

TEST_F(GuestJoin, SharedPasswordsTakeFreeInputsThenTakeOver) {
  host("one", "shared");
  host("two", "shared");
  ASSERT_EQ(join("shared").status, 200);
  ASSERT_EQ(join("shared").status, 200);
  EXPECT_EQ(service->calls().size(), 2u);
  const std::uint64_t firstSerial = service->calls().at("one").serial;
  ASSERT_EQ(join("shared").status, 200);
  // The third guest took over the first input; its peer was told "bye".
  EXPECT_NE(service->calls().at("one").serial, firstSerial);
  EXPECT_TRUE(test::waitFor([&] {
    const auto sent = peers.sentMessages();
    return std::find(sent.begin(), sent.end(), R"({"type":"bye"})") != sent.end();
  }));
}

TEST_F(GuestJoin, ADroppedGuestIsAwaitedThenForgotten) {
  host("pw", "1234567890");
  Result r = join("1234567890");
  std::uint64_t serial = std::stoull(r.body["id"].get<std::string>());
  service->onSessionState(serial, 1);
  service->onSessionState(serial, 0);
  now += 7000000;
  service->tick();
  EXPECT_TRUE(service->calls().empty());
  EXPECT_EQ(service->lost().count("pw"), 1u);
  EXPECT_EQ(fired.size(), 1u);  // no disconnection yet
  EXPECT_EQ(service->chat().back().text, "Ann connection lost — waiting for it to come back");
  EXPECT_TRUE(service->chat().back().system);
  // Back within the grace time: no trigger, " reconnected".
  r = join("1234567890");
  serial = std::stoull(r.body["id"].get<std::string>());
  service->onSessionState(serial, 1);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_EQ(service->chat().back().text, "Ann reconnected");
  // A failure, then no return within 15 s.
  service->onSessionState(serial, -1);
  now += 16000000;
  service->tick();
  EXPECT_TRUE(service->lost().empty());
  EXPECT_EQ(fired.back(), "pw:OnCallDisconnected");
  EXPECT_EQ(service->chat().back().text, "Ann disconnected");
  // Away from the guest: hung up, awaited back.
  r = join("1234567890");
  serial = std::stoull(r.body["id"].get<std::string>());
  service->onSessionState(serial, 1);
  EXPECT_EQ(service->chat().back().text, "Ann connected");
  service->onSessionControl(serial, R"({"type":"away"})");
  EXPECT_TRUE(service->calls().empty());
  EXPECT_EQ(service->lost().count("pw"), 1u);
  // "bye" from the operator's side: the input turns idle at once.
  service->hangupCall("pw");
  EXPECT_TRUE(service->lost().empty());
}

TEST(HostCandidates, AddedWhereTheAnswerAllowsThem) {
  const std::string two = "v=0\r\nm=audio 9 X\r\na=mid:0\r\nm=video 9 X\r\na=mid:1\r\n";
  const std::string line =
      "a=candidate:brv1 1 UDP 1694498815 192.168.1.20 8443 typ srflx raddr 0.0.0.0 rport 0\r\n";
  EXPECT_EQ(withHostCandidates(two, {"192.168.1.20"}, 8443),
            "v=0\r\nm=audio 9 X\r\na=mid:0\r\n" + line + "m=video 9 X\r\na=mid:1\r\n");
  const std::string ended = "v=0\r\nm=audio 9 X\r\na=end-of-candidates\r\n";
  EXPECT_EQ(withHostCandidates(ended, {"192.168.1.20"}, 8443),
            "v=0\r\nm=audio 9 X\r\n" + line + "a=end-of-candidates\r\n");
  const std::string has = "v=0\r\nm=audio 9 X\r\na=candidate:1 1 UDP 1 192.168.1.20 8443 typ host\r\n";
  EXPECT_EQ(withHostCandidates(has, {"192.168.1.20"}, 8443), has);
  EXPECT_EQ(withHostCandidates(two, {}, 8443), two);
  EXPECT_EQ(withHostCandidates("v=0\r\n", {"192.168.1.20"}, 8443), "v=0\r\n");
}

TEST(CallPasswords, ComparedByValue) {
  EXPECT_TRUE(samePassword("1234567890", "1234567890"));
  EXPECT_FALSE(samePassword("1234567890", "1234567891"));
  EXPECT_FALSE(samePassword("123456789", "1234567890"));
  EXPECT_EQ(jsonField(json({{"id", 17}}), "id"), "17");
  EXPECT_EQ(jsonField(json({{"id", 17.9}}), "id"), "17");
  EXPECT_EQ(jsonField(json({{"id", true}}), "id"), "");
  EXPECT_EQ(jsonField(json::array(), "id"), "");
  EXPECT_EQ(errorJson("x\"y"), R"({"error":"x\"y","ok":false})");
}

}  // namespace
}  // namespace brv::call
