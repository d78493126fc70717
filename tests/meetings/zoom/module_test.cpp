// The Zoom module: its functions and the state document, started the way
// the application starts it.
#include "engine/module.h"
#include "engine/catalog/function_catalog.h"
#include "meetings/zoom/zoom_module.h"
#include "state/api_error.h"
#include "zoom_fixture.h"

namespace brv::zoom::test {
namespace {

// Runs the module through a ModuleHost on the fixture's engine and store, so the functions are
// called by name as the application calls them.
class ZoomModule : public ZoomFixture {
 protected:
  void startModule() {
    ModuleContext context{Store::get(), engine_, engine_.sourceTypes()};
    modules_.start({{"zoom", &zoom::init, &zoom::shutdown}}, context);
  }
  void TearDown() override {
    // The module works on the fixture's engine and store, so it has to stop before the base class
    // takes them down.
    modules_.stop();
    ZoomFixture::TearDown();
  }
  // Makes a refusal comparable as text: a function refuses by throwing, and the message of the
  // exception is returned; without one the result is "ok".
  std::string call(const std::string& name, const std::string& value,
                   const std::string& input = "") {
    try {
      engine_.functions().execute(makeCall(name, input, value));
      return "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  ModuleHost modules_;
};

TEST_F(ZoomModule, WithoutAPluginTheMeetingFunctionsSaySo) {
  qputenv("BRV_ZOOM_PLUGIN", "/nonexistent/plugin");
  // The changed path counts only once the cached capabilities are dropped.
  resetPluginCaps();
  addZoomInput("z1");
  startModule();
  EXPECT_EQ(call("ZoomJoinMeeting", "123 456 789,pw"), "Zoom Plugin for Brivane is not installed");
  EXPECT_EQ(call("ZoomMuteSelf", ""), "Zoom Plugin for Brivane is not installed");
  EXPECT_EQ(status().text, "Zoom Plugin for Brivane is not installed");
}

TEST_F(ZoomModule, JoinMeetingValuesAndTheStateDocument) {
  startModule();
  EXPECT_EQ(call("ZoomJoinMeeting", "123456789,pw"), "No Zoom input");
  addZoomInput("z1");
  addZoomInput("z2");
  // The first comma splits the value, and later ones belong to the password: "123 456 789,p w,x"
  // gives the password "p w,x". Spaces and hyphens are dropped from the number before its digits
  // are counted, so "123-4567-8901" passes with 11, while 8 or 12 digits are refused.
  struct Case {
    const char* value;
    const char* result;
    const char* id;
    const char* password;
  } cases[] = {
      {"1234 5678", "Value must be MeetingID,Password (a 9 to 11 digit meeting number)", "", ""},
      {",123456789", "Value must be MeetingID,Password (a 9 to 11 digit meeting number)", "", ""},
      {"123456789012", "Value must be MeetingID,Password (a 9 to 11 digit meeting number)", "", ""},
      {"123-4567-8901", "ok", "12345678901", ""},
      {"123 456 789,p w,x", "ok", "123456789", "p w,x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("ZoomJoinMeeting", c.value), c.result) << c.value;
    if (std::string(c.result) == "ok") {
      // The call names no input. Reading the setup from the second one shows that it reaches more
      // than the first Zoom input.
      EXPECT_EQ(setupOf("z2").id, c.id);
      EXPECT_EQ(setupOf("z2").password, c.password);
    }
  }
  // An Input that names no input joins no Zoom input in its place.
  EXPECT_EQ(call("ZoomJoinMeeting", "123456789,pw", "nothing"), "Input not found");
  EXPECT_EQ(setupOf("z2").id, "123456789");
  EXPECT_TRUE(findFunction("ZoomJoinMeeting")->secretValue);
  ASSERT_TRUE(waitFor([] { return status().state == "connected"; })) << status().text;
  ASSERT_TRUE(waitFor([] { return participantOf("z1").name == "Alice"; }));
  const HttpReply reply = HttpRouteRegistry::dispatch("zoom", HttpRequest{});
  EXPECT_EQ(reply.contentType, "application/json");
  const auto doc = nlohmann::json::parse(reply.body);
  EXPECT_EQ(doc["state"], "connected");
  EXPECT_EQ(doc["inputs"].size(), 2u);
  EXPECT_EQ(doc["inputs"][0]["participant"], "Alice");
  EXPECT_EQ(doc["inputs"][0]["params"]["meeting"]["password"], "****");
  // The password of the last accepted join must appear nowhere in the document, not just be masked
  // in the one field checked above.
  EXPECT_EQ(reply.body.find("p w,x"), std::string::npos);
  EXPECT_EQ(call("ZoomSelectParticipantByName", "Bob", "z2"), "ok");
  EXPECT_EQ(paramsOf("z2")["participant"], "Bob");
  // Id 0 means that no participant matches: the chosen name is kept in the params although Bob is
  // not in the meeting.
  ASSERT_TRUE(waitFor([] { return participantOf("z2").id == 0; }));
}

}  // namespace
}  // namespace brv::zoom::test
