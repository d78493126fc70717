// The module and its functions on a fake output (Value -> message, bytes
// queued), the /sdi route, the simulated feed and the "sdi-data" source.
#include "sdi_data_fixture.h"

#include <QTimer>
#include <clocale>

#include "app/module_ext.h"
#include "engine/catalog/function_catalog.h"
#include "engine/module.h"
#include "net/http/route_registry.h"
#include "sdi/codec/camera_control.h"
#include "sdi/codec/scte104_text.h"
#include "sdi/data/controls.h"
#include "sdi/data/functions.h"
#include "sdi/data/production_links.h"
#include "sdi/data/route.h"
#include "sdi/data/sdi_module.h"
#include "sdi/data/simulated_feed.h"
#include "state/api_error.h"
#include "state/test_hooks.h"
#include "test_support.h"

using namespace brv;
using namespace brv::sdidata;
using nlohmann::json;

namespace {

// Runs the SDI module inside an engine with clocks the tests control, and checks its functions,
// its /sdi route, the simulated feed and the sdi-data source. A call goes through run(), which
// turns an exception into its text so that refusals compare as strings; the packets it queued are
// then taken back by sent() or lastSplice() and decoded with the describer. Settings, outputs and
// counters are shared by the process, so SetUp() resets them before the module starts, and tests
// that need a running output call startFake() first.
struct SdiModuleFixture : ::testing::Test {
  // The clock comes first because members are destroyed in reverse order: the injected clocks stay
  // in place until the module host and the engine are gone. The order also lets context refer to
  // engine, which is built before it.
  test::SdiClock clock;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;

  void SetUp() override {
    test::resetSdi();
    // Without this, event ids and message numbers would go on from the previous test, and the
    // fixed numbers expected below would depend on which tests ran before.
    resetFunctionCounters();
    modules.start({{"sdidata", &sdidata::init, &sdidata::shutdown}}, context);
  }
  void TearDown() override { modules.stop(); }

  // The function's reply is dropped and any success reads as ok, so a call that changed nothing
  // looks the same here as one that did. The answer lambda of a later test tells them apart.
  std::string run(const std::string& name, const std::string& value, const std::string& input = "") {
    try {
      engine.functions().execute(makeCall(name, input, value));
      return "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  void startFake() {
    OutView v;
    v.device = "Fake";
    outputStarted(0, v, json::object());
  }
  // Takes the queue as well as copying it, so a second call sees just what was queued in between.
  // The lock covers copy and clear together, or a packet queued between the two would be lost.
  std::vector<sdi::Anc> sent() {
    std::lock_guard lock(outputsMutex());
    std::vector<sdi::Anc> out(outputs()[0].sendQueue.begin(), outputs()[0].sendQueue.end());
    outputs()[0].sendQueue.clear();
    return out;
  }
  // Empties the whole queue but describes the first operation of the last packet. With nothing
  // queued it gives a null JSON value instead of reaching into an empty vector.
  json lastSplice() {
    const std::vector<sdi::Anc> s = sent();
    return s.empty() ? json() : sdi::describeScte104(s.back().data)["ops"][0];
  }
};

}  // namespace

TEST_F(SdiModuleFixture, FunctionsAreRegisteredAndRefuseWithoutAnOutput) {
  for (const char* name : {"DeckLinkTimecodeMode", "DeckLinkCaption", "DeckLinkCameraNumber",
                           "DeckLinkAncSend", "DeckLinkCameraTally"}) {
    const FunctionDef* def = findFunction(name);
    ASSERT_NE(def, nullptr) << name;
    EXPECT_TRUE(def->handler) << name;
  }
  EXPECT_EQ(sdiFunctions().size(), 14u);
  // The values are well formed for their functions, so the cause left for a refusal is the missing
  // output.
  for (const char* name : {"DeckLinkAncSend", "DeckLinkSpliceStart", "DeckLinkTimeSignal", "DeckLinkCaption",
                           "DeckLinkCameraControl"}) {
    const std::string value = std::string(name) == "DeckLinkAncSend"         ? "41 07 01"
                              : std::string(name) == "DeckLinkTimeSignal"    ? "0x34"
                              : std::string(name) == "DeckLinkCameraControl" ? "1 Iris 0.5"
                              : std::string(name) == "DeckLinkSpliceStart"   ? "30"
                                                                             : "x";
    EXPECT_EQ(run(name, value), kNoOutput) << name;
  }
  EXPECT_EQ(run("DeckLinkCaptionClear", ""), "ok");
}

// A setting already where the call would put it, a camera number the input
// already has, captions or outputs that are not there: the caller is told
// that nothing changed. The calls that change something still do.
TEST_F(SdiModuleFixture, CallsThatChangeNothingSaySo) {
  test::addInput("cam", "Camera", "DeckLink");
  // Returns the reply text if the engine flagged the call as having matched nothing, otherwise ok.
  // The flag is read right after execute(), before another call can change it.
  const auto answer = [this](const char* name, const char* value, const char* input = "") {
    try {
      const std::string reply = engine.functions().execute(makeCall(name, input, value));
      return engine.functions().nothingMatched() ? reply : std::string("ok");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  struct Case {
    const char* name;
    const char* value;
    const char* input;
    const char* answer;
  } cases[] = {
      {"DeckLinkAFD", "", "", "Nothing changed: the AFD code is already Off"},
      {"DeckLinkAFD", "9", "", "ok"},
      {"DeckLinkAFD", "9", "", "Nothing changed: the AFD code is already 9"},
      {"DeckLinkCameraTally", "On", "", "Nothing changed: camera tally is already on"},
      {"DeckLinkCameraTally", "", "", "ok"},
      {"DeckLinkCameraTally", "Off", "", "Nothing changed: camera tally is already off"},
      {"DeckLinkTimecodeUserBits", "Off", "",
       "Nothing changed: the timecode user bits are already Off"},
      {"DeckLinkTimecodeUserBits", "abc", "", "ok"},
      {"DeckLinkTimecodeUserBits", "abc", "",
       "Nothing changed: the timecode user bits are already abc"},
      {"DeckLinkCameraNumber", "", "cam",
       "Nothing changed: Input 1 (Camera) has no Blackmagic camera number"},
      {"DeckLinkCameraNumber", "4", "cam", "ok"},
      {"DeckLinkCameraNumber", "4", "cam",
       "Nothing changed: Input 1 (Camera) already has Blackmagic camera number 4"},
      {"DeckLinkCaptionClear", "", "", "Nothing changed: no DeckLink output is running"},
  };
  // The rows build on one another and must stay in order: 9 is accepted once and then reported as
  // already set, and the empty tally Value toggles from on to off, which is why the Off after it
  // changes nothing.
  for (const Case& c : cases)
    EXPECT_EQ(answer(c.name, c.value, c.input), c.answer) << c.name << " " << c.value;
  EXPECT_EQ(outSettings()["afd"], "9");
  EXPECT_EQ(outSettings()["tally"], false);
  EXPECT_EQ(cameraOf("cam"), 4);
  // A caption line refused for want of an output is kept for the teletext
  // page: clearing it acts, and so does clearing a running output.
  EXPECT_EQ(answer("DeckLinkCaption", "Hello"), kNoOutput);
  EXPECT_EQ(answer("DeckLinkCaptionClear", ""), "ok");
  startFake();
  EXPECT_EQ(answer("DeckLinkCaptionClear", ""), "ok");
}

TEST_F(SdiModuleFixture, TimecodeAndSettingFunctions) {
  struct Case {
    const char* name;
    const char* value;
    const char* answer;
    const char* key;
    json stored;
  } cases[] = {
      {"DeckLinkTimecodeMode", "time of day (utc)", "ok", "tcMode", "Time of Day (UTC)"},
      {"DeckLinkTimecodeMode", "Input", "Input not found", "tcMode", "Time of Day (UTC)"},
      {"DeckLinkTimecodeMode", "Sideways",
       "Value = Off, TimeOfDay, TimeOfDayUTC, FreeRun, RecordRun, InputOnAir or Input", "tcMode",
       "Time of Day (UTC)"},
      {"DeckLinkTimecodeSet", "10:00:00;00", "ok", "tcStart", "10:00:00;00"},
      {"DeckLinkTimecodeSet", "25:61", "Value = hh:mm:ss:ff", "tcMode", "Free Run"},
      {"DeckLinkTimecodeUserBits", "DEADBEEF", "ok", "userBits", "DEADBEEF"},
      {"DeckLinkTimecodeUserBits", "0", "ok", "userBits", "0"},
      {"DeckLinkTimecodeUserBits", "off", "Value = Off, Date or up to 8 hex digits", "userBits",
       "0"},
      {"DeckLinkTimecodeUserBits", "123456789", "Value = Off, Date or up to 8 hex digits",
       "userBits", "0"},
      {"DeckLinkTimecodeUserBits", "", "Value = Off, Date or up to 8 hex digits", "userBits", "0"},
      {"DeckLinkAFD", "8", "ok", "afd", "8"},
      {"DeckLinkAFD", "16",
       "Value = Off or an AFD code 0-15 (8 full frame, 9 4:3, 10 16:9 \xE2\x80\xA6)", "afd", "8"},
      {"DeckLinkAFD", "-1",
       "Value = Off or an AFD code 0-15 (8 full frame, 9 4:3, 10 16:9 \xE2\x80\xA6)", "afd", "8"},
      // A code that does not read as a number is refused, not taken as 0.
      {"DeckLinkAFD", "off", "Value is not a number: off", "afd", "8"},
      {"DeckLinkAFD", "8x", "Value is not a number: 8x", "afd", "8"},
      {"DeckLinkAFD", "0x9", "Value is not a number: 0x9", "afd", "8"},
      {"DeckLinkAFD", "", "ok", "afd", "Off"},
      {"DeckLinkCameraTally", "", "ok", "tally", false},
      {"DeckLinkCameraTally", "", "ok", "tally", true},
      {"DeckLinkCameraTally", "Off", "ok", "tally", false},
  };
  // The setting is checked after refusals too, where the value stored by an earlier row must still
  // stand. The refused 25:61 is checked on tcMode, which shows that the accepted start before it
  // switched the mode to Free Run.
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.name, c.value), c.answer) << c.name << " " << c.value;
    EXPECT_EQ(outSettings()[c.key], c.stored) << c.name << " " << c.value;
  }
  test::addInput("cam", "Camera", "DeckLink");
  // The input may be named by its title, but the setting stores its key.
  EXPECT_EQ(run("DeckLinkTimecodeMode", "Input", "Camera"), "ok");
  EXPECT_EQ(outSettings()["tcInput"], "cam");
  // Setting a start restarts the count even when it is the same.
  const uint64_t jams = runClocks().jamCount;
  run("DeckLinkTimecodeSet", "10:00:00;00");
  EXPECT_GT(runClocks().jamCount, jams);
}

TEST_F(SdiModuleFixture, SplicesTimeSignalsAndPackets) {
  startFake();
  // An end with no start before it carries event 1 and does not use that number up: the first
  // start below also gets 1, the second gets 2, and the end after it closes 2.
  EXPECT_EQ(run("DeckLinkSpliceEnd", ""), "ok");
  EXPECT_EQ(lastSplice()["eventId"], 1);
  EXPECT_EQ(run("DeckLinkSpliceStart", "30"), "ok");
  json op = lastSplice();
  EXPECT_EQ(op["spliceType"], 1);
  EXPECT_EQ(op["breakDuration"], 30.0);
  EXPECT_EQ(op["autoReturn"], true);
  EXPECT_EQ(op["prerollMs"], 4000);
  EXPECT_EQ(op["eventId"], 1);
  // A pre-roll of 0 turns the start into the immediate kind, type 2 instead of 1.
  run("DeckLinkSpliceStart", "30,0");
  EXPECT_EQ(lastSplice()["spliceType"], 2);
  run("DeckLinkSpliceEnd", "");
  op = lastSplice();
  EXPECT_EQ(op["spliceType"], 3);
  EXPECT_EQ(op["eventId"], 2);
  // The break field counts tenths of a second in 16 bits. 7000 s would be 70000 tenths, so it is
  // held at 65535 and reads back as 6553.5.
  run("DeckLinkSpliceStart", "7000");
  EXPECT_EQ(lastSplice()["breakDuration"], 6553.5);
  run("DeckLinkSpliceCancel", "0,0,77");
  op = lastSplice();
  EXPECT_EQ(op["spliceType"], 5);
  EXPECT_EQ(op["eventId"], 77);

  EXPECT_EQ(run("DeckLinkTimeSignal", "0x34,60,2000,17"), "ok");
  const std::vector<sdi::Anc> ts = sent();
  ASSERT_EQ(ts.size(), 1u);
  const json t = sdi::describeScte104(ts[0].data);
  EXPECT_EQ(t["ops"][0]["prerollMs"], 2000);
  EXPECT_EQ(t["ops"][1]["segmentationType"], 52);
  EXPECT_EQ(t["ops"][1]["segmentationEventId"], 17);
  EXPECT_EQ(t["ops"][1]["duration"], 60);
  EXPECT_EQ(run("DeckLinkTimeSignal", "abc"),
            "Value = segmentation type (e.g. 0x34)[,duration s[,pre-roll ms[,event id]]]");
  // A pre-roll below zero is raised to 0, where an unsigned field would turn it into a large
  // number.
  run("DeckLinkTimeSignal", "0x34,1,-5");
  EXPECT_EQ(sdi::describeScte104(sent()[0].data)["ops"][0]["prerollMs"], 0);
  // Every request counts its own message number.
  for (int i = 0; i < 300; ++i) run("DeckLinkTimeSignal", "-1");
  // Time signals are numbered apart from splices, from 0 and in one byte. Two were sent before the
  // 300 and the refused one took no number, so the last is number 301, which wraps to 45.
  EXPECT_EQ(sdi::describeScte104(sent().back().data)["messageNumber"], (300 + 2 - 1) % 256);

  EXPECT_EQ(run("DeckLinkAncSend", "51 54 01 02 03 @12"), "ok");
  const std::vector<sdi::Anc> raw = sent();
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].did, 0x51);
  EXPECT_EQ(raw[0].sdid, 0x54);
  EXPECT_EQ(raw[0].line, 12u);
  EXPECT_EQ(raw[0].data, (std::vector<uint8_t>{1, 2, 3}));
  const std::string usage = "Value = DID SDID and the data in hex, optionally @line (e.g. 51 54 01 02 03 @12)";
  EXPECT_EQ(run("DeckLinkAncSend", "51"), usage);
  EXPECT_EQ(run("DeckLinkAncSend", "51 54 zz"), usage);
  std::string big = "51 54";
  for (int i = 0; i < 256; ++i) big += " 00";
  // The data count of an ancillary packet is one byte, so 256 bytes are refused. Cutting the last
  // three characters, a blank and two digits, leaves the 255 that fit.
  EXPECT_EQ(run("DeckLinkAncSend", big), "At most 255 data bytes");
  EXPECT_EQ(run("DeckLinkAncSend", big.substr(0, big.size() - 3)), "ok");

  // A part of a compound Value that does not read as a number is refused,
  // quoted, and nothing is sent; an empty part keeps its default.
  sent();
  // For a bad number the answer quotes just the part that failed, such as soon from 30,soon. A
  // time signal's type is treated differently: if it cannot be read, the answer is the function's
  // usage text.
  const struct {
    const char* name;
    const char* value;
    const char* answer;
  } refusals[] = {
      {"DeckLinkSpliceStart", "abc", "Value is not a number: abc"},
      {"DeckLinkSpliceStart", "30,soon", "Value is not a number: soon"},
      {"DeckLinkSpliceCancel", "0,0,last", "Value is not a number: last"},
      {"DeckLinkTimeSignal", "0x34,long", "Value is not a number: long"},
      {"DeckLinkTimeSignal", "0x34,60,2000,x1", "Value is not a number: x1"},
      {"DeckLinkAncSend", "51 54 01 @top", "Value is not a number: top"},
      {"DeckLinkAncSend", "51 54 01 @", usage.c_str()},
      // A part reads only when the whole of it does.
      {"DeckLinkSpliceStart", "30,1e999", "Value is not a number: 1e999"},
      {"DeckLinkSpliceStart", "1e999", "Value is not a number: 1e999"},
      {"DeckLinkSpliceStart", "30s", "Value is not a number: 30s"},
      {"DeckLinkSpliceCancel", "0,0,7.5", "Value is not a whole number: 7.5"},
      {"DeckLinkSpliceStart", "30,500ms", "Value is not a number: 500ms"},
      {"DeckLinkSpliceStart", "inf", "Value is not a number: inf"},
      {"DeckLinkSpliceCancel", "0,0,0x10", "Value is not a number: 0x10"},
      {"DeckLinkTimeSignal", "0x34h",
       "Value = segmentation type (e.g. 0x34)[,duration s[,pre-roll ms[,event id]]]"},
      {"DeckLinkTimeSignal", "0x34,60,2000,99999999999999999999",
       "Value is not a number: 99999999999999999999"},
      {"DeckLinkAncSend", "51 54 01 @12x", "Value is not a number: 12x"},
  };
  for (const auto& r : refusals)
    EXPECT_EQ(run(r.name, r.value), r.answer) << r.name << " " << r.value;
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(run("DeckLinkSpliceStart", "30,,9"), "ok");
  op = lastSplice();
  EXPECT_EQ(op["prerollMs"], 4000);
  EXPECT_EQ(op["eventId"], 9);
}

TEST_F(SdiModuleFixture, CameraControlNumbersAndCaptions) {
  startFake();
  // Takes the queued camera commands and leaves the queue empty, so index 0 is the command of the
  // latest call.
  auto queued = [] {
    std::lock_guard lock(outputsMutex());
    std::vector<std::vector<uint8_t>> q(outputs()[0].cameraQueue.begin(), outputs()[0].cameraQueue.end());
    outputs()[0].cameraQueue.clear();
    return q;
  };
  EXPECT_EQ(run("DeckLinkCameraControl", "1 Focus +=0.05"), "ok");
  std::vector<std::vector<uint8_t>> q = queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0][0], 1);
  EXPECT_EQ(q[0][7], 1);  // offset
  EXPECT_EQ(run("DeckLinkCameraControl", "All ColorBars 5"), "ok");
  EXPECT_EQ(queued()[0][0], 255);
  EXPECT_EQ(run("DeckLinkCameraControl", "2 Lift 0.1"), "ok");
  // Eight header bytes come before the values, which take two bytes apiece here: four for Lift
  // make 16, and two for WhiteBalance make 12.
  EXPECT_EQ(queued()[0].size(), 16u);  // four values
  EXPECT_EQ(run("DeckLinkCameraControl", "2 WhiteBalance 5600, 10"), "ok");
  EXPECT_EQ(queued()[0].size(), 12u);
  struct Case {
    const char* value;
    const char* answer;
  } refusals[] = {
      {"0 Iris 0.5", "Camera number 1-254 or All"},
      {"255x Iris 1", "Camera number 1-254 or All"},
      {"1", "Parameter missing (e.g. Iris, Focus, Gain)"},
      {"", "Value = <camera> <parameter> [value] (e.g. 1 Iris 0.5)"},
      {"1 Iris", "Iris needs a value"},
      {"1 WhiteBalance 5600",
       "WhiteBalance takes 2 values (colour temperature 2500-10000 K, tint -50\xE2\x80\xA6"
       "50)"},
      {"1 Wobble 1",
       "Unknown camera parameter Wobble (Iris, Focus, AutoFocus, Zoom, Gain, ISO, WhiteBalance, "
       "ShutterSpeed, Lift, Gamma, ColorGain, ColorBars \xE2\x80\xA6)"},
      {"1 Iris nan", "Iris takes finite numbers (0.0 smallest \xE2\x80\xA6 1.0 largest)"},
      {"1 Iris inf", "Iris takes finite numbers (0.0 smallest \xE2\x80\xA6 1.0 largest)"},
      // What a TCP line makes of "+=0.05" when its "+" is not sent as %2B.
      {"1 Focus =0.05", "Value is not a number: =0.05"},
      {"1 Iris -=0.1", "Value is not a number: -=0.1"},
      {"2 WhiteBalance 5600,warm", "Value is not a number: warm"},
      // A value reads only when the whole of it does.
      {"1 Focus 0x10", "Value is not a number: 0x10"},
      {"1 Iris 5abc", "Value is not a number: 5abc"},
      {"1 Gain 6dB", "Value is not a number: 6dB"},
      {"1 Iris 1e999", "Value is not a number: 1e999"},
      {"1 Focus 0,25,3", "Value is not a number: 0,25,3"},
      {"1x Iris 0.5", "Camera number 1-254 or All"},
  };
  for (const Case& c : refusals) EXPECT_EQ(run("DeckLinkCameraControl", c.value), c.answer) << c.value;
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(run("DeckLinkCameraControl", "1 AutoFocus"), "ok");
  queued();

  // Camera numbers, and control through an input's number.
  test::addInput("cam", "Camera A", "DeckLink");
  // Once an input is named, its own camera number is the target. The 1 in Value does not stand in
  // for a missing number, and further down a command written for camera 1 goes out to camera 3.
  EXPECT_EQ(run("DeckLinkCameraControl", "1 Iris 0.5", "Camera A"),
            "Input Camera A has no Blackmagic camera number (Input Settings \xE2\x96\xB8 SDI Data)");
  EXPECT_EQ(run("DeckLinkCameraNumber", "3", "Camera A"), "ok");
  EXPECT_EQ(cameraOf("cam"), 3);
  EXPECT_EQ(run("DeckLinkCameraNumber", "three", "Camera A"), "Value is not a number: three");
  EXPECT_EQ(cameraOf("cam"), 3);
  // A number that is no whole camera number is told the camera's range;
  // blanks around a number are no part of it.
  for (const char* value : {"5,5", "5.5", "-1", "1e3"})
    EXPECT_EQ(run("DeckLinkCameraNumber", value, "Camera A"),
              "Value = camera number 1-254 (0 or empty = none)")
        << value;
  EXPECT_EQ(cameraOf("cam"), 3);
  EXPECT_EQ(run("DeckLinkCameraNumber", " 5 ", "Camera A"), "ok");
  EXPECT_EQ(cameraOf("cam"), 5);
  EXPECT_EQ(run("DeckLinkCameraNumber", "3", "Camera A"), "ok");
  EXPECT_EQ(run("DeckLinkCameraControl", "1 WhiteBalance 5600 10", "Camera A"), "ok");
  q = queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0][0], 3);
  EXPECT_EQ(q[0].size(), 12u);  // both values: the rest of Value after the parameter
  EXPECT_EQ(run("DeckLinkCameraNumber", "255", "Camera A"), "Value = camera number 1-254 (0 or empty = none)");
  EXPECT_EQ(run("DeckLinkCameraNumber", "", "Camera A"), "ok");
  EXPECT_EQ(cameraOf("cam"), 0);
  EXPECT_EQ(run("DeckLinkCameraNumber", "1", "Nobody"), "Input not found");
  // The stored preset can hold something other than a number; it then reads as no camera instead
  // of raising an error.
  setPresetExt("sdiCameras", {{"cam", "three"}}, false);
  EXPECT_EQ(cameraOf("cam"), 0);

  // Captions: three lines leave two on teletext, all three on CEA-608.
  setOutSettings({{"teletext", true}});
  for (const char* line : {"one", "two", "three"}) EXPECT_EQ(run("DeckLinkCaption", line), "ok");
  {
    std::lock_guard lock(outputsMutex());
    EXPECT_EQ(outputs()[0].teletext.rows, (std::vector<std::u32string>{U"two", U"three"}));
    EXPECT_TRUE(outputs()[0].captionsOn);
  }
  EXPECT_EQ(run("DeckLinkCaption", ""), "Value = the caption text");
  // The output is still running, so the refusal below comes from having both caption forms off.
  setOutSettings({{"teletext", false}, {"cea608", false}});
  EXPECT_EQ(run("DeckLinkCaption", "x"),
            "Captions are off (Settings \xE2\x96\xB8 DeckLink \xE2\x96\xB8 SDI Data: CEA-608/708 or Teletext)");
}

// "0,25" is a quarter for a camera value of one number, as in every other
// function, whatever the process locale: never split into 0 and 25.
TEST_F(SdiModuleFixture, ACameraValueWithADecimalCommaIsSentWhole) {
  // setlocale returns a pointer to text that a later call may overwrite, so the name is copied
  // before the locale changes.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // The locale is spelled differently from system to system, so two names are tried. If neither
  // exists the checks still run, and the skip is reported at the end.
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
  startFake();
  const auto sentValue = [] {
    std::lock_guard lock(outputsMutex());
    auto& queue = outputs()[0].cameraQueue;
    const json described = queue.empty() ? json() : sdi::describeCameraControl(queue.front());
    queue.clear();
    return described.is_null() ? json() : described["commands"][0];
  };
  EXPECT_EQ(run("DeckLinkCameraControl", "1 Focus 0,25"), "ok");
  json command = sentValue();
  EXPECT_EQ(command["values"], json::array({0.25})) << command.dump();
  EXPECT_EQ(run("DeckLinkCameraControl", "1 Focus +=0,05"), "ok");
  command = sentValue();
  EXPECT_EQ(command["operation"], "offset");
  // Values travel in fixed-point steps of 1/2048. The 0.25 above is exactly 512 steps, but 0.05 is
  // 102.4 steps and comes back rounded, so an error of one step is allowed.
  EXPECT_NEAR(command["values"][0].get<double>(), 0.05, 1.0 / 2048) << command.dump();
  // A parameter of two values still parts them at the comma.
  EXPECT_EQ(run("DeckLinkCameraControl", "2 WhiteBalance 5600,10"), "ok");
  EXPECT_EQ(sentValue()["values"], json::array({5600, 10}));
  // The locale belongs to the whole process and would reach later tests, so it is put back before
  // the skip can leave the function.
  std::setlocale(LC_ALL, before.c_str());
  if (!comma) GTEST_SKIP() << "no de_DE locale here: read in the C locale only";
}

TEST_F(SdiModuleFixture, RouteAnswersStateInputsAndDevices) {
  test::addInput("cam", "Camera A", "DeckLink");
  auto get = [](const std::string& path) { return routeSdi(HttpRequest{"GET", path, {}, {}}); };
  for (const char* path : {"/sdi", "/sdi/state"}) {
    const HttpReply r = get(path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "application/json");
    const json state = json::parse(r.body);
    EXPECT_EQ(state["inputs"].size(), 1u);
    EXPECT_EQ(state["settings"].size(), 25u);
    EXPECT_TRUE(state["devices"].is_array());
  }
  const HttpReply nope = get("/sdi/device/nope");
  EXPECT_EQ(nope.status, 404);
  EXPECT_EQ(json::parse(nope.body), (json{{"error", "DeckLink device not found: nope"}}));
  // Without a key the answer is a set of defaults with no title, not an error.
  const json empty = json::parse(get("/sdi/input").body);
  EXPECT_EQ(empty, (json{{"captureMode", "Auto"}, {"camera", 0}, {"capturing", false}}));
  const json cam = json::parse(get("/sdi/input/cam").body);
  EXPECT_EQ(cam["title"], "Camera A");
  EXPECT_EQ(cam["capturing"], false);
  EXPECT_TRUE(HttpRouteRegistry::map().count("sdi"));
}

TEST_F(SdiModuleFixture, SimulatedFeedAnswersAndFeeds) {
  struct Case {
    const char* arg;
    const char* answer;
  } cases[] = {{"[]", "bad json"},           {"not json", "bad json"},
               {"{}", "no key"},             {R"({"key":"k","ms":0})", "stopped"},
               {R"({"key":"k","tc":"25:61"})", "bad timecode"},
               {R"({"key":"k","fps":0})", "bad fps"},
               {R"({"key":"k","fps":-5})", "bad fps"},
               {R"({"key":"k","ms":"long"})", "feeding"}};
  // A key with ms 0 is a stop, answered the same whether or not a feed is running. The last row
  // shows that an ms of the wrong type does not refuse the call, and it leaves a feed going under
  // k.
  for (const Case& c : cases) EXPECT_EQ(TestHooks::map().at("sdiFeed")(c.arg), c.answer) << c.arg;
  EXPECT_EQ(sdiFeed(R"({"key":"df","tc":"10:00:00;00","fps":29.97,"ms":60000})"), "feeding");
  // Frames arrive over time, so the test waits until two are logged. The flag is carried out of
  // the callback because the count can be read just inside it, while withInput's own result tells
  // whether the log exists.
  ASSERT_TRUE(test::waitFor([] {
    bool two = false;
    withInput("df", [&two](const InputLog& log) { two = log.frames >= 2; });
    return two;
  }, 20000));
  sdi::Timecode tc;
  double age = 0, fps = 0;
  withInput("df", [&](const InputLog& log) { tc = log.timecodes.front().timecode; });
  EXPECT_TRUE(tc.dropFrame);
  EXPECT_EQ(tc.hours, 10);
  EXPECT_EQ(sdiFeed(R"({"key":"df","ms":0})"), "stopped");
  (void)age;
  (void)fps;
}

// The feed's timecode runs with the clock however few of its timer's ticks
// came: a minute on the clock is a minute of timecode, and a stopped feed
// holds its start.
TEST_F(SdiModuleFixture, TheSimulatedFeedsTimecodeFollowsTheClock) {
  // Gives an empty text while the input has no log or no timecode, so a wait can poll it from
  // before the first frame.
  const auto latest = [](const char* key) {
    std::string text;
    withInput(key, [&text](const InputLog& log) {
      if (!log.timecodes.empty()) text = log.timecodes.front().timecode.str();
    });
    return text;
  };
  // Ten minutes of feed outlast the 61 seconds the clock is moved by, so neither feed ends by
  // itself during the checks.
  ASSERT_EQ(sdiFeed(R"({"key":"cam","tc":"10:00:00:00","fps":25,"ms":600000})"), "feeding");
  ASSERT_EQ(sdiFeed(R"({"key":"held","tc":"11:00:00:00","fps":25,"ms":600000,"run":false})"),
            "feeding");
  // The start value is awaited before the clock moves, since a first tick after the jump would
  // already show 10:01.
  ASSERT_TRUE(test::waitFor([&] { return latest("cam") == "10:00:00:00"; }, 20000))
      << latest("cam");
  // 60 000 ms at 25 fps is 1500 frames. A feed that added one frame per tick would need as many
  // ticks to get there; computed from the clock, one tick is enough.
  clock.advance(60'000);
  EXPECT_TRUE(test::waitFor([&] { return latest("cam") == "10:01:00:00"; }, 20000))
      << latest("cam");
  clock.advance(1'000);
  EXPECT_TRUE(test::waitFor([&] { return latest("cam") == "10:01:01:00"; }, 20000))
      << latest("cam");
  EXPECT_EQ(latest("held"), "11:00:00:00");
  // Both feeds still have time left and would otherwise go on writing to the shared log.
  stopAllFeeds();
}

TEST_F(SdiModuleFixture, DataSourceFedOnChangeOnly) {
  // With the output timecode off and no inputs there is nothing to show, so the first feed creates
  // no source.
  setOutSettings({{"tcMode", "Off"}});
  feedDataTable();
  EXPECT_TRUE(Store::get().production.dataSources.empty());
  test::addInput("cam", "Camera A", "DeckLink").number = 3;
  captured("cam", test::timecodeCapture("10:00:00:00", true), 25);
  feedDataTable();
  ASSERT_EQ(Store::get().production.dataSources.size(), 1u);
  // This reference points into dataSources and is dead once the list is cleared below, which is
  // why the later checks look the source up again.
  const DataSource& ds = Store::get().production.dataSources[0];
  EXPECT_EQ(ds.id, "sdi-data");
  EXPECT_EQ(ds.type, "SDI");
  ASSERT_EQ(ds.tables.size(), 1u);
  ASSERT_EQ(ds.tables[0].rows.size(), 2u);
  EXPECT_EQ(ds.tables[0].rows[0][0], "3 Camera A");
  EXPECT_EQ(ds.tables[0].rows[0][1], "10:00:00:00");
  EXPECT_EQ(ds.tables[0].rows[0][8], "REC");
  EXPECT_EQ(ds.tables[0].rows[1][0], "Output");
  // Deleted while nothing changes: not created again.
  Store::get().production.dataSources.clear();
  feedDataTable();
  EXPECT_TRUE(Store::get().production.dataSources.empty());
  // Three seconds without a new capture make the timecode too old to show. Its cell turns empty,
  // and that change is what brings the source back.
  clock.advance(3000);
  feedDataTable();
  ASSERT_EQ(Store::get().production.dataSources.size(), 1u);
  EXPECT_EQ(Store::get().production.dataSources[0].tables[0].rows[0][1], "");

  // An input that left the production is forgotten.
  Store::get().production.inputs.clear();
  removeStaleInputs();
  EXPECT_FALSE(withInput("cam", [](const InputLog&) {}));
}

TEST_F(SdiModuleFixture, TallySnapshotTakesValidCameraNumbersOfExistingInputs) {
  test::addInput("cam", "Camera A", "DeckLink");
  test::addInput("wide", "Wide", "DeckLink");
  Store::get().production.active = "cam";
  // Of the five entries one qualifies: gone, big and zero name no input, and the number given for
  // wide is text.
  setPresetExt("sdiCameras", {{"cam", 3}, {"gone", 4}, {"wide", "two"}, {"big", 300}, {"zero", 0}}, false);
  refreshTallySnapshot(engine);
  const OnAir air = onAir();
  EXPECT_EQ(air.program, "cam");
  EXPECT_EQ(air.cameras, (std::map<std::string, int>{{"cam", 3}}));
  setPresetExt("sdiCameras", json::array(), false);
  refreshTallySnapshot(engine);
  EXPECT_TRUE(onAir().cameras.empty());
  // Record Run follows the production's recording flag.
  Store::get().production.outputStatus.recording = true;
  refreshTallySnapshot(engine);
  // A start time of 0 or more means the count is running, and -1 means it stands still.
  EXPECT_GE(runClocks().recordRunStartMs, 0);
  Store::get().production.outputStatus.recording = false;
  clock.advance(500);
  refreshTallySnapshot(engine);
  // The 500 ms enter the total when the refresh sees that recording has ended, so the clock has to
  // move before that call.
  EXPECT_EQ(runClocks().recordRunMs, 500);
  EXPECT_EQ(runClocks().recordRunStartMs, -1);
}
