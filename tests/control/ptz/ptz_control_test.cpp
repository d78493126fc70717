// The PTZ functions through the engine: routing per protocol, digital PTZ
// on its tick, PTZ virtual inputs, recall on Preview and the camera tally.
#include <cmath>

#include "ptz_fixture.h"
#include "state/api_error.h"

namespace brv {
namespace {

using Ptz = test::PtzFixture;

// Sends named calls through the fixture's engine and checks where they end up: in recorded
// datagrams for VISCA cameras, in recorded requests for Panasonic ones, or in the store's picture
// positions for digital PTZ. Digital motions advance when a test calls tick() itself, so the
// positions after a given number of ticks can be worked out exactly. Virtual inputs, recall on
// Preview and tally build on the same store, and the order of steps within a test matters because
// positions, presets and lamp states carry over from one step to the next.
const Position& positionOf(const std::string& key) { return Store::get().input(key)->positionMain; }

TEST_F(Ptz, FunctionsReachEachCamerasProtocol) {
  camera("v", "Sony VISCA over IP", "127.0.0.1:5000");
  camera("p", "Panasonic CGI PTZ", "http://127.0.0.1:8080/");
  camera("n", "NDI PTZ", "").type = "NDI";
  call("PTZZoomIn", "v", "0.5");
  call("PTZMoveRight", "p", "0.5");
  ASSERT_EQ(datagrams.size(), 1u);
  EXPECT_EQ(datagrams[0].to, "127.0.0.1:5000");
  // Eight header bytes come first: type 01 00, payload length 00 06 and sequence 00 00 00 01. The
  // payload follows, where the 24 is 20 for zooming in plus speed step 4 for the value 0.5.
  EXPECT_EQ(test::hexOf(datagrams[0].bytes), "01 00 00 06 00 00 00 01 81 01 04 07 24 FF");
  // The # of the command must travel as %23, since a bare # would start the URL's fragment.
  // PTS7550 is pan 75 and tilt 50, where 50 stands still, so only the pan moves.
  EXPECT_EQ(requests,
            std::vector<std::string>{"http://127.0.0.1:8080/cgi-bin/aw_ptz?cmd=%23PTS7550&res=1"});

  // Declined: NDI cameras (the picture-step family takes them), names no
  // protocol knows.
  EXPECT_TRUE(control().handleFunction("PTZMoveUp", makeCall("", "v")));
  EXPECT_FALSE(control().handleFunction("PTZMoveUp", makeCall("", "n")));
  EXPECT_FALSE(control().handleFunction("PTZWave", makeCall("", "v")));
  // With neither an Input nor a Preview there is no camera to address, so the call is declined
  // rather than raised as an error.
  EXPECT_FALSE(control().handleFunction("PTZMoveUp", FunctionCall{}));  // no Preview
  EXPECT_FALSE(control().handleFunction("SetZoom", makeCall("", "v")));
  // One datagram is from the zoom and one from the accepted PTZMoveUp. The declined calls added
  // none, and the Panasonic move went to requests instead.
  EXPECT_EQ(datagrams.size(), 2u);

  // The Preview is meant when no Input is named; tally names are taken too.
  store().production.preview = "v";
  EXPECT_TRUE(control().handleFunction("PTZTallyOn", FunctionCall{}));
  // Each byte takes three characters in the hex text, so substr(24) drops the eight header bytes
  // with their sequence number and leaves the bare VISCA payload.
  EXPECT_EQ(test::hexOf(datagrams.back().bytes).substr(24), "81 01 7E 01 0A 00 02 FF");
}

// The memory functions called by name carry no memory number: a camera's
// input refuses them with where its memories are recalled and sends
// nothing, and digital PTZ says it keeps none.
TEST_F(Ptz, MemoryFunctionsByNameSayWhereMemoriesAreRecalled) {
  camera("v", "PTZ Optics VISCA UDP", "127.0.0.1:5000");
  camera("p", "Panasonic CGI PTZ", "127.0.0.1");
  test::addInput("d", "Picture");
  for (const char* name : {"PTZMemoryRecall", "PTZMemorySet"})
    for (const char* input : {"v", "p"}) {
      // Caught by hand instead of with EXPECT_THROW because the wording of the message is what
      // matters here.
      try {
        call(name, input, "3");
        ADD_FAILURE() << name << " " << input;
      } catch (const ApiError& e) {
        const std::string what = e.what();
        // rfind with position 0 can match at the very start only, so this checks that the message
        // begins with the function's name.
        EXPECT_EQ(what.rfind(std::string(name) + " is not taken by name: ", 0), 0u) << what;
        EXPECT_NE(what.find("camera memories are recalled through its virtual inputs"),
                  std::string::npos)
            << what;
        // The input does have a camera, so the refusal must not blame a missing one.
        EXPECT_EQ(what.find("has no PTZ camera"), std::string::npos) << what;
      }
    }
  EXPECT_TRUE(datagrams.empty());
  EXPECT_TRUE(requests.empty());
  // Digital PTZ answers with text and does not throw. The input is number 3 because v and p were
  // added before it.
  EXPECT_EQ(call("PTZMemoryRecall", "d", "1"),
            "Nothing changed: Input 3 (Picture) has digital PTZ, which keeps no camera memories");
}

TEST_F(Ptz, CamerasWithoutAUsableAddressFailAndSendNothing) {
  // In turn: no address, a port above 65535, a bracket that is not closed, and a port without a
  // host.
  for (const char* address : {"", "host:99999", "[::1", ":80"}) {
    camera("v", "PTZ Optics VISCA UDP", address);
    try {
      call("PTZHome", "v");
      ADD_FAILURE() << address;
    } catch (const ApiError& e) {
      EXPECT_STREQ(e.what(), ptz::kNoAddress) << address;
    }
    test::resetProduction();
  }
  // A name this long is refused by the address parser, which leaves the host empty, so it fails
  // just like the malformed addresses above.
  camera("p", "Panasonic CGI PTZ", std::string(4096, 'a'));
  EXPECT_THROW(call("PTZHome", "p"), ApiError);
  // The recorders are not cleared between rounds, so these two checks cover all the addresses
  // tried above.
  EXPECT_TRUE(datagrams.empty());
  EXPECT_TRUE(requests.empty());
}

TEST_F(Ptz, SpeedComesFromValueOrTheCameraSettings) {
  InputState& cam = camera("p", "Panasonic CGI PTZ", "127.0.0.1");
  // Set to 1 because a call without any speed setting falls back to 0.5, and the empty value below
  // has to show that the camera's own setting was used.
  cam.ptz->speed = 1;
  // Zooming in counts up from 50, so speed 1 gives Z99 and 0.5 gives Z75. A value of zero or below
  // is taken as 0.5, a decimal comma is read like a point (0,2 gives Z60), and 7 is held to 1,
  // giving Z99.
  struct Case {
    const char* value;
    const char* command;
  } cases[] = {{"", "%23Z99"},   {"0.5", "%23Z75"}, {"0", "%23Z75"},
               {"-5", "%23Z75"}, {"0,2", "%23Z60"}, {"7", "%23Z99"}};
  for (const Case& c : cases) {
    requests.clear();
    call("PTZZoomIn", "p", c.value);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find(std::string("cmd=") + c.command + "&"), std::string::npos)
        << c.value << " " << requests[0];
  }
  // A speed that does not read is refused before the camera is sent anything.
  for (const char* unread : {"abc", "1e309"}) {
    requests.clear();
    EXPECT_THROW(call("PTZZoomIn", "p", unread), ApiError) << unread;
    EXPECT_TRUE(requests.empty()) << unread;
  }
  InputState plain;
  // An input without PTZ settings has no speed of its own, which leaves the default.
  EXPECT_EQ(ptz::callSpeed("", plain), 0.5);
}

TEST_F(Ptz, DigitalZoomAndPanMoveOnTheTickUntilStopped) {
  test::addInput("d", "Digital");
  call("PTZMoveRight", "d", "0.5");
  control().digital().tick();
  EXPECT_EQ(positionOf("d").panX, 0);  // no pan range at zoom 1
  call("PTZMoveStop", "d");
  call("PTZZoomIn", "d", "0.5");
  EXPECT_TRUE(control().digital().ticking());
  for (int i = 0; i < 10; ++i) control().digital().tick();
  // At speed 0.5 each tick multiplies the zoom by 1.01, so ten ticks give 1.01 to the power of 10,
  // about 1.1046.
  EXPECT_NEAR(positionOf("d").zoom, std::pow(1.01, 10), 1e-9);
  EXPECT_NEAR(positionOf("d").zoom, 1.1046, 1e-4);

  // Stopping the pan keeps the zoom going, and the other way round.
  call("PTZMoveLeft", "d", "0.5");
  call("PTZMoveStop", "d");
  EXPECT_TRUE(control().digital().moving("d"));
  call("PTZZoomStop", "d");
  EXPECT_FALSE(control().digital().moving("d"));
  // The zoom is started and stopped again before any tick runs, so it must not change the picture.
  // Only the pan is left moving, and the zoom stays at 1.1046.
  call("PTZZoomIn", "d", "5");
  call("PTZMoveLeft", "d", "5");
  call("PTZZoomStop", "d", "5");
  EXPECT_TRUE(control().digital().moving("d"));
  // The pan meets the limit the zoom gives.
  for (int i = 0; i < 5; ++i) control().digital().tick();
  // The pan may reach as far as zoom minus 1, here about 0.1046. Five ticks at full speed would go
  // beyond that, so the pan is held at the limit.
  EXPECT_NEAR(positionOf("d").panX, std::pow(1.01, 10) - 1, 1e-9);
  EXPECT_NEAR(positionOf("d").zoom, std::pow(1.01, 10), 1e-9);
  call("PTZMoveStop", "d");
  EXPECT_FALSE(control().digital().moving("d"));

  // Zooming out pulls the pan back inside on every tick.
  call("PTZZoomOut", "d", "0.5");
  control().digital().tick();
  const Position& p = positionOf("d");
  // The pan stood at its limit before the tick. The smaller zoom lowers that limit, so panX has to
  // come down with it in the same tick.
  EXPECT_NEAR(p.panX, p.zoom - 1, 1e-9);
  EXPECT_LT(p.zoom, 1.1046);

  // Focus names succeed and change nothing; Home stops and re-centres.
  store().updateInput(
      "d", [](InputState& in) { in.positionMain.rotate = 30; }, false);
  EXPECT_EQ(call("PTZFocusFar", "d"),
            "Nothing changed: Input 1 (Digital) has digital PTZ, which does not focus");
  call("PTZHome", "d");
  EXPECT_FALSE(control().digital().moving("d"));
  EXPECT_EQ(positionOf("d").zoom, 1);
  EXPECT_EQ(positionOf("d").panX, 0);
  // Home resets the zoom and the pan but leaves the rotation the operator has set.
  EXPECT_EQ(positionOf("d").rotate, 30);
  // Home ends the motion at once, but ticking() is checked only after one further tick has run
  // with nothing left to move.
  control().digital().tick();
  EXPECT_FALSE(control().digital().ticking());
}

// Digital PTZ with nothing to start or stop says why and starts no motion;
// a call that starts or stops one still does.
TEST_F(Ptz, DigitalCallsThatChangeNothingSaySo) {
  test::addInput("d", "Digital");
  const std::string d = "Nothing changed: Input 1 (Digital) has digital PTZ";
  // The rows run in order on one input, and a motion started in one row is still running in the
  // next: PTZZoomOut at zoom 2 starts the motion that the following PTZZoomStop ends. An empty
  // answer means the call did change something.
  struct Case {
    const char* name;
    double zoom;
    std::string answer;
    bool moving;  // afterwards
    // At zoom 2 the pan limit is 2 - 1 = 1, so a panX of 1 puts the picture at its edge.
    // PTZMoveLeft then has nowhere to go, while PTZMoveUpLeft can still tilt.
    double panX = 0;
  } cases[] = {
      {"PTZMoveStop", 1, d + " and is not panning or tilting", false},
      {"PTZZoomStop", 1, d + " and is not zooming", false},
      {"PTZHome", 1, d + " and is at its home position already", false},
      {"PTZZoomOut", 1, d + " and is not zoomed in", false},
      {"PTZZoomIn", 5, d + " and is zoomed in all the way", false},
      {"PTZFocusNear", 2, d + ", which does not focus", false},
      {"PTZZoomOut", 2, "", true},
      {"PTZZoomStop", 2, "", false},
      {"PTZMoveUp", 1, d + " and is at full size, where it cannot pan or tilt", false},
      {"PTZMoveLeft", 2, d + " and is at the edge of the picture that way", false, 1},
      {"PTZMoveUpLeft", 2, "", true, 1},  // tilts still
      {"PTZZoomStop", 2, d + " and is not zooming", true},
      {"PTZMoveStop", 2, "", false},
      {"PTZZoomIn", 1, "", true},
      {"PTZMoveUp", 1, "", true},  // pans as the picture zooms in
      {"PTZZoomStop", 1, "", true},
      {"PTZMoveStop", 1, "", false},
  };
  for (const Case& c : cases) {
    // Sets the position anew for each row but leaves running motions alone. No tick runs in this
    // test, so the position cannot drift.
    store().updateInput(
        "d",
        [&](InputState& in) {
          in.positionMain.zoom = c.zoom;
          in.positionMain.panX = c.panX;
        },
        false);
    EXPECT_EQ(call(c.name, "d"), c.answer) << c.name << " " << c.zoom;
    EXPECT_EQ(control().digital().moving("d"), c.moving) << c.name << " " << c.zoom;
  }
}

TEST_F(Ptz, DigitalMotionsOfRemovedInputsEnd) {
  test::addInput("d", "Digital");
  call("PTZZoomIn", "d", "0.01");  // slower than the floor of 0.02
  control().digital().tick();
  // The requested 0.01 is raised to 0.02, and one tick then multiplies the zoom by 1 + 0.02 * 0.02
  // = 1.0004.
  EXPECT_NEAR(positionOf("d").zoom, 1.0004, 1e-12);
  // The input disappears from the production without any stop call, so it is the next tick that
  // has to drop the motion.
  store().production.inputs.clear();
  control().digital().tick();
  EXPECT_FALSE(control().digital().moving("d"));
}

TEST_F(Ptz, VirtualInputsTakeTheNextPresetAndTheCamerasTitle) {
  camera("c", "Sony VISCA over IP", "127.0.0.1");
  call("PTZCreateVirtualInput", "c");
  ASSERT_EQ(store().production.inputs.size(), 2u);
  const InputState& first = store().production.inputs[1];
  ASSERT_TRUE(first.ptz);
  EXPECT_EQ(first.ptz->camera, "c");
  // Presets count from 0 while titles count from 1, so preset 0 is Position 1.
  EXPECT_EQ(first.ptz->preset, 0);
  EXPECT_EQ(first.ptz->deviceType, "Sony VISCA over IP");
  EXPECT_EQ(first.title, "Cam c - Position 1");
  // In this payload 01 stores a memory and 00 is its number: creating the virtual input also saves
  // the camera's present position as that preset.
  EXPECT_EQ(test::hexOf(datagrams.back().bytes).substr(24), "81 01 04 3F 01 00 FF");

  store().production.inputs[1].ptz->preset = 4;
  call("PTZCreateVirtualInput", "c");
  // The new preset is one above the highest in use, 4 + 1 = 5. Counting the camera's virtual
  // inputs would have given 1.
  EXPECT_EQ(store().production.inputs[2].ptz->preset, 5);
  EXPECT_EQ(store().production.inputs[2].title, "Cam c - Position 6");
  EXPECT_EQ(test::hexOf(datagrams.back().bytes).substr(24), "81 01 04 3F 01 05 FF");

  // A camera without an address gets nothing.
  camera("x", "Sony VISCA over IP", "");
  EXPECT_THROW(call("PTZCreateVirtualInput", "x"), ApiError);
  // The four are camera c, its two virtual inputs and camera x. The refused call added none.
  EXPECT_EQ(store().production.inputs.size(), 4u);
}

TEST_F(Ptz, VirtualInputsOfDigitalCamerasCarryThePicturePosition) {
  InputState& cam = test::addInput("c", "Cam");
  cam.positionMain.zoom = 2;
  cam.positionMain.panX = 0.5;
  call("PTZCreateVirtualInput", "c");
  // Kept as a copy of the key, so it still names the virtual input after the camera in front of it
  // is erased.
  const std::string v = store().production.inputs.back().key;
  EXPECT_EQ(positionOf(v).zoom, 2);
  EXPECT_TRUE(datagrams.empty());

  store().updateInput(
      "c", [](InputState& in) { in.positionMain = Position{}; }, false);
  // The camera was just reset to the default position, so a panX of 0.5 can only have come from
  // the position stored in the virtual input.
  call("PTZMoveToVirtualInputPosition", v);
  EXPECT_EQ(positionOf("c").panX, 0.5);
  store().updateInput(
      "c", [](InputState& in) { in.positionMain.zoom = 3; }, false);
  // Works the other way round: the camera's present position, now at zoom 3, replaces the stored
  // one.
  call("PTZUpdateVirtualInput", v);
  EXPECT_EQ(positionOf(v).zoom, 3);

  try {
    call("PTZUpdateVirtualInput", "c");
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "Not a PTZ virtual input (create one with PTZCreateVirtualInput)");
  }
  // Removes camera c, the first input, and leaves the virtual input with a camera key that matches
  // nothing.
  store().production.inputs.erase(store().production.inputs.begin());
  try {
    call("PTZMoveToVirtualInputPosition", v);
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "The camera of this PTZ virtual input was removed");
  }
}

TEST_F(Ptz, VirtualInputsByIndexAndTheirCamerasAddress) {
  camera("c", "Sony VISCA over IP", "127.0.0.1:7000");
  for (int i = 0; i < 3; ++i) call("PTZCreateVirtualInput", "c");
  const std::string second = store().production.inputs[2].key;
  // The index counts the camera's virtual inputs from 1, whichever of them the call names: 2
  // recalls memory 01 and 3 recalls memory 02. An empty or zero index means the first.
  struct Case {
    const char* value;
    const char* memory;
  } cases[] = {{"2", "01"}, {"0", "00"}, {"1", "00"}, {"", "00"}, {"3", "02"}};
  for (const Case& c : cases) {
    call("PTZMoveToVirtualInputPositionByIndex", second, c.value);
    EXPECT_EQ(test::hexOf(datagrams.back().bytes).substr(24),
              std::string("81 01 04 3F 02 ") + c.memory + " FF")
        << c.value;
  }
  try {
    // The camera itself may be named too. It has three virtual inputs, so index 4 is refused.
    call("PTZMoveToVirtualInputPositionByIndex", "c", "4");
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "PTZ: the camera has no virtual input 4");
  }

  // A virtual input's moves go to its camera, or to its own copy of the
  // settings once the camera is gone.
  store().updateInput(
      second, [](InputState& in) { in.ptz->address = "127.0.0.9"; }, false);
  call("PTZMoveUp", second);
  EXPECT_EQ(datagrams.back().to, "127.0.0.1:7000");
  store().production.inputs.erase(store().production.inputs.begin());
  call("PTZMoveUp", second);
  // The copied address has no port, so the VISCA over IP default 52381 is used.
  EXPECT_EQ(datagrams.back().to, "127.0.0.9:52381");
}

TEST_F(Ptz, ThePreviewRecallsAVirtualInputOnceAndNeverOnAir) {
  camera("c", "Sony VISCA over IP", "127.0.0.1");
  call("PTZCreateVirtualInput", "c");
  const std::string v = store().production.inputs.back().key;
  // Counts recalls (02) only. The memory that PTZCreateVirtualInput stored went out with 01 and
  // must not be counted.
  const auto recalls = [&] {
    int n = 0;
    for (const auto& hex : sentHex()) n += hex.find("81 01 04 3F 02") != std::string::npos;
    return n;
  };
  const auto preview = [&](const std::string& key) {
    store().update([&](ProductionState& p) { p.preview = key; }, false);
    control().recallOnPreview();
  };
  preview(v);
  preview(v);
  // A change to some other property reaches recallOnPreview() while the Preview is still v, and
  // must not bring a second recall.
  store().updateInput(
      "c", [](InputState& in) { in.title = "touched"; }, false);
  control().recallOnPreview();
  EXPECT_EQ(recalls(), 1);

  // The Preview has to leave v first. Otherwise the next preview(v) would be no change, and the
  // on-air rule would not be tested.
  preview("c");
  engine.switcher().setTally({"c"}, {});
  preview(v);
  EXPECT_EQ(recalls(), 1);  // the camera is on air

  engine.switcher().setTally({}, {});
  preview("c");
  store().updateInput(
      "c", [](InputState& in) { in.ptz->deviceType = "Virtual PTZ"; }, false);
  store().updateInput(
      v, [](InputState& in) { in.positionMain.zoom = 2; }, false);
  preview(v);
  // The virtual input was given zoom 2, so a recall would have shown up here as 2.
  EXPECT_EQ(positionOf("c").zoom, 1);  // digital cameras are not recalled
}

TEST_F(Ptz, TallyFollowsTheProgramOnceAndRetriesFailedSends) {
  camera("c", "Sony VISCA over IP", "127.0.0.1", true);
  camera("quiet", "Sony VISCA over IP", "127.0.0.2");  // tally off
  camera("digital", "Virtual PTZ", "", true);
  camera("p", "Panasonic CGI PTZ", "127.0.0.3", true);
  call("PTZCreateVirtualInput", "c");
  const std::string v = store().production.inputs.back().key;
  // Drops the datagram that stored the virtual input's memory, so that the list below holds tally
  // messages only.
  datagrams.clear();
  // Skips the 24 characters of the header and six payload bytes of three characters each (18),
  // which leaves the lamp byte: 02 for on, 03 for off.
  const auto lamps = [&] {
    std::vector<std::string> out;
    for (const auto& d : datagrams)
      out.push_back(d.to + " " + test::hexOf(d.bytes).substr(24 + 18, 2));
    return out;
  };

  // Only the virtual input is on the program, yet the lamp of its camera c must light.
  engine.switcher().setTally({v}, {});
  control().tally().update();
  control().tally().update();
  EXPECT_EQ(lamps(), std::vector<std::string>{"127.0.0.1:52381 02"});
  // Lamps start out unknown, so the first update also tells p that it is off. The second update
  // repeats nothing.
  EXPECT_EQ(requests,
            std::vector<std::string>{"http://127.0.0.3:80/cgi-bin/aw_ptz?cmd=%23DA0&res=1"});

  // A send that fails leaves the lamp unknown: the retry sends it again,
  // and only the retry.
  udpWorks = false;
  engine.switcher().setTally({}, {});
  control().tally().update();
  control().tally().update();
  // The recorder keeps a datagram even when it reports failure, so these are the lit lamp and one
  // failed attempt. The second update did not try again.
  EXPECT_EQ(lamps().size(), 2u);
  EXPECT_TRUE(control().tally().retrying());
  udpWorks = true;
  control().tally().retry();
  EXPECT_EQ(lamps().back(), "127.0.0.1:52381 03");
  EXPECT_EQ(lamps().size(), 3u);
  control().tally().retry();
  control().tally().update();
  EXPECT_EQ(lamps().size(), 3u);
  EXPECT_FALSE(control().tally().retrying());
  // p was off from the start and its request succeeded, so neither the failures nor the retries
  // concern it.
  EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
}  // namespace brv
