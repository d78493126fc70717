/*
 * Checks the XML that stateToXml, inputToXml and positionToXml build from production state, as
 * exact strings or fragments, so a change in attribute order or number format can fail a test. The
 * clock is passed in as an argument, so the expected text does not depend on when the tests run.
 * One test compares a full fixture document with a golden file; the others set up just the fields
 * they need.
 */
#include <gtest/gtest.h>

#include "net/xml_doc.h"
#include "net/xml_state.h"
#include "state_fixture.h"
#include "test_support.h"

using namespace brv;
using namespace brv::net;

namespace {

XmlClock fixtureClock() { return {test::kFixtureNowMs, "2023-11-14T22:13:20.000"}; }

std::string fixtureXml() {
  return stateToXml(test::fixtureProduction(), test::fixtureSettings(), fixtureClock());
}

}  // namespace

// The whole document of the fixture production, byte for byte. Set
// BRV_UPDATE_GOLDEN=1 to rewrite the file after a deliberate change.
TEST(XmlState, FixtureMatchesGoldenDocument) {
  const std::string xml = fixtureXml();
  const QString path = test::dataPath("state_golden.xml");
  // Any value of the variable counts, even 0. The write comes before the read below, so such a run
  // compares the output with what it has just written.
  if (qEnvironmentVariableIsSet("BRV_UPDATE_GOLDEN"))
    test::writeFile(path, QByteArray::fromStdString(xml));
  const QByteArray golden = test::readFile(path);
  // A missing or empty file stops the test here, before a comparison that would print the whole
  // document.
  ASSERT_FALSE(golden.isEmpty()) << "missing " << path.toStdString();
  EXPECT_EQ(xml, golden.toStdString());
  // One line, and a well-formed document.
  EXPECT_EQ(xml.find('\n'), std::string::npos);
  EXPECT_NE(XmlDoc::parse(xml), nullptr);
}

TEST(XmlState, EmptyProduction) {
  ProductionState p;
  // Both lists are cleared so that their elements come out empty whatever a default
  // ProductionState holds. Elements with nothing to show are still written: preview and active
  // read 0, and input1 to value4 stay empty.
  p.transitions.clear();
  p.overlays.clear();
  EXPECT_EQ(stateToXml(p, AppSettings(), fixtureClock()),
            "<zaro><version>29.0.0.49</version><edition>4K</edition><preset></preset>"
            "<inputs></inputs><overlays></overlays><preview>0</preview><active>0</active>"
            "<fadeToBlack>False</fadeToBlack><transitions></transitions>"
            "<recording duration=\"0\">False</recording><external>False</external>"
            "<streaming>False</streaming><streamingReconnecting>False</streamingReconnecting>"
            "<playList>False</playList>"
            "<ziredAvazoz>False</ziredAvazoz><fullscreen>False</fullscreen>"
            "<audio><master volume=\"100\" muted=\"False\" meterF1=\"0\" meterF2=\"0\" "
            "headphonesVolume=\"100\" /></audio>"
            "<dynamic><input1></input1><input2></input2><input3></input3><input4></input4>"
            "<value1></value1><value2></value2><value3></value3><value4></value4></dynamic>"
            "</zaro>");
}

TEST(XmlState, RecordingDurationNeverNegative) {
  ProductionState p;
  p.outputStatus.recording = true;
  // The start lies 5000 ms after the clock, so the plain difference would be -5000. The duration
  // is held at 0 while the flag still reads True.
  p.outputStatus.recordingStart = static_cast<double>(test::kFixtureNowMs) + 5000;
  EXPECT_NE(stateToXml(p, AppSettings(), fixtureClock()).find("<recording duration=\"0\">True"),
            std::string::npos);
  // Taken as a real time, 0 would give a duration as long as the clock value itself.
  p.outputStatus.recordingStart = 0;  // no start time: no duration
  EXPECT_NE(stateToXml(p, AppSettings(), fixtureClock()).find("<recording duration=\"0\">True"),
            std::string::npos);
}

// Attributes of single inputs, each checked as a fragment of the element.
TEST(XmlState, InputAttributes) {
  ProductionState p;
  struct Case {
    const char* what;
    std::function<void(InputState&)> set;
    const char* fragment;
  } cases[] = {
      {"fader 50",
       [](InputState& in) {
         in.hasAudio = true;
         // The expected value fits a fourth-power curve: 100 × 0.5^4 = 6.25.
         in.audio.volume = 50;
       },
       " volume=\"6.25\""},
      {"fader above 100",
       [](InputState& in) {
         in.hasAudio = true;
         // The written volume is held between 0 and 100: 120 gives 100, and -5 in the next case
         // gives 0.
         in.audio.volume = 120;
       },
       " volume=\"100\""},
      {"negative fader",
       [](InputState& in) {
         in.hasAudio = true;
         in.audio.volume = -5;
       },
       " volume=\"0\""},
      {"no audio attributes without audio", [](InputState& in) { in.audio.volume = 50; },
       "loop=\"False\">"},
      {"no bus flags",
       [](InputState& in) {
         in.hasAudio = true;
         in.audio.buses = StripBuses{};
         // With no flag left on, the attribute is still written, with an empty value.
         in.audio.buses.M = false;
       },
       " audiobusses=\"\""},
      {"solo PFL needs solo",
       [](InputState& in) {
         in.hasAudio = true;
         // solo itself stays off, so soloPFL reads False although its own flag is set.
         in.audio.soloPfl = true;
       },
       " solo=\"False\" soloPFL=\"False\""},
      {"meters as linear levels from the strip's dB",
       [](InputState& in) {
         in.hasAudio = true;
         // 10^(-40/20) = 0.01. By the same formula -180 dB is 10^-9, which is written as plain 0.
         in.audio.meterLeft = -40;
         in.audio.meterRight = -180;
       },
       " meterF1=\"0.01\" meterF2=\"0\""},
      {"a level over full scale", [](InputState& in) {
         in.hasAudio = true;
         // 10^(20/20) = 10: a level above 1 is not cut off, unlike the volume.
         in.audio.meterLeft = 20;
       },
       " meterF1=\"10\""},
      {"position rounds down", [](InputState& in) { in.position = 1234.4; }, " position=\"1234\""},
      {"position rounds half up", [](InputState& in) { in.position = 1234.5; },
       " position=\"1235\""},
      {"negative half rounds away from zero", [](InputState& in) { in.position = -2.5; },
       " position=\"-3\""},
      {"photos show a 1-based index",
       [](InputState& in) {
         in.type = "Photos";
         // The index is stored from 0 and written from 1, so 4 becomes 5.
         in.selectedIndex = 4;
       },
       " selectedIndex=\"5\""},
      {"PowerPoint index", [](InputState& in) { in.type = "PowerPoint"; }, " selectedIndex=\"1\""},
      {"capture type", [](InputState& in) { in.type = "Desktop"; }, " type=\"Capture\""},
      {"colour bars type", [](InputState& in) { in.type = "ColourBars"; }, " type=\"Colour\""},
      {"type lookup is case-sensitive", [](InputState& in) { in.type = "title"; },
       " type=\"title\""},
      {"default position writes no element", [](InputState&) {}, ">T</input>"},
      {"rotation alone writes the position", [](InputState& in) { in.positionMain.rotate = 10; },
       "<position panX=\"0\" panY=\"0\" zoomX=\"1\" zoomY=\"1\" /></input>"},
  };
  for (const Case& c : cases) {
    // A new input for each case keeps one case's changes out of the next.
    InputState in = test::fixtureInput("a", 1, "Video", "T");
    c.set(in);
    const std::string xml = inputToXml(in, p);
    // The leading space in most fragments stops a name from matching the tail of a longer one. The
    // rotation case expects a position element although rotate has no attribute in it: a value off
    // its default is enough to write the element.
    EXPECT_NE(xml.find(c.fragment), std::string::npos) << c.what << ": " << xml;
  }
}

TEST(XmlState, LayersSkipEmptyOnesButCountThem) {
  ProductionState p;
  p.inputs.push_back(test::fixtureInput("other", 7, "Image", "Other"));
  InputState in = test::fixtureInput("a", 1, "Video", "T");
  // Layer 0 names no input and is left out, yet layer 1 keeps index 1 instead of moving up to 0.
  in.layers.resize(2);
  in.layers[1].input = "other";
  // The overlay's number 7 comes from the input in the production whose key the layer names. A
  // layer's position is written even at its defaults, where an input's own position would be
  // omitted.
  EXPECT_EQ(inputToXml(in, p),
            "<input key=\"a\" number=\"1\" type=\"Video\" title=\"T\" shortTitle=\"T\" "
            "state=\"Paused\" position=\"0\" duration=\"0\" loop=\"False\">T"
            "<overlay index=\"1\" key=\"other\" number=\"7\">"
            "<position panX=\"0\" panY=\"0\" zoomX=\"1\" zoomY=\"1\" /></overlay></input>");
}

TEST(XmlState, PositionElementMultipliesZoom) {
  Position pos;
  pos.zoom = 2;
  pos.zoomX = 0.75;
  pos.zoomY = 1.5;
  pos.panX = -0.1;
  pos.panY = 1.0 / 3.0;
  // The common zoom has no attribute of its own but scales both axes: 2 × 0.75 = 1.5 and 2 × 1.5 =
  // 3. One third is written with 15 digits, while -0.1 stays short.
  EXPECT_EQ(positionToXml(pos),
            "<position panX=\"-0.1\" panY=\"0.333333333333333\" zoomX=\"1.5\" zoomY=\"3\" />");
}
