/*
 * Checks how an OSC address and its arguments become a function call, without carrying the call
 * out. outcome() hands them to route() and turns the resulting kind, call or ApiError into one
 * line of text, which the tables compare word for word. route() is also given the Store: its
 * inputs resolve a number or name to a key, and its output flags decide whether there is anything
 * to change. SetUp rebuilds that shared Store before each test, and a test that needs an output
 * running sets the flag first.
 */
#include <gtest/gtest.h>

#include "app/store.h"
#include "control/osc/osc_routes.h"
#include "engine/engine_test_support.h"
#include "state/api_error.h"

namespace brv::osc {
namespace {

// The argument's type takes part in the decision, so rows must pick the right helper:
// /brv/overlay/2 with the integer 0 takes the overlay out, while the text "0" names an input to
// put in.
Arg S(const char* s) { return Arg::string(s); }
Arg I(int v) { return Arg::integer(v); }
Arg F(float v) { return Arg::real(v); }

// "Function Input=.. Value=.. Duration=..", or "error: <text>", or the kind.
std::string outcome(const std::string& address, const std::vector<Arg>& args) {
  // route() reports a bad address or argument by throwing, so the exception's text is a result
  // that a row can expect like any other.
  try {
    const Route r = route(address, args, Store::get());
    switch (r.kind) {
      case Route::Nothing: return "nothing";
      case Route::State: return "state";
      case Route::Ping: return "ping";
      // Port 0 means that no usable port was given: it results both from a missing argument and
      // from 70000, which does not fit into 16 bits.
      case Route::Subscribe: return "subscribe " + std::to_string(r.port);
      case Route::Unsubscribe: return "unsubscribe " + std::to_string(r.port);
      case Route::Unchanged:
        return "told " + r.told;
      case Route::Call: break;
    }
    std::string text = r.call.function();
    // Function is skipped because the name already leads the text. The parameters come in the
    // call's own order, in the tables Duration, Input, Mix, Value, whatever the order of the OSC
    // arguments.
    for (const auto& [key, value] : r.call)
      if (key != "Function") text += " " + key + "=" + value;
    return text;
  } catch (const ApiError& e) {
    return std::string("error: ") + e.what();
  }
}

class OscRoutes : public ::testing::Test {
 protected:
  // Keys differ from numbers and names so that a row shows which form comes out: /brv/input/1
  // gives Input=k1, while an input passed as an argument stays as written, Input=Cam.
  void SetUp() override {
    test::resetProduction();
    test::addInput("k1", "Cam");
    test::addInput("k2", "Mic");
  }
};

TEST_F(OscRoutes, AddressTable) {
  // /brv/function fills Input, Value and Duration in that order and drops a fourth argument. An
  // empty Arg uses up its slot without setting it: empty, a, b gives Value=a and Duration=b. A
  // text such as mix=2 sets that parameter and uses no slot, while Foo=1 names no known parameter
  // and lands in Input. A plain argument wins over a named one, so Input=3 followed by 5 gives 5.
  // Under /brv/input the input is looked up before the property, so /brv/input/99/bogus complains
  // about the input.
  const std::tuple<std::string, std::vector<Arg>, std::string> cases[] = {
      {"/brv",
       {},
       "error: Incomplete address: /brv is followed by what to do, as /brv/cut or /brv/ping"},
      {"/x/cut", {}, "error: Unknown address (the Brivane address space starts with /brv)"},
      {"/brvx/cut", {}, "error: Unknown address (the Brivane address space starts with /brv)"},
      {"/brv/", {}, "error: Unknown address"},
      {"/brv/nothing", {}, "error: Unknown address"},
      {"/brv/cut", {}, "Cut"},
      {"/brv/cut", {F(2.5f)}, "Cut Input=3"},
      {"/brv/cut", {F(-2.5f)}, "Cut Input=-3"},
      {"/BRV/Input/Cam/MUTE", {}, "Audio Input=k1"},
      {"/brv/transition", {}, "Transition1"},
      {"/brv/transition/0", {}, "error: Transition must be 1-4"},
      {"/brv/transition/5", {}, "error: Transition must be 1-4"},
      {"/brv/transition/2", {F(3.6f)}, "Transition2 Input=4"},
      {"/brv/fade", {I(1000), S("Cam")}, "Fade Duration=1000 Input=Cam"},
      {"/brv/fade", {}, "Fade"},
      {"/brv/fade", {F(1500.9f)}, "Fade Duration=1500"},
      {"/brv/fade", {S("soon")}, "error: Duration must be a number, not \"soon\""},
      {"/brv/preview", {}, "error: Missing input argument"},
      {"/brv/preview", {Arg{}}, "error: Missing input argument"},
      {"/brv/active", {S("Cam")}, "ActiveInput Input=Cam"},
      {"/brv/quickplay", {I(2)}, "QuickPlay Input=2"},
      {"/brv/tbar", {}, "error: Missing T-Bar position 0..1"},
      {"/brv/tbar", {F(0.5f)}, "SetFader Value=127.5000"},
      {"/brv/tbar", {I(1)}, "SetFader Value=255.0000"},
      {"/brv/tbar", {I(128)}, "SetFader Value=128.0000"},
      {"/brv/tbar", {I(300)}, "SetFader Value=255.0000"},
      {"/brv/tbar", {I(-3)}, "SetFader Value=0.0000"},
      {"/brv/tbar", {S("half")}, "error: T-Bar position must be a number, not \"half\""},
      {"/brv/input/1/volume", {F(0.5f)}, "SetVolume Input=k1 Value=50.00"},
      {"/brv/input/1/volume", {I(50)}, "SetVolume Input=k1 Value=50.00"},
      {"/brv/input/1/volume", {I(1)}, "SetVolume Input=k1 Value=1.00"},
      {"/brv/input/1/volume", {F(1.0f)}, "SetVolume Input=k1 Value=100.00"},
      {"/brv/input/1/volume", {F(1.5f)}, "SetVolume Input=k1 Value=1.50"},
      {"/brv/input/1/volume", {I(150)}, "SetVolume Input=k1 Value=100.00"},
      {"/brv/input/1/volume", {S("75")}, "SetVolume Input=k1 Value=75"},
      {"/brv/input/1/volume", {}, "error: Missing volume"},
      {"/brv/input/1/volume", {S("abc")}, "error: Volume must be a number, not \"abc\""},
      {"/brv/input/1/volume", {S(" +=5")}, "SetVolume Input=k1 Value= +=5"},
      {"/brv/input/1/volume", {S("-10")}, "SetVolume Input=k1 Value=-10"},
      {"/brv/input/1/volume", {S("+=")}, "error: Volume must be a number, not \"+=\""},
      {"/brv/input/1/volume", {S("")}, "error: Volume must be a number, not \"\""},
      {"/brv/input/1/mute", {I(1)}, "AudioOff Input=k1"},
      {"/brv/input/1/mute", {I(0)}, "AudioOn Input=k1"},
      {"/brv/input/1/mute", {S("on")}, "AudioOn Input=k1"},
      {"/brv/input/mic/solo", {I(1)}, "SoloOn Input=k2"},
      {"/brv/input/2/balance", {F(-0.25f)}, "SetBalance Input=k2 Value=-0.250"},
      {"/brv/input/2/balance", {I(4)}, "SetBalance Input=k2 Value=1.000"},
      {"/brv/input/2/balance", {}, "error: Missing balance"},
      {"/brv/input/2/balance", {S("left")}, "error: Balance must be a number, not \"left\""},
      {"/brv/input/2/balance", {S("-0.5")}, "SetBalance Input=k2 Value=-0.500"},
      {"/brv/input/2/fade", {I(700)}, "Fade Duration=700 Input=k2"},
      {"/brv/input/2/restart", {}, "Restart Input=k2"},
      {"/brv/input/99/bogus", {}, "error: Input not found: 99"},
      {"/brv/input/1", {}, "error: Expected /brv/input/<n>/<property>"},
      {"/brv/input/1/Bogus", {}, "error: Unknown input property: Bogus"},
      {"/brv/input/1/overlay", {}, "error: Unknown input property: overlay"},
      {"/brv/input/1/overlay/3", {}, "OverlayInput3 Input=k1"},
      {"/brv/input/1/overlay/9", {}, "error: Overlay channel must be 1-8"},
      {"/brv/ftb", {}, "FadeToBlack"},
      {"/brv/ftb", {I(0)}, "told Nothing changed: the Output is not faded to black"},
      {"/brv/ftb", {I(1)}, "FadeToBlack"},
      {"/brv/overlay/2", {I(0)}, "OverlayInput2Out"},
      {"/brv/overlay/2", {S("0")}, "OverlayInput2In Input=0"},
      {"/brv/overlay/2", {I(3)}, "OverlayInput2In Input=3"},
      {"/brv/overlay/2", {}, "OverlayInput2"},
      {"/brv/overlay/9", {}, "error: Overlay channel must be 1-8"},
      {"/brv/overlay", {}, "error: Overlay channel must be 1-8"},
      {"/brv/recording", {}, "StartStopRecording"},
      {"/brv/recording", {S("on")}, "StartRecording"},
      // Off with nothing shown running is asked of the stop, which says
      // what it found.
      {"/brv/recording", {I(0)}, "StopRecording"},
      {"/brv/streaming", {I(0)}, "StopStreaming"},
      {"/brv/external", {S("off")}, "StopExternal"},
      {"/brv/streaming", {I(1)}, "StartStreaming"},
      {"/brv/ziredavazoz", {I(1)}, "StartZiredAvazoz"},
      {"/brv/master/volume", {F(0.25f)}, "SetMasterVolume Value=25.00"},
      {"/brv/master/volume", {}, "error: Missing volume"},
      {"/brv/master/volume", {S("loud")}, "error: Volume must be a number, not \"loud\""},
      {"/brv/master/mute", {}, "MasterAudio"},
      {"/brv/master/mute", {I(1)}, "MasterAudioOff"},
      {"/brv/master", {}, "error: Unknown master property"},
      {"/brv/bus/a/volume", {I(80)}, "SetBusAVolume Value=80.00"},
      {"/brv/bus/a/volume", {S("x")}, "error: Volume must be a number, not \"x\""},
      {"/brv/bus/G/mute", {I(0)}, "BusGAudioOn"},
      {"/brv/bus/A/x", {}, "error: Unknown bus property"},
      {"/brv/bus/H/volume", {I(1)}, "error: Bus must be A-G"},
      {"/brv/bus", {}, "error: Bus must be A-G"},
      {"/brv/deck/press", {I(2), I(5)}, "DeckPress Value=2,5"},
      {"/brv/deck/press", {F(2.4f)}, "DeckPress Value=2.4"},
      {"/brv/deck/press", {F(2.4f), I(5)}, "DeckPress Value=2,5"},
      {"/brv/deck/press", {}, "error: Expected <page> <button> or <label>"},
      {"/brv/deck/page", {S("next")}, "DeckPage Value=next"},
      {"/brv/deck/page", {}, "error: Missing page number"},
      {"/brv/deck", {}, "error: Unknown deck address"},
      {"/brv/custom/Py/go", {}, "CustomTrigger Input=Py Value=go"},
      {"/brv/custom//level", {F(0.5f)}, "CustomSet Value=level=0.5"},
      {"/brv/custom/Py", {}, "error: Address is /brv/custom/<input>/<control>"},
      {"/brv/function", {}, "error: Missing function name: /brv/function/<Name>"},
      {"/brv/function/", {}, "error: Missing function name: /brv/function/<Name>"},
      {"/brv/function/Cut", {S("2")}, "Cut Input=2"},
      {"/brv/function/SetVolume", {S("Mic"), I(80)}, "SetVolume Input=Mic Value=80"},
      {"/brv/function/X", {Arg{}, S("a"), S("b")}, "X Duration=b Value=a"},
      {"/brv/function/X", {S("a"), S("b"), S("c"), S("d")}, "X Duration=c Input=a Value=b"},
      {"/brv/function/X", {S("mix=2"), S("Foo=1")}, "X Input=Foo=1 Mix=2"},
      {"/brv/function/X", {S("Input=3"), I(5)}, "X Input=5"},
      {"/brv/function/X", {S("=x")}, "X Input==x"},
      {"/brv/state", {}, "state"},
      {"/brv/ping", {}, "ping"},
      {"/brv/subscribe", {I(9100)}, "subscribe 9100"},
      {"/brv/subscribe", {I(70000)}, "subscribe 0"},
      {"/brv/unsubscribe", {}, "unsubscribe 0"},
  };
  for (const auto& [address, args, expected] : cases) EXPECT_EQ(outcome(address, args), expected) << address;
}

// Every address of the table that asks for a number, a switch or a flag
// refuses a text that is none, with the reason, instead of reading it as 0
// or as off; "on", "off" and a number's text are read.
TEST_F(OscRoutes, ATextForANumberIsRefusedAtEveryAddress) {
  // The "ON" row expects a call and the "off" row a told text; both hold only while the Output is
  // not faded.
  Store::get().production.fadeToBlack = false;
  // Text is trimmed and compared without regard to case, so " 1 " and "ON" are read. The whole
  // text must fit, though: "x1", "yes" and the empty text are refused. The reason quotes the text
  // and names what was asked for, such as Mute or Port. With two texts /brv/fade takes the first
  // as the duration, so "1500", "Cam" works and "slow" fails.
  const std::vector<std::tuple<std::string, std::vector<Arg>, std::string>> cases = {
      {"/brv/input/1/mute", {S("abc")}, "error: Mute must be a number, on or off, not \"abc\""},
      {"/brv/input/1/mute", {S(" 1 ")}, "AudioOff Input=k1"},
      {"/brv/input/1/mute", {S("off")}, "AudioOn Input=k1"},
      {"/brv/input/1/solo", {S("")}, "error: Solo must be a number, on or off, not \"\""},
      {"/brv/input/1/solo", {S("1")}, "SoloOn Input=k1"},
      {"/brv/master/mute", {S("yes")}, "error: Mute must be a number, on or off, not \"yes\""},
      {"/brv/bus/B/mute", {S("x1")}, "error: Mute must be a number, on or off, not \"x1\""},
      {"/brv/bus/B/mute", {S("0")}, "BusBAudioOn"},
      {"/brv/ftb", {S("abc")}, "error: Fade to black must be a number, on or off, not \"abc\""},
      {"/brv/ftb", {S("ON")}, "FadeToBlack"},
      {"/brv/ftb", {S("off")}, "told Nothing changed: the Output is not faded to black"},
      {"/brv/recording",
       {S("abc")},
       "error: The output switch must be a number, on or off, not \"abc\""},
      {"/brv/streaming", {S("on")}, "StartStreaming"},
      {"/brv/fade", {S("slow")}, "error: Duration must be a number, not \"slow\""},
      {"/brv/fade", {S("1500"), S("Cam")}, "Fade Duration=1500 Input=Cam"},
      {"/brv/input/1/fade", {S("slow")}, "error: Duration must be a number, not \"slow\""},
      {"/brv/subscribe", {S("port")}, "error: Port must be a number, not \"port\""},
      {"/brv/subscribe", {S("9100")}, "subscribe 9100"},
  };
  // The message reads args[0], so each row here needs at least one argument; an empty list would
  // be read past its end.
  for (const auto& [address, args, expected] : cases)
    EXPECT_EQ(outcome(address, args), expected) << address << " " << args[0].s;
}

// On and off are not symmetric. Switching on an output that is shown running makes no call and
// only tells so, while switching off the recording is a call in either state, as the address table
// shows with nothing running.
TEST_F(OscRoutes, OutputsAndFadeFollowTheirState) {
  Store::get().production.outputStatus.recording = true;
  // One running stream in the array is enough for /brv/streaming 1 to change nothing.
  Store::get().production.outputStatus.streaming[3] = true;
  Store::get().production.fadeToBlack = true;
  Store::get().production.outputStatus.external = true;
  Store::get().production.outputStatus.ziredAvazoz = true;
  EXPECT_EQ(outcome("/brv/recording", {I(1)}),
            "told Nothing changed: the recording is already running");
  EXPECT_EQ(outcome("/brv/recording", {I(0)}), "StopRecording");
  EXPECT_EQ(outcome("/brv/streaming", {I(1)}), "told Nothing changed: a stream is already running");
  EXPECT_EQ(outcome("/brv/external", {S("on")}),
            "told Nothing changed: External is already running");
  EXPECT_EQ(outcome("/brv/ziredavazoz", {F(1)}),
            "told Nothing changed: ZiredAvazoz is already running");
  // FadeToBlack serves both directions, so calling it while the Output is already black would
  // bring the picture back. The flag therefore decides for 1 and 0; without an argument the call
  // is made in either state.
  EXPECT_EQ(outcome("/brv/ftb", {I(1)}),
            "told Nothing changed: the Output is already faded to black");
  EXPECT_EQ(outcome("/brv/ftb", {I(0)}), "FadeToBlack");
  EXPECT_EQ(outcome("/brv/ftb", {}), "FadeToBlack");
}

TEST_F(OscRoutes, PatternAddressesFollowTheInputsAndLeaveFunctionsOut) {
  const std::vector<std::string> list = patternAddresses(Store::get());
  // 17 fixed addresses, 4 transitions, 8 overlay channels, 2 for each of 7 buses and 11 for each
  // of 2 inputs make 65. A new input property raises the 11 and so adds two entries.
  ASSERT_EQ(list.size(), 17u + 4 + 8 + 14 + 2 * 11);
  EXPECT_EQ(list[0], "/brv/cut");
  // The indexes mark where groups begin: 17, then 17 + 4 + 8 = 29, then 29 + 14 = 43. They pin the
  // order, which the total alone would not.
  EXPECT_EQ(list[17], "/brv/transition/1");
  EXPECT_EQ(list[29], "/brv/bus/A/volume");
  EXPECT_EQ(list[43], "/brv/input/1/volume");
  EXPECT_EQ(list.back(), "/brv/input/2/restart");
  // rfind from position 0 can match only at the start, so this is a prefix test. Function
  // addresses end in a free name, so there is no fixed list of them to give.
  for (const auto& a : list) EXPECT_EQ(a.rfind("/brv/function/", 0), std::string::npos);
}

}  // namespace
}  // namespace brv::osc
