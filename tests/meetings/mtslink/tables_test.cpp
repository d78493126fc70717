#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "meetings/mtslink/dump.h"
#include "meetings/mtslink/links.h"
#include "meetings/mtslink/peer_list.h"
#include "meetings/mtslink/sdp_rewrite.h"
#include "meetings/mtslink/wire.h"

namespace brv::mtslink {
namespace {

Endpoints testEnds() {
  Endpoints e;
  e.serviceDomains = {"mts.brv.test", "webinar.brv.test"};
  e.webHost = "my.mts.brv.test";
  e.apiHost = "api.mts.brv.test";
  e.mediaHost = "rtc.mts.brv.test";
  return e;
}

TEST(MtsLinkLinks, ParsesAndNormalises) {
  struct Row {
    const char* text;
    bool ok;
    const char* url;
    const char* event;
    const char* session;
  };
  const Row rows[] = {
      {"https://mts.brv.test/111/2222", true, "https://my.mts.brv.test/j/111/2222", "2222", ""},
      {"https://events.MTS.brv.test:8443/j/abc/2222/session/3333?x=1#f", true,
       "https://my.mts.brv.test/j/abc/2222/session/3333", "2222", "3333"},
      {"  https://other.example/j/111/2222  ", true, "https://other.example/j/111/2222", "2222", ""},
      {"https://other.example/111/2222", false, "", "", ""},
      {"https://other.example/j/abc/2222/x/3333", true, "https://other.example/j/abc/2222/session/3333", "2222", "3333"},
      {"https://other.example/j/abc/2222/session/33a3", true, "https://other.example/j/abc/2222", "2222", ""},
      {"https://other.example/j/abc/22a2", false, "", "", ""},
      {"https://mts.brv.test/j/123456789", false, "", "", ""},
      {"mts.brv.test/j/1/2", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Row& r : rows) {
    Link link;
    link.url = "untouched";
    EXPECT_EQ(parseLink(r.text, link, testEnds()), r.ok) << r.text;
    if (!r.ok) {
      EXPECT_EQ(link.url, "untouched") << r.text;
      continue;
    }
    EXPECT_EQ(link.url, r.url) << r.text;
    EXPECT_EQ(link.event, r.event) << r.text;
    EXPECT_EQ(link.session, r.session) << r.text;
  }
}

TEST(MtsLinkWire, IdsTypesAndSegments) {
  const auto j = nlohmann::json::parse(R"({"a":"x","n":42,"f":12.9,"b":true,"o":{"k":1},"s":"yes"})");
  EXPECT_EQ(idMember(j, "a"), "x");
  EXPECT_EQ(idMember(j, "n"), "42");
  EXPECT_EQ(idMember(j, "f"), "12");
  EXPECT_EQ(idMember(j, "b"), "");
  EXPECT_EQ(idMember(j, "missing"), "");
  EXPECT_TRUE(boolOf(j, "s", true));  // a text where a flag should be is missing
  EXPECT_FALSE(boolOf(j, "s", false));
  EXPECT_TRUE(objectOf(j, "a").empty());
  EXPECT_EQ(percentEncode("Brivane Studio ü"), "Brivane%20Studio%20%C3%BC");
  EXPECT_EQ(pathSegment("2222").value_or("-"), "2222");
  EXPECT_EQ(pathSegment("a b+c").value_or("-"), "a%20b%2Bc");
  for (const char* bad : {"a/b", "..", "x..y", "a?b", "a#b", "a\\b", "a\nb", "a\x01", ""})
    EXPECT_FALSE(pathSegment(bad).has_value()) << bad;
}

const char* kOffer =
    "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1\r\na=group:LS 0 1\r\n"
    "a=ice-options:ice2,trickle\r\na=fingerprint:sha-256 AA:BB\r\n"
    "m=audio 50000 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 127.0.0.1\r\na=mid:0\r\n"
    "a=candidate:1 1 UDP 2122 127.0.0.1 50000 typ host\r\na=end-of-candidates\r\n"
    "m=video 50000 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 127.0.0.1\r\na=mid:1\r\n";

TEST(MtsLinkSdp, OfferRewriteGolden) {
  EXPECT_EQ(rewriteOffer(kOffer),
            "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1\r\n"
            "a=ice-options:trickle\r\na=fingerprint:sha-256 AA:BB\r\n"
            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\na=fingerprint:sha-256 AA:BB\r\n"
            "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=mid:1\r\na=fingerprint:sha-256 AA:BB\r\n");
}

TEST(MtsLinkSdp, AnswerRewriteDropsTcpAndRedirects) {
  const std::string answer =
      "v=0\ns=peer_42\r\na=candidate:1 1 udp 2122 10.0.0.5 40001 typ host\r\n"
      "a=candidate:2 1 TCP 1518 10.0.0.5 443 typ host tcptype passive\r\na=candidate:3 1 tcp 1 h 1 typ host\n"
      "a=candidate:4 1 udp 2122 10.0.0.6 40002 typ host\r\n\r\n";
  EXPECT_EQ(peerIdOf(answer), "peer_42");
  EXPECT_EQ(peerIdOf("v=0\r\ns=-\r\n"), "");
  const AnswerRewrite plain = rewriteAnswer(answer);
  EXPECT_EQ(plain.sdp,
            "v=0\r\ns=peer_42\r\na=candidate:1 1 udp 2122 10.0.0.5 40001 typ host\r\n"
            "a=candidate:4 1 udp 2122 10.0.0.6 40002 typ host\r\n");
  const AnswerRewrite proxied = rewriteAnswer(answer, 40000);
  EXPECT_NE(proxied.sdp.find("a=candidate:1 1 udp 2122 127.0.0.1 40000 typ host"), std::string::npos);
  EXPECT_EQ(proxied.sdp.find("10.0.0."), std::string::npos);
  EXPECT_EQ(proxied.lastTarget, "10.0.0.6 40002");
}

nlohmann::json parse(const char* text) { return nlohmann::json::parse(text); }

TEST(MtsLinkPeers, MergesBothListsPerUser) {
  const auto conferences = parse(R"([
    {"userId": 1, "user": {"nickname": "Ann"}, "publicKey": "ka", "hasVideo": true, "hasAudio": true},
    {"user": {"id": "2"}, "publicKey": "kb", "typeMedia": "conference", "hasStream": false, "hasVideo": true},
    {"userId": "me", "publicKey": "kme", "hasVideo": true},
    {"userId": 4, "publicKey": "kd", "isDeleted": true},
    {"publicKey": "knobody"}, 7, {"userId": 5, "user": "x", "hasVideo": "yes", "publicKey": 3}])");
  const auto screens = parse(R"([{"userId": 1, "publicKey": "sa", "typeMedia": "screensharing"}])");
  const PeerList l = mergePeers(conferences, screens, "me", "ka");
  ASSERT_EQ(l.peers.size(), 3u);
  EXPECT_EQ(l.peers[0].id, "1");
  EXPECT_EQ(l.peers[0].name, "Ann");
  EXPECT_TRUE(l.peers[0].hasVideo && l.peers[0].hasAudio && l.peers[0].screen && l.peers[0].speaking);
  EXPECT_EQ(l.peers[0].screenKey, "sa");
  EXPECT_EQ(l.peers[1].name, "2");  // no nickname: the id
  EXPECT_FALSE(l.peers[1].hasVideo);  // no stream: no video whatever the flag says
  EXPECT_EQ(l.peers[2].id, "5");  // wrong-typed members count as missing
  EXPECT_FALSE(l.peers[2].hasVideo);
  EXPECT_EQ(l.peers[2].name, "5");
  const StreamMap want = {{"ka", {"1", false}}, {"kb", {"2", false}}, {"sa", {"1", true}}};
  EXPECT_EQ(l.streams, want);
  EXPECT_TRUE(samePeers(mergePeers(conferences, screens, "me", "ka"), l.peers, l.streams));
  EXPECT_FALSE(samePeers(mergePeers(conferences, screens, "me", ""), l.peers, l.streams));
  EXPECT_TRUE(mergePeers(parse("{}"), parse("\"x\""), "", "").peers.empty());
}

TEST(MtsLinkPeers, PinsAndScreens) {
  std::vector<Peer> peers;
  std::map<std::string, int> wishes;
  for (int i = 0; i < 10; ++i) {
    Peer p;
    p.id = "u" + std::to_string(i);
    p.hasVideo = true;
    p.cameraKey = "k" + std::to_string(9 - i);
    peers.push_back(p);
    wishes[p.id] = 1;
  }
  peers[0].screen = true;
  peers[0].screenKey = "s0";
  wishes["u0#share"] = 1;
  wishes["u1#share"] = 1;  // not sharing: skipped
  wishes["#share"] = 1;    // a camera wish for the id "#share"
  wishes["ghost"] = 1;
  const Wanted w = wantedStreams(wishes, peers);
  EXPECT_EQ(w.cameras, (std::vector<std::string>{"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"}));
  EXPECT_EQ(w.screens, (std::map<std::string, std::string>{{"s0", "u0"}}));
  EXPECT_EQ(pinBody(w.cameras).substr(0, 30), R"({"hidePinned":false,"streams":)");
  EXPECT_EQ(pinBody({}), R"({"hidePinned":false,"streams":[""]})");
}

TEST(MtsLinkPeers, Switchers) {
  const Switchers s = readSwitchers(parse(R"({"seq": 7, "mainSpeaker": "ka", "switchers": [
      {"name": "abc-alias-2", "video": true}, {"name": "def", "video": false}, "x", {"name": "ghi"},
      {"name": "j", "video": true}]})"),
                                    3);
  ASSERT_TRUE(s.valid);
  EXPECT_EQ(s.seq, 7);
  EXPECT_EQ(s.keys, (std::vector<std::string>{"abc", "", ""}));
  EXPECT_EQ(s.mainSpeaker, "ka");
  EXPECT_EQ(readSwitchers(parse(R"({"switchers": []})"), 8).seq, 0);
  EXPECT_FALSE(readSwitchers(parse(R"({"switchers": {}})"), 8).valid);
  EXPECT_FALSE(readSwitchers(parse("[1]"), 8).valid);
}

TEST(MtsLinkDump, WritesOwnerOnlyFiles) {
  QTemporaryDir dir;
  qputenv("BRV_MTSLINK_DUMP", dir.path().toLocal8Bit());
  ASSERT_TRUE(dumpEnabled());
  dumpFile("offer.sdp", "v=0\r\n");
  dumpFile("offer.sdp", "v=0\r\ns=again\r\n");
  const QFileInfo f(dir.filePath("offer.sdp"));
  EXPECT_EQ(f.size(), 14);  // the second write replaced the first
  EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
  qunsetenv("BRV_MTSLINK_DUMP");
  EXPECT_FALSE(dumpEnabled());
}

}  // namespace
}  // namespace brv::mtslink
