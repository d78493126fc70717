// The client's own tables: control frames, stream targets, roster deltas,
// callback URLs and send limits, call ends, mid renaming, packed bodies.
#include <gtest/gtest.h>

#include <zlib.h>
#include <QCoreApplication>

#include "meetings/media/video_sender.h"
#include "probe.h"

namespace brv::teams {
namespace {

using json = nlohmann::json;

TEST(TeamsControlFrame, WriteAndRead) {
  // The sequence 0x1234 lands in bytes 3 and 4 and the -2 in bytes 6 to 9, both with the high byte
  // first. The second byte is an offset: 0x0F points at byte 15, and the payload starts right
  // after it, which gives 16 + 3 = 19 bytes.
  const std::vector<std::uint8_t> f = controlFrame(0x1234, -2, "[1]");
  const std::vector<std::uint8_t> head = {0x10, 0x0F, 0x92, 0x12, 0x34, 0x00, 0xFF, 0xFF,
                                          0xFF, 0xFE, 0x01, 0xFF, 0xFF, 0xFF, 0xFC, 0x01};
  ASSERT_EQ(f.size(), 19u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), f.begin()));
  std::string payload;
  ASSERT_TRUE(readControlFrame(f.data(), f.size(), payload));
  EXPECT_EQ(payload, "[1]");
  // Each refused frame breaks one rule of the reader. The accepted one has a shorter header: its
  // offset 0x0C points at byte 12, so the reader has to follow the offset and not assume the 16
  // bytes that controlFrame writes.
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool ok;
  } cases[] = {
      {{0x00, 0x0C, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, '[', ']'}, true},  // top bits 00
      {{0x10, 0x0F, 0x92, 0, 0, 0, 0, 0, 0, 0, 0}, false},                    // 11 bytes
      {{0x10, 0x20, 0x92, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, false},           // offset past end
      {{0x10, 0x0C, 0x93, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, false},           // other kind
      {{0x10, 0x0C, 0x92, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02}, false},           // other payload
  };
  for (const Case& c : cases)
    EXPECT_EQ(readControlFrame(c.bytes.data(), c.bytes.size(), payload), c.ok);
}

TEST(TeamsControlPlane, MacroblocksAndFmtp) {
  // Counts 16 by 16 blocks of a 16:9 picture, with part blocks rounded up. 360 lines are 640 wide:
  // 40 columns by 22.5 rows, taken as 23, make 920. 1080 lines give 120 by 68, which is 8160.
  for (const auto& [h, mb] :
       std::vector<std::pair<int, int>>{{180, 240}, {360, 920}, {720, 3600}, {1080, 8160}})
    EXPECT_EQ(macroblocks(h), mb) << h;
  EXPECT_EQ(fmtpValue("max-br=2000;max-fps=1500", "max-fps"), 1500);
  // A missing key reads as -1 and a key with an empty value as 0, so a caller can tell the two
  // apart.
  EXPECT_EQ(fmtpValue("max-br=2000", "max-fps"), -1);
  EXPECT_EQ(fmtpValue("max-fs=", "max-fs"), 0);
}

TEST(TeamsControlPlane, TargetsKeepFillAndAsk) {
  Teams teams({});
  TeamsProbe p{teams};
  p.meetingPc();
  // Two slots for camera video and one, flagged true, for a screen share.
  p.slots() = {TeamsProbe::slot("1", false, 101), TeamsProbe::slot("2", false, 102),
               TeamsProbe::slot("3", true, 103)};
  // Only streams the participant sends can fill a slot: a offers a camera and a share, b a camera,
  // and c merely receives.
  teams.onRoster(json::parse(R"({"participants":{
    "8:a":{"state":"active","endpoints":{"e":{"call":{"mediaStreams":[
      {"type":"video","direction":"sendonly","sourceId":11},
      {"type":"applicationsharing-video","direction":"sendonly","sourceId":7}]}}}},
    "8:b":{"state":"active","endpoints":{"e":{"call":{"mediaStreams":[
      {"type":"video","direction":"sendonly","sourceId":12}]}}}},
    "8:c":{"state":"active","endpoints":{"e":{"call":{"mediaStreams":[
      {"type":"video","direction":"recvonly","sourceId":13}]}}}}}})"));
  // Before the control plane answers, slots are assigned but nothing is asked.
  teams.setWishes({{"8:b", 100}, {"8:c", 720}, {"8:a#share", 360}, {"8:x", 720}});
  // The share wish of a does not use up a camera slot, so b gets the first one. 8:x is not in the
  // roster and gets none.
  EXPECT_EQ(p.slots()[0].peerId, "8:b");
  EXPECT_EQ(p.slots()[1].peerId, "");  // c sends no video
  EXPECT_EQ(p.slots()[2].peerId, "8:a");
  EXPECT_EQ(p.slots()[2].source, 7);
  EXPECT_EQ(p.videoControlSeq(), 0);
  // Kept to show later that b's slot was left untouched and not released and assigned again.
  const std::uint64_t serial = p.slots()[0].targetSerial;
  p.meeting().controlReady = true;
  teams.applyTargets();
  // One request for each filled slot, b's camera and a's share; the empty slot asks nothing.
  EXPECT_EQ(p.videoControlSeq(), 2);
  EXPECT_EQ(p.slots()[0].askedHeight, 180);   // limited to 180..1080
  EXPECT_EQ(p.slots()[2].askedHeight, 1080);  // a share is always asked at 1080
  teams.applyTargets();
  EXPECT_EQ(p.videoControlSeq(), 2);  // the same wishes ask nothing again
  // A new wish in key order: "8:a" comes before "8:b", but b keeps its slot.
  teams.setWishes({{"8:a", 2000}, {"8:b", 100}});
  EXPECT_EQ(p.slots()[0].peerId, "8:b");
  // An unchanged serial means the slot kept its target through the new wishes. Filling slots
  // afresh in key order would have moved b to the second slot.
  EXPECT_EQ(p.slots()[0].targetSerial, serial);
  EXPECT_EQ(p.slots()[1].peerId, "8:a");
  // The wish of 2000 is cut to the upper limit.
  EXPECT_EQ(p.slots()[1].askedHeight, 1080);
  EXPECT_EQ(p.slots()[2].peerId, "");
  EXPECT_EQ(p.slots()[2].askedSource, 7);  // a slot that loses its owner keeps its request
}

TEST(TeamsRoster, Deltas) {
  Teams teams({});
  TeamsProbe p{teams};
  // The client's own entry must not be listed as a peer, whatever state it reports.
  p.selfId() = "8:me";
  int reported = 0;
  Teams::Events events;
  const auto roster = [&](const char* text) { teams.onRoster(json::parse(text)); };
  roster(R"({"participants":{
    "8:me":{"state":"inactive"},
    "8:b":{"state":"active","details":{"displayName":""},"endpoints":{"e1":{"endpointState":{"state":{}},
      "call":{"mediaStreams":[{"type":"audio","direction":"recvonly"},
        {"type":"video","direction":"recvonly","sourceId":5},
        {"type":"applicationsharing-video","direction":"inactive","sourceId":6}]}},
      "e2":{"endpointState":{"state":{"isMuted":false}},"call":{}}}},
    "8:a":{"state":"active","details":{"displayName":"Ann"},"endpoints":{"e":{"call":{"mediaStreams":[
      {"type":"audio","direction":"sendrecv","sourceId":3},
      {"type":"video","label":"other","direction":"sendonly","sourceId":9},
      {"type":"video","direction":"sendrecv","serverMuted":true,"sourceId":4}]}}}},
    "8:d":{"state":"active","endpoints":{"e":{"nocall":1}}}}})");
  // Of the four participants only two remain: one is the client itself, and 8:d has no endpoint
  // with a call. The parsed JSON object is walked in key order, so 8:a comes first although the
  // text names 8:b first.
  auto peers = teams.peers();
  ASSERT_EQ(peers.size(), 2u);
  EXPECT_EQ(peers[0].id, "8:a");
  EXPECT_EQ(peers[0].name, "Ann");
  EXPECT_EQ(peers[0].audioSource, 3);
  // The stream labelled "other" (source 9) comes earlier in the list but is passed over for the
  // unlabelled one.
  EXPECT_EQ(peers[0].videoSource, 4);
  // The source number stays known while the picture counts as off.
  EXPECT_FALSE(peers[0].video);  // muted by the service
  EXPECT_FALSE(peers[0].audio);  // no endpoint says unmuted
  // An empty display name falls back to the id.
  EXPECT_EQ(peers[1].name, "8:b");
  // A stream the peer only receives gives no source. The inactive share below is treated the same
  // way.
  EXPECT_EQ(peers[1].audioSource, -1);
  EXPECT_TRUE(peers[1].audio);  // its second endpoint is unmuted
  EXPECT_EQ(peers[1].shareSource, -1);
  EXPECT_FALSE(peers[1].sharing);

  // The speaker flag survives updates; a leaver comes back at the end.
  teams.onMcp(json::parse(R"({"type":"dsh","history":[{"sourceId":3}]})"));
  EXPECT_TRUE(teams.peers()[0].speaking);
  roster(R"({"participants":{"8:a":{"state":"active","endpoints":{"e":{"call":{}}}},
             "8:b":{"state":"gone"}}})");
  // This update carried no streams for 8:a, so the flag is kept with the peer and not worked out
  // again from its sources.
  EXPECT_TRUE(teams.peers()[0].speaking);
  ASSERT_EQ(teams.peers().size(), 1u);
  // A roster message is a delta: 8:a is not named here and stays.
  roster(R"({"participants":{"8:b":{"state":"active","endpoints":{"e":{"call":{}}}}}})");
  ASSERT_EQ(teams.peers().size(), 2u);
  EXPECT_EQ(teams.peers()[1].id, "8:b");
  // An empty history means nobody speaks, so the flag is cleared here and not only when another
  // speaker takes over.
  teams.onMcp(json::parse(R"({"type":"dsh","history":[]})"));
  EXPECT_FALSE(teams.peers()[0].speaking);

  // Members of the wrong type read as absent; the client keeps going.
  for (const char* junk : {R"({"participants":[1]})", R"({"participants":{"8:z":"x"}})",
                           R"({"participants":{"8:z":{"state":"active","endpoints":{"e":{"call":
                              {"mediaStreams":{"x":1}}}}}}})",
                           R"({"participants":{"8:y":{"state":"active","details":5,"endpoints":
                              {"e":{"call":{"mediaStreams":[7,{"type":3,"sourceId":"9"}]}}}}}})",
                           "null", "[]"})
    teams.onRoster(json::parse(junk));
  peers = teams.peers();
  // Two of the six messages add a peer: 8:z despite a stream list of the wrong type, and 8:y
  // despite its bad details. The others change nothing, and 8:a and 8:b stay.
  ASSERT_EQ(peers.size(), 4u);
  EXPECT_EQ(peers[3].id, "8:y");
  EXPECT_EQ(peers[3].name, "8:y");
  // The source number came as the string "9", which is not converted.
  EXPECT_EQ(peers[3].videoSource, -1);
  (void)reported;
}

TEST(TeamsCallbacks, UrlsAndSendLimits) {
  Teams teams({});
  TeamsProbe p{teams};
  // The same path gives a new URL on each call. The part that differs has a fixed length, and the
  // path comes last with a closing slash.
  const QString a = teams.callback(QStringLiteral("call/acceptance"));
  const QString b = teams.callback(QStringLiteral("call/acceptance"));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a.endsWith(QStringLiteral("/call/acceptance/")));

  p.videoSender() = std::make_unique<media::VideoSender>();
  // The user's own wish. The sender gets the smaller of this and the service's cap, so a later cap
  // can lower it but never raise it above 2000.
  p.sendKbps() = 2000;
  p.sendFps() = 30;
  // The rows run in order against one client, and a cap stays until a later row replaces it; that
  // is why the last row, which names nothing known, still expects all the earlier values. A cap of
  // 0 means none was given yet. max-fs counts macroblocks of 256 pixels: 3600 * 256 = 921600.
  struct Case {
    const char* params;
    int capKbps, capFps, kbps, fps, pixels;
  } cases[] = {
      {"max-br=100", 150, 0, 150, 30, 0},          {"max-br=2000", 2400, 0, 2000, 30, 0},
      {"max-fps=100", 2400, 5, 2000, 5, 0},        {"max-fps=6000", 2400, 30, 2000, 30, 0},
      {"max-fs=3600", 2400, 30, 2000, 30, 921600}, {"nothing=1", 2400, 30, 2000, 30, 921600},
  };
  for (const Case& c : cases) {
    // The extra 5 in the list is not an object and must be passed over without losing the entry
    // beside it.
    teams.onCallback("call/controlVideoStreaming",
                     {{"controlVideoStreaming",
                       {{"controlInfo", json::array({{{"fmtParams", c.params}}, 5})}}}});
    EXPECT_EQ(teams.capKbps(), c.capKbps) << c.params;
    EXPECT_EQ(teams.capFps(), c.capFps) << c.params;
    EXPECT_EQ(p.videoSender()->maxKbps, c.kbps) << c.params;
    EXPECT_EQ(p.videoSender()->fps, c.fps) << c.params;
    EXPECT_EQ(p.videoSender()->maxPixels, c.pixels) << c.params;
  }
  // The caps hold for later wishes too: 4000 is cut to the 2400 set by the table, while 800 lies
  // below it and passes unchanged.
  teams.setSendRate(4000, 30);
  EXPECT_EQ(p.videoSender()->maxKbps, 2400);
  teams.setSendRate(800, 30);
  EXPECT_EQ(p.videoSender()->maxKbps, 800);
  p.videoSender().reset();
}

TEST(TeamsCallbacks, CallEndMessages) {
  // The rows show which reason wins. Code 410 means removed even for someone still in the lobby.
  // Otherwise being in the lobby without ever being admitted gives the lobby message with its
  // phrase. The lobby flag alone is not enough once admitted is set. A code or phrase of the wrong
  // type is ignored, and so is a body that is no object.
  struct Case {
    bool lobby, admitted;
    const char* body;
    const char* message;
  } cases[] = {
      {true, false, R"({"callEnd":{"code":410}})", "Brivane was removed from the meeting"},
      {true, false, R"({"callEnd":{"code":0,"phrase":"x"}})",
       "Nobody let Brivane into the meeting (x)"},
      {true, true, R"({"conversationEnd":{}})", "The meeting ended"},
      {false, false, R"({"callEnd":{"code":"403","phrase":7}})", "The meeting ended"},
      {false, false, R"("junk")", "The meeting ended"},
  };
  for (const Case& c : cases) {
    std::string seen;
    Teams::Events events;
    // State and detail are joined into one string, so a single comparison checks both and an empty
    // string means no report.
    events.onState = [&](const std::string& s, const std::string& d) { seen = s + " " + d; };
    Teams teams(events);
    TeamsProbe p{teams};
    p.state() = "waiting";
    p.inLobby() = c.lobby;
    p.admitted() = c.admitted;
    teams.onCallback("call/end", json::parse(c.body));
    EXPECT_EQ(seen, std::string("closed ") + c.message) << c.body;
    EXPECT_EQ(teams.state(), "closed");
    // A second failure is not reported.
    seen.clear();
    p.fail("again");
    EXPECT_EQ(seen, "");
  }
}

TEST(TeamsCallbacks, DispatchIgnoresOtherCallAgents) {
  Teams teams({});
  TeamsProbe p{teams};
  p.state() = "waiting";
  p.callAgentId() = Teams::newUuid();
  // The body is a string that holds JSON of its own, so the receiver has to parse twice. The two
  // frames differ only in the agent part of the URL, so nothing else can explain the different
  // outcome.
  const auto frame = [&](const std::string& agent) {
    const json request = {{"id", 1},
                          {"url", "https://t.test/u/x/callAgent/" + agent + "/0000abcd/call/end/"},
                          {"body", R"({"callEnd":{"code":0}})"}};
    return QByteArray::fromStdString("3:::" + request.dump());
  };
  teams.onTrouter(frame("someone-else"));
  EXPECT_EQ(teams.state(), "waiting");
  teams.onTrouter(frame(teams.callAgent()));
  EXPECT_EQ(teams.state(), "closed");
}

// The mid is matched as a whole word: "data" changes in both the group line and its own mid line,
// while "data2" keeps its name in both. Renaming only one of the two lines would leave the group
// pointing at a mid that no longer exists.
TEST(TeamsCallStart, RenameMid) {
  const std::string text = "a=group:BUNDLE 0 data data2\r\na=mid:data\r\na=mid:data2\r\n";
  EXPECT_EQ(Teams::renameMid(text, "data", "3"),
            "a=group:BUNDLE 0 3 data2\r\na=mid:3\r\na=mid:data2\r\n");
  EXPECT_EQ(Teams::renameMid(text, "zz", "3"), text);
  EXPECT_EQ(Teams::newUuid().size(), 36u);
}

// Packs `data` written `repeat` times in a row without ever building the whole input in memory.
// Window bits of 31 are the largest window, 15, plus 16, which makes zlib write a gzip header and
// trailer.
QByteArray gzipOf(const QByteArray& data, size_t repeat = 1) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  QByteArray out;
  char buf[65536];
  // Runs once more than `repeat`: the last pass feeds no input and only finishes the stream.
  for (size_t i = 0; i <= repeat; ++i) {
    const bool last = i == repeat;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = last ? 0 : uInt(data.size());
    // A completely filled buffer may mean more output is waiting, so deflate is called again until
    // it leaves room.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buf, int(sizeof buf - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

TEST(TeamsPushChannel, PackedBodies) {
  const QByteArray text = "{\"roster\":{}}";
  // The second argument is the most bytes the unpacked body may have.
  EXPECT_EQ(gunzip(gzipOf(text), 1 << 20), text);
  QByteArray named = gzipOf(text);
  named[3] = 0x08;  // FNAME: a name up to a zero byte follows the header
  // The fixed gzip header is 10 bytes long, so the name goes in at offset 10. The explicit length
  // of 10 takes in the closing zero: nine letters and signs plus one.
  named.insert(10, "name.json\0", 10);
  EXPECT_EQ(gunzip(named, 1 << 20), text);
  QByteArray broken = gzipOf(text);
  // Byte 2 names the compression method, and gzip defines only 8, deflate. The rest of the data is
  // intact, so the header check alone has to refuse it.
  broken[2] = 0x07;
  EXPECT_TRUE(gunzip(broken, 1 << 20).isEmpty());
  EXPECT_TRUE(gunzip("short", 1 << 20).isEmpty());
  // 64 MiB of zeros in about 64 KB stop at the 16 MiB bound.
  const QByteArray bomb = gzipOf(QByteArray(1 << 20, '\0'), 64);
  // Makes sure the input really is small, so that a limit on the packed size could not be what
  // stops it.
  EXPECT_LT(bomb.size(), 200000);
  // Going over the bound gives an empty result, not the first 16 MiB, so a caller never gets a cut
  // body.
  EXPECT_TRUE(gunzip(bomb, 16 << 20).isEmpty());
  // Eight MiB made the same way come out whole, so it is the bound that stops the larger one and
  // not the high compression.
  EXPECT_EQ(gunzip(gzipOf(QByteArray(1 << 20, '\0'), 8), 16 << 20).size(), 8 << 20);
}

}  // namespace
}  // namespace brv::teams
