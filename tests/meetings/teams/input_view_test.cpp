/*
 * Checks how an input's JSON parameters, the meeting status, the participants and the setup
 * combine into an InputView: either a stream to request with its height and sound, or a card with
 * title and text. Connected states are resolved against the participant list; other states give a
 * waiting card. wishesOf then merges the views of several inputs into one request per stream. The
 * tests share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "meetings/teams/input_view.h"

namespace brv::teams {
namespace {

using json = nlohmann::json;

Status state(const char* s, const char* error = "") {
  Status st;
  st.state = QString::fromUtf8(s);
  st.error = QString::fromUtf8(error);
  return st;
}

// Ann has a camera but no shared screen and Bob the reverse, so both the camera and the share
// choice have a hit and a miss.
const std::vector<Participant> kPeople = {
    {"8:a", "Ann", true, false, false, false},
    {"8:b", "Bob", false, true, true, false},
};

TEST(TeamsInputView, CardsPerState) {
  struct Case {
    const char* params;
    Status status;
    bool active;
    const char* title;
    const char* text;
    bool waiting;
  } cases[] = {
      {"{}", state("joining"), true, "", "Connecting…", true},
      {"{}", state("waiting"), true, "", "Waiting in the lobby to be let in", true},
      {"{}", state("reconnecting", "lost"), true, "", "Reconnecting…", true},
      {"{}", state("reconnecting", "lost"), false, "", "lost", true},
      {"{}", state("connected"), true, "Ann", "", false},
      {R"({"participant":"Bob"})", state("connected"), true, "Bob", "Camera off", false},
      {R"({"participant":"Ann","data":"Share"})", state("connected"), true, "Ann", "Not sharing",
       false},
      {R"({"participant":"Zoe"})", state("connected"), true, "", "Zoe is not in the meeting", true},
      {"{}", state("idle", "Disconnected"), false, "", "Disconnected", true},
      {"{}", state("failed"), false, "", "Not connected", true},
  };
  for (const Case& c : cases) {
    // `active` matters when reconnecting with an error: while active the card says
    // "Reconnecting…", otherwise it shows the error, here "lost".
    const InputView v =
        inputView(json::parse(c.params), c.status, c.active, kPeople, MeetingSetup{});
    EXPECT_EQ(v.cardTitle, QString::fromUtf8(c.title))
        << c.params << " " << c.status.state.toStdString();
    EXPECT_EQ(v.cardText, QString::fromUtf8(c.text))
        << c.params << " " << c.status.state.toStdString();
    EXPECT_EQ(v.waiting, c.waiting) << c.params;
  }
  const InputView none = inputView(json::object(), state("connected"), true, {}, MeetingSetup{});
  EXPECT_EQ(none.cardText, "Waiting for participants");
  EXPECT_EQ(none.title(), "Teams");
}

TEST(TeamsInputView, StreamsWishesAndSound) {
  MeetingSetup setup;
  setup.resolution = "360P";
  const auto view = [&](const char* params) {
    return inputView(json::parse(params), state("connected"), true, kPeople, setup);
  };
  EXPECT_EQ(view("{}").stream, "8:a");
  EXPECT_EQ(view("{}").height, 360);
  EXPECT_TRUE(view("{}").mixed);
  EXPECT_EQ(view(R"({"resolution":"1080P"})").height, 1080);
  EXPECT_EQ(view(R"({"participant":"Bob"})").stream, "");  // camera off
  // Auto takes the shared screen if there is one and falls back to the camera, as for Ann below.
  EXPECT_EQ(view(R"({"participant":"Bob","data":"Auto"})").stream, "8:b#share");
  EXPECT_EQ(view(R"({"participant":"Bob","data":"Auto"})").height, 1080);
  EXPECT_EQ(view(R"({"participant":"Ann","data":"Auto"})").stream, "8:a");
  // A shared screen is requested at 1080 rows whatever the input or the setup says, here 180P and
  // 360P.
  EXPECT_EQ(view(R"({"participant":"Bob","data":"Share","resolution":"180P"})").height, 1080);
  EXPECT_EQ(view(R"({"participant":5,"data":[1]})").stream, "8:a");  // wrong types read as absent
  // Two inputs on one stream ask for it once, at the larger height.
  const auto wishes = wishesOf({view(R"({"resolution":"360P"})"), view(R"({"resolution":"1080P"})"),
                                view(R"({"participant":"Bob"})")});
  // Bob's view has an empty stream and adds no entry; for "8:a" the larger of 360 and 1080 is
  // kept.
  EXPECT_EQ(wishes, (std::map<std::string, int>{{"8:a", 1080}}));
  // Not live: no participant, no sound.
  const InputView waiting = inputView(json::object(), state("waiting"), true, kPeople, setup);
  EXPECT_TRUE(waiting.stream.empty());
  EXPECT_FALSE(waiting.mixed);
  EXPECT_EQ(view("{}").cardKey(false), "0|Ann|");
  // The key of a black card leaves out title and text; its digit is 1 for the live view and 0 for
  // the lobby.
  EXPECT_EQ(view("{}").cardKey(true), "black|1");
  EXPECT_EQ(waiting.cardKey(true), "black|0");
}

TEST(TeamsInputView, Retitling) {
  // Replaceable are an empty title, the default "Teams" and one equal to the second argument;
  // "Camera 2" is kept.
  EXPECT_TRUE(mayRetitle("", "Ann"));
  EXPECT_TRUE(mayRetitle("Teams", "Ann"));
  EXPECT_TRUE(mayRetitle("Ann", "Ann"));
  EXPECT_FALSE(mayRetitle("Camera 2", "Ann"));
}

}  // namespace
}  // namespace brv::teams
