// What each Jitsi input shows, and the service's storage of the meeting
// setup in the inputs' params and its state route.
#include <gtest/gtest.h>

#include "app/store.h"
#include "meetings/jitsi/input_view.h"
#include "meetings/jitsi/jitsi_module.h"
#include "meetings/jitsi/jitsi_service.h"
#include "state/input_state.h"

namespace brv::jitsi {
namespace {

// Only the state is filled in; the other fields keep their defaults, so no error text gets into
// the cards.
Status connected() {
  Status s;
  s.state = QStringLiteral("connected");
  return s;
}

TEST(JitsiInputView, ParticipantStreamWishAndCard) {
  // As the cases show, Ann has her camera on and shares nothing, while Bob's camera is off and he
  // is sharing.
  const std::vector<Participant> people = {{"ann1", "Ann", true, false, false, false},
                                           {"bob2", "Bob", false, true, true, false}};
  MeetingSetup setup;
  // Applies to a camera picture whose input has no resolution of its own; the shares below are
  // expected at 1080 regardless.
  setup.resolution = "360P";
  // Without a participant, or with one that is not text such as 7, the first person is taken.
  // Bob's camera is off, so his default stream is empty with height 0, but his sound still plays.
  // Auto turns to his share for the same reason. Mixed sound clears audioFrom, and an unknown name
  // gives neither picture nor sound.
  struct Case {
    const char* params;
    Status status;
    bool live;
    std::string stream;
    int height;
    std::string audioFrom;
    bool mixed;
    QString card;  // brand|title|text
  } cases[] = {
      {"{}", connected(), true, "ann1", 360, "ann1", false, "0|Ann|"},
      {R"({"participant":"Bob"})", connected(), true, "", 0, "bob2", false, "0|Bob|Camera off"},
      {R"({"participant":"Bob","data":"Share"})", connected(), true, "bob2#share", 1080, "bob2", false, "0|Bob|"},
      {R"({"participant":"Ann","data":"Share"})", connected(), true, "", 0, "ann1", false, "0|Ann|Not sharing"},
      {R"({"participant":"Bob","data":"Auto","audio":"Mixed"})", connected(), true, "bob2#share", 1080, "", true,
       "0|Bob|"},
      {R"({"participant":"Ann","resolution":"1080P"})", connected(), true, "ann1", 1080, "ann1", false, "0|Ann|"},
      {R"({"participant":"Zed"})", connected(), true, "", 0, "", false, "1||Zed is not in the meeting"},
      {R"({"audio":"Mixed"})", Status{}, false, "", 0, "", false, "1||Not connected"},
      {R"({"participant":7})", connected(), true, "ann1", 360, "ann1", false, "0|Ann|"},
  };
  // The params are printed with each failure, as they identify the row.
  for (const Case& c : cases) {
    const InputView v = inputView(nlohmann::json::parse(c.params), c.status, true, c.live, people, setup);
    EXPECT_EQ(v.stream, c.stream) << c.params;
    EXPECT_EQ(v.height, c.height) << c.params;
    EXPECT_EQ(v.audioFrom, c.audioFrom) << c.params;
    EXPECT_EQ(v.mixed, c.mixed) << c.params;
    EXPECT_EQ(v.cardKey(false), c.card) << c.params;
  }
  // Nobody in the meeting; joining; an error; black cards follow the stream.
  EXPECT_EQ(inputView({}, connected(), true, true, {}, setup).cardKey(false), "1||Waiting for participants");
  Status joining;
  joining.state = QStringLiteral("joining");
  EXPECT_EQ(inputView({}, joining, true, false, people, setup).cardKey(false), "1||Connecting\u2026");
  Status failed;
  failed.state = QStringLiteral("failed");
  failed.error = QStringLiteral("No config.js");
  EXPECT_EQ(inputView({}, failed, false, false, people, setup).cardKey(false), "1||No config.js");
  EXPECT_EQ(inputView({}, connected(), true, true, people, setup).cardKey(true), "black|1");
  // The black form drops the error text and keeps just whether a stream is there: 1 above, 0 here.
  EXPECT_EQ(inputView({}, failed, false, false, people, setup).cardKey(true), "black|0");
}

TEST(JitsiService, SetupIsStoredInEveryJitsiInputAndTheRouteReadsIt) {
  Store& store = Store::get();
  store.update(
      [](ProductionState& p) {
        // A colour input goes in ahead of the two Jitsi inputs. It shows that inputs are picked by
        // type, and it shifts the numbers, so that in-j2 becomes number 3.
        p.inputs.clear();
        InputState colour;
        colour.key = "in-c";
        colour.type = "Colour";
        p.inputs.push_back(colour);
        for (const char* k : {"in-j1", "in-j2"}) {
          InputState j;
          j.key = k;
          j.type = "Jitsi";
          j.title = "Jitsi";
          p.inputs.push_back(j);
        }
      },
      false);
  // The inputs were pushed without numbers, and the route's answer checked below reports them.
  store.renumber();
  EXPECT_EQ(inputKeys(), (std::vector<std::string>{"in-j1", "in-j2"}));
  EXPECT_EQ(setupOf("in-j2").name, "Brivane");
  MeetingSetup s;
  s.link = "https://meet.example.org/room";
  s.kbps = 900;
  s.resolution = "1080P";
  // One save reaches both inputs: the link is read back through in-j2 and the resolution from
  // in-j1.
  saveSetup(s, false);
  EXPECT_EQ(setupOf("in-j2").link, s.link);
  EXPECT_EQ(paramsOf("in-j1").value("resolution", ""), "1080P");
  setParam("in-j1", "participant", "Ann");
  EXPECT_EQ(paramsOf("in-j1").value("participant", ""), "Ann");
  // The bitrate lies inside the nested meeting object, while the resolution is also found directly
  // in the params.
  EXPECT_EQ(paramsOf("in-j2").value("meeting", nlohmann::json()).value("kbps", 0), 900);

  // Without a service the route answers idle with both inputs.
  const nlohmann::json j = nlohmann::json::parse(stateJson());
  EXPECT_EQ(j["state"], "idle");
  EXPECT_EQ(j["participants"], nlohmann::json::array());
  ASSERT_EQ(j["inputs"].size(), 2u);
  EXPECT_EQ(j["inputs"][1]["number"], 3);
  EXPECT_EQ(j["inputs"][0]["params"]["participant"], "Ann");
  EXPECT_EQ(j["media"], nlohmann::json::object());
  // The store is shared by the whole process, so the inputs are removed again. With none left the
  // route has to give an empty array, not null.
  store.update([](ProductionState& p) { p.inputs.clear(); }, false);
  EXPECT_EQ(nlohmann::json::parse(stateJson())["inputs"], nlohmann::json::array());
}

}  // namespace
}  // namespace brv::jitsi
