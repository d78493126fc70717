// The picture families and functions of an input: one layer's position and
// crop in output pixels or layout units, effects, the colour correction,
// alpha, frame delay, the main position's pan, zoom and crop, colour chart
// match switches, colour correction presets and slide settings.
#include <gtest/gtest.h>

#include <tuple>

#include <QTemporaryDir>
#include <fstream>
#include <functional>

#include "app/safe_path.h"
#include "engine/catalog/catalog_restore_point.h"
#include "function_fixture.h"

namespace brv {
namespace {

using test::FunctionTest;

// Pixel values are converted with the output size from the settings, so the constructor fixes it
// for the tests that do not choose their own. layer() counts from 0 while the function names count
// from 1: layer(1) is what SetLayer2... writes.
class PictureFunctions : public FunctionTest {
 protected:
  PictureFunctions() { Store::get().settings.display.outputSize = "1280x720"; }
  Position& layer(size_t i) { return in("a").layers[i].position; }
};

// One call on layer 1: before prepares the position, check reads the result. check also gets the
// whole layer because the cropping flag lies outside the position.
struct LayerCase {
  const char* name;
  const char* value;
  std::function<void(Position&)> before;
  std::function<void(const Position&, const LayerState&)> check;
};

// Pan is the offset of the picture's centre from the output's centre, in half output sizes, with
// up positive for Y. At zoom 0.5 the picture is 960 wide; its left edge at x 0 puts the centre at
// 480, which is 480 left of 960, so panX is -480 / 960 = -0.5. Its top at y 0 puts the centre 270
// above the middle, so panY is 270 / 540 = 0.5.
TEST_F(PictureFunctions, SetLayerPropertiesInPixelsAndLayoutUnits) {
  Store::get().settings.display.outputSize = "1920x1080";
  const std::vector<LayerCase> cases = {
      {"SetLayer1X", "0", [](Position& p) { p.zoom = 0.5; },
       [](const Position& p, const LayerState&) { EXPECT_DOUBLE_EQ(p.panX, -0.5); }},
      {"SetLayer1Y", "0", [](Position& p) { p.zoom = 0.5; },
       [](const Position& p, const LayerState&) { EXPECT_DOUBLE_EQ(p.panY, 0.5); }},
      {"SetLayer1Width", "960", [](Position&) {},
       [](const Position& p, const LayerState&) { EXPECT_DOUBLE_EQ(p.zoomX, 0.5); }},
      {"SetLayer1Rectangle", "960,0,960,540", [](Position& p) { p.zoom = 2; },
       [](const Position& p, const LayerState&) {
         // A rectangle sets the size through zoomX and zoomY, so the common zoom goes back to 1;
         // the old 2 would double it. The centre lies at x 960 + 480 = 1440, which is 480 right of
         // the middle: 480 / 960 = 0.5. With three of the four numbers, as in the next case, the
         // position stays untouched.
         EXPECT_EQ(p.zoom, 1);
         EXPECT_DOUBLE_EQ(p.zoomX, 0.5);
         EXPECT_DOUBLE_EQ(p.zoomY, 0.5);
         EXPECT_DOUBLE_EQ(p.panX, 0.5);
         EXPECT_DOUBLE_EQ(p.panY, 0.5);
       }},
      {"SetLayer1Rectangle", "960,0,960", [](Position& p) { p.zoom = 2; },
       [](const Position& p, const LayerState&) { EXPECT_EQ(p, [] { Position q; q.zoom = 2; return q; }()); }},
      {"SetLayer1Zoom", "+0.5", [](Position& p) { p.zoomX = 3; p.zoomY = 2; },
       [](const Position& p, const LayerState&) {
         // Setting a layer's common zoom drops its separate zooms back to 1. The value is relative
         // here: 1 + 0.5. For pan, where negative values are valid positions, "-0.25" is absolute
         // and a relative step needs "+=" or "-=". ZoomX takes the total scale and divides out the
         // common zoom: 1 / 2 = 0.5.
         EXPECT_DOUBLE_EQ(p.zoom, 1.5);
         EXPECT_EQ(p.zoomX, 1);
         EXPECT_EQ(p.zoomY, 1);
       }},
      {"SetLayer1Zoom", "-0.25", [](Position&) {},
       [](const Position& p, const LayerState&) { EXPECT_DOUBLE_EQ(p.zoom, 0.75); }},
      {"SetLayer1PanX", "-0.25", [](Position& p) { p.panX = 0.5; },
       [](const Position& p, const LayerState&) { EXPECT_DOUBLE_EQ(p.panX, -0.25); }},
      {"SetLayer1PanX", "+=0.1", [](Position& p) { p.panX = 0.5; },
       [](const Position& p, const LayerState&) { EXPECT_DOUBLE_EQ(p.panX, 0.6); }},
      {"SetLayer1ZoomX", "1", [](Position& p) { p.zoom = 2; },
       [](const Position& p, const LayerState&) { EXPECT_DOUBLE_EQ(p.zoomX, 0.5); }},
      {"SetLayer1Crop", "0.1,0.1", [](Position&) {},
       [](const Position& p, const LayerState& l) {
         // Edges left out of the list fall back to the full picture, here 1 for right and bottom.
         // Setting a crop also switches cropping on, otherwise the new edges would not show.
         EXPECT_DOUBLE_EQ(p.cropX1, 0.1);
         EXPECT_EQ(p.cropX2, 1);
         EXPECT_EQ(p.cropY2, 1);
         EXPECT_TRUE(l.cropping);
       }},
      {"SetLayer1CropY2", "0.75", [](Position&) {},
       [](const Position& p, const LayerState& l) {
         // A single edge switches cropping on just as the whole list does.
         EXPECT_DOUBLE_EQ(p.cropY2, 0.75);
         EXPECT_TRUE(l.cropping);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    // Each case starts from a fresh layer, since zoom, pan and the cropping flag would otherwise
    // carry over from the case before. The reset has to come before the case's own preparation.
    in("a").layers[0] = LayerState();
    c.before(layer(0));
    run(c.name, "a", c.value);
    c.check(layer(0), in("a").layers[0]);
  }
}

TEST_F(PictureFunctions, OutputSizeOfTheSettingsAndLayerNumbersThatNameNoLayer) {
  run("SetLayer2X", "a", "0");  // 1280x720: zoom 1 at x 0 is centred
  EXPECT_DOUBLE_EQ(layer(1).panX, 0);
  // Against 1280x720 the centre is at x 640 + 320 = 960, which is 320 right of the middle: 320 /
  // 640 = 0.5. The height gives 360 / 720 = 0.5.
  run("SetLayer2Rectangle", "a", "640,0,640,360");
  EXPECT_DOUBLE_EQ(layer(1).panX, 0.5);
  EXPECT_DOUBLE_EQ(layer(1).zoomY, 0.5);

  const auto before = in("a").layers;
  // A number that names no layer is not an error and changes nothing. The last name holds more
  // digits than a 32-bit integer can take, so reading the number must not throw or wrap round to a
  // real layer.
  for (const char* name : {"SetLayer0Zoom", "SetLayer99Zoom", "SetLayer99999999999Zoom"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failure(name, "a", "2"), "");
    EXPECT_EQ(in("a").layers, before);
  }
  // A missing input, unlike a missing layer, is reported.
  EXPECT_EQ(failure("SetLayer1Zoom", "nothing", "2"), "Input not found");
}

// The layer number comes from the first dynamic value when the function runs: "3" reaches index 2.
// Unlike a number written in the function's name, one outside 1 to 10 is an error, as is text.
TEST_F(PictureFunctions, SetLayerDynamicTakesTheFirstDynamicValue) {
  production().dynamic.value[0] = "3";
  run("SetLayerDynamicZoom", "a", "2");
  EXPECT_EQ(layer(2).zoom, 2);
  for (const char* bad : {"0", "11", "text", ""}) {
    SCOPED_TRACE(bad);
    production().dynamic.value[0] = bad;
    EXPECT_EQ(failure("SetLayerDynamicX", "a", "0"), "Dynamic Value 1 must be a layer number 1-10");
  }
}

TEST_F(PictureFunctions, EffectsAndColourCorrectionFamilies) {
  in("a").effects.resize(2);
  in("a").effects[1].enabled = false;
  // The bare name toggles, while the On form below is run twice to show that it sets the state and
  // does not flip it.
  run("Effect2", "a");
  EXPECT_TRUE(in("a").effects[1].enabled);
  run("Effect2On", "a");
  run("Effect2On", "a");
  EXPECT_TRUE(in("a").effects[1].enabled);
  run("Effect1Off", "a");
  EXPECT_FALSE(in("a").effects[0].enabled);
  // A decimal comma reads like a point.
  run("SetEffect2Strength", "a", "0,8");
  EXPECT_DOUBLE_EQ(in("a").effects[1].strength, 0.8);
  EXPECT_EQ(failure("Effect4On", "a"), "");  // beyond the list: nothing

  // Switched off first to show that changing gain, lift or gamma leaves the switch alone.
  in("a").colourCorrection.on = false;
  // Without a value all three gain channels are set to 0. A letter in the name picks one channel
  // instead: G is index 1, as the lift below shows.
  run("SetCCGainRGB", "a");
  EXPECT_EQ(in("a").colourCorrection.gain, (std::array<double, 3>{0, 0, 0}));
  run("SetCCLiftG", "a", "0.2");
  EXPECT_EQ(in("a").colourCorrection.lift, (std::array<double, 3>{0, 0.2, 0}));
  run("SetCCGammaY", "a", "-0.1");
  EXPECT_DOUBLE_EQ(in("a").colourCorrection.gammaY, -0.1);
  EXPECT_FALSE(in("a").colourCorrection.on);
}

// One call on an input: before sets the starting value and read fetches the result as a double, so
// whole and fractional fields fit one table.
struct ValueCase {
  const char* fn;
  const char* value;
  std::function<void(InputState&)> before;
  std::function<double(const InputState&)> read;
  double expected;
};

TEST_F(PictureFunctions, PictureValuesParseRelativeClampAndRound) {
  const auto alpha = [](const InputState& i) { return i.colourAdjust.alpha; };
  const auto setAlpha = [](double v) { return [v](InputState& i) { i.colourAdjust.alpha = v; }; };
  const auto frames = [](const InputState& i) { return i.frameDelay; };
  const auto hue = [](const InputState& i) { return i.colourCorrection.hue; };
  const auto panX = [](const InputState& i) { return i.positionMain.panX; };
  const auto zoom = [](const InputState& i) { return i.positionMain.zoom; };
  const auto none = [](InputState&) {};
  const std::vector<ValueCase> cases = {
      {"SetAlpha", "+=10", setAlpha(250), alpha, 255},
      {"SetAlpha", "-20", setAlpha(250), alpha, 230},
      {"SetAlpha", "300", setAlpha(0), alpha, 255},
      {"SetFrameDelay", "2.5", none, frames, 3},
      {"SetFrameDelay", "-2.5", none, frames, 0},
      {"SetFrameDelay", "", [](InputState& i) { i.frameDelay = 4; }, frames, 0},
      {"SetCCHue", "0.5", none, hue, 90},
      {"SetCCHue", "-3", none, hue, -180},
      {"SetCCHue", "", [](InputState& i) { i.colourCorrection.hue = 30; }, hue, 0},
      {"SetZoom", "6", none, zoom, 5},
      {"SetPanX", "-=25", none, panX, -10},
      {"SetPanX", "-5", [](InputState& i) { i.positionMain.panX = 3; }, panX, -5},
  };
  // The cases share one input that is not reset between them, so a case that depends on its
  // starting value has to set it in before.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.value);
    c.before(in("a"));
    run(c.fn, "a", c.value);
    EXPECT_DOUBLE_EQ(c.read(in("a")), c.expected);
  }
}

TEST_F(PictureFunctions, CropSwitchesResetAndAuto) {
  // Two numbers set the left and top edges and leave right and bottom at 1.
  run("SetCrop", "a", "0.1,0.2");
  const Position& p = in("a").positionMain;
  EXPECT_DOUBLE_EQ(p.cropX1, 0.1);
  EXPECT_DOUBLE_EQ(p.cropY1, 0.2);
  EXPECT_EQ(p.cropX2, 1);
  // Without a value the right edge goes to 1, the full width.
  run("SetCropX2", "a");
  EXPECT_EQ(in("a").positionMain.cropX2, 1);
  run("SetCropY1", "a", "0.3");
  EXPECT_DOUBLE_EQ(in("a").positionMain.cropY1, 0.3);
  // An edge that does not read is refused, quoted: not taken as 0 or 1.
  for (const auto& [fn, value, part] : {std::tuple{"SetCrop", "0.1,top", "top"},
                                        {"SetCropX2", "right", "right"},
                                        {"SetLayer1Crop", "0,0,1,x", "x"},
                                        {"SetLayer1Rectangle", "0,0,w,10", "w"}})
    EXPECT_EQ(failure(fn, "a", value), std::string("Value is not a number: ") + part) << fn;
  // The refused calls above changed no edge: the list is read to its end before anything is
  // written, so a bad second number does not leave half a crop behind.
  EXPECT_DOUBLE_EQ(in("a").positionMain.cropX1, 0.1);
  EXPECT_DOUBLE_EQ(in("a").positionMain.cropY1, 0.3);
  EXPECT_EQ(in("a").positionMain.cropX2, 1);
  // The main position differs from a layer here: SetLayer1Zoom puts the separate zooms back to 1,
  // SetZoom keeps them.
  run("SetZoom", "a", "2");
  in("a").positionMain.zoomX = 3;
  run("SetZoom", "a", "+1");
  EXPECT_EQ(in("a").positionMain.zoomX, 3);  // the separate zooms stay

  run("MirrorOn", "a");
  run("DeinterlaceOn", "a");
  run("SharpenOn", "a");
  run("SharpenOff", "a");
  EXPECT_TRUE(in("a").mirror);
  EXPECT_TRUE(in("a").deinterlace);
  EXPECT_FALSE(in("a").sharpen);

  // Display and match curves are set as well as the hue, because the reset goes back to a default
  // ColourCorrection as a whole, not just to neutral sliders.
  in("a").colourCorrection.hue = 40;
  in("a").colourCorrection.display = "Curves";
  in("a").colourCorrection.match.curves.assign(99, 0.5);
  run("ColourCorrectionReset", "a");
  EXPECT_EQ(in("a").colourCorrection, ColourCorrection());
  // Auto switches the correction on and writes its fixed lift and gain for Y. The gamma set here
  // survives, so it adjusts the existing correction and does not start from a reset.
  in("a").colourCorrection.on = false;
  in("a").colourCorrection.gamma[0] = 0.3;
  run("ColourCorrectionAuto", "a");
  EXPECT_TRUE(in("a").colourCorrection.on);
  EXPECT_DOUBLE_EQ(in("a").colourCorrection.liftY, -0.02);
  EXPECT_DOUBLE_EQ(in("a").colourCorrection.gainY, 1.05);
  EXPECT_DOUBLE_EQ(in("a").colourCorrection.gamma[0], 0.3);
}

// A match counts when its data is complete. 98 curve values are not enough, and all three switches
// refuse, even Off. The nine matrix values added below make a match on their own, with the curves
// still at 98.
TEST_F(PictureFunctions, ColourMatchSwitchesNeedAMatch) {
  in("a").colourCorrection.match.curves.assign(98, 0.5);
  for (const char* fn : {"ColourMatchOn", "ColourMatchOff", "ColourMatchOnOff"})
    EXPECT_EQ(failure(fn, "a"), "The input has no colour chart match") << fn;
  in("a").colourCorrection.match.matrix.assign(9, 0.0);
  in("a").colourCorrection.match.enabled = true;
  in("a").colourCorrection.on = false;
  // The toggle goes by what is in effect. The match is enabled but the correction around it is
  // off, so the first call switches the correction on and keeps the match. The second finds both
  // on and disables the match alone.
  run("ColourMatchOnOff", "a");
  EXPECT_TRUE(in("a").colourCorrection.on);
  EXPECT_TRUE(in("a").colourCorrection.match.enabled);
  run("ColourMatchOnOff", "a");
  EXPECT_FALSE(in("a").colourCorrection.match.enabled);
  EXPECT_TRUE(in("a").colourCorrection.on);
  // Off ends the match but leaves the correction on, so the other colour settings keep working.
  run("ColourMatchOn", "a");
  run("ColourMatchOff", "a");
  EXPECT_FALSE(in("a").colourCorrection.match.enabled);
  EXPECT_TRUE(in("a").colourCorrection.on);
}

TEST_F(PictureFunctions, ColourCorrectionLoadReadsPresetFiles) {
  QTemporaryDir dir;
  // Returns the full path, which the functions take as their value. The stream is a temporary that
  // closes at the end of its statement, so the text is on disk before a preset is loaded.
  const auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path) << text;
    return path;
  };
  const std::string empty = write("empty.json", "{}");
  const std::string array = write("array.json", "[1,2]");
  const std::string junk = write("junk.json", "not json");
  const std::string hue = write("hue.json", R"({"hue": 45, "display": "Curves", "gain": [2,2,2]})");

  // A path that cannot be read as a file, blank or a folder, gets a different message from a file
  // whose content is no preset. For the latter, valid JSON that is not an object counts the same
  // as text that is not JSON.
  EXPECT_EQ(failure("ColourCorrectionLoad", "a", ""), "Unable to open the Colour Correction preset ");
  EXPECT_EQ(failure("ColourCorrectionLoad", "a", dir.path().toStdString()),
            "Unable to open the Colour Correction preset " + dir.path().toStdString());
  EXPECT_EQ(failure("ColourCorrectionLoad", "a", array), "Not a Colour Correction preset: " + array);
  EXPECT_EQ(failure("ColourCorrectionLoad", "a", junk), "Not a Colour Correction preset: " + junk);

  // The display belongs to the input and not to the preset: the file says "Curves", yet "Wheels2"
  // stays.
  in("a").colourCorrection.display = "Wheels2";
  run("ColourCorrectionLoad", "a", hue);
  EXPECT_EQ(in("a").colourCorrection.hue, 45);
  EXPECT_EQ(in("a").colourCorrection.gain[1], 2);
  EXPECT_EQ(in("a").colourCorrection.display, "Wheels2");
  // Fields missing from a preset go back to their defaults: the empty object clears the hue of 45
  // and the gain of 2 loaded just before, and again spares the display.
  run("ColourCorrectionLoad", "a", empty);
  ColourCorrection expected;
  expected.display = "Wheels2";
  EXPECT_EQ(in("a").colourCorrection, expected);

  // A remote caller reads only below the Documents or the data folder.
  const FunctionCall remote = makeCall("ColourCorrectionLoad", "a", hue);
  try {
    // The same file loaded a moment ago as a local call, so the caller's origin alone makes the
    // difference. The message adds the folder rule to the usual text.
    engine.functions().execute(remote, CallOrigin::Remote);
    FAIL() << "a remote load outside the allowed folders succeeded";
  } catch (const ApiError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to open the Colour Correction preset " + hue + kRemoteFolderRule);
  }
}

TEST_F(PictureFunctions, SlideSettingsOfPhotosInputs) {
  EXPECT_EQ(failure("SetPictureEffect", "a", "Zoom"), "Not a Photos or PowerPoint input");
  in("b").type = "Photos";
  // Without a value the effect is "Fade". Comparing the whole object shows that no other slide
  // setting is written along with it.
  run("SetPictureEffect", "b");
  EXPECT_EQ(*in("b").source.params, json({{"slideEffect", "Fade"}}));
  // The duration is held between 0 and 10000 ms, and without a value it is 1000.
  const std::vector<std::pair<const char*, double>> durations = {{"20000", 10000}, {"-5", 0}, {"", 1000}};
  for (const auto& [value, expected] : durations) {
    run("SetPictureEffectDuration", "b", value);
    EXPECT_EQ((*in("b").source.params)["slideEffectMs"].get<double>(), expected) << value;
  }
  // A negative time becomes 0 seconds, and the effect set earlier stays among the parameters.
  run("SetPictureTransition", "b", "-3");
  EXPECT_EQ((*in("b").source.params)["slideSeconds"].get<double>(), 0);
  EXPECT_EQ((*in("b").source.params)["slideEffect"], "Fade");
}

}  // namespace
}  // namespace brv

namespace brv {
namespace {

// A call whose every write leaves the store as it was says that nothing
// changed, naming what it left alone; one that changes something, or that
// acts beyond the store, is answered as done. A Value that does not read is
// refused before anything changes.
TEST_F(PictureFunctions, ACallThatChangesNothingSaysSo) {
  // The answers name an input by its number and title, so the number is taken from the store.
  const std::string a = "Input " + std::to_string(in("a").number) + " (Red)";
  // Slot 1 starts at 500 ms, so writing 500 changes nothing and writing 700 does.
  production().transitions = std::vector<TransitionSlot>(4, TransitionSlot{"Fade", 500});
  in("b").mirror = true;
  const struct {
    const char* fn;
    const char* input;
    const char* value;
    std::string answer;
  } cases[] = {
      {"MirrorOff", "a", "", "Nothing changed: MirrorOff leaves " + a + " as it was"},
      {"MirrorOn", "b", "", "Nothing changed: MirrorOn leaves Input 2 (Blue) as it was"},
      {"MirrorOn", "a", "", ""},
      {"SetTransitionDuration1", "", "500",
       "Nothing changed: SetTransitionDuration1 leaves the show as it was"},
      {"SetTransitionDuration1", "", "700", ""},
      {"SetCCHue", "a", "0", "Nothing changed: SetCCHue leaves " + a + " as it was"},
      {"SoloAllOff", "", "", "Nothing changed: SoloAllOff leaves the show as it was"},
      {"AudioPluginOn", "a", "", "Nothing changed: " + a + " has no audio plug-in 1"},
      {"SetBusAVolumeFade", "", "100,500", "Nothing changed: Bus A's volume is 100 already"},
      {"SetFader", "", "0", "Nothing changed: the fader is at 0 and no transition runs"},
      {"SetFader", "", "100", ""},
  };
  // The fade's target equals the volume the bus already has, which the call answers with a text of
  // its own.
  mixer().bus('A')->volume = 100;
  // The cases run in order on one store, so a write that succeeds stays for the ones after it:
  // MirrorOn leaves "a" mirrored for the handler further down, and the transition stays at 700.
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.fn, c.input, c.value), c.answer) << c.fn << " " << c.input << " " << c.value;
    // The flag must agree with the text: set when the call says that nothing changed, clear when
    // the answer is empty.
    EXPECT_EQ(engine.functions().nothingMatched(), !c.answer.empty()) << c.fn;
  }
  EXPECT_TRUE(in("a").mirror);
  EXPECT_EQ(production().transitions[0].duration, 700);

  for (const auto& [fn, input] : {std::pair{"SetTransitionDuration1", ""},
                                  {"SetCCHue", "a"},
                                  {"SetFrameDelay", "a"},
                                  {"SetLayer1X", "a"},
                                  {"SetEffect1Strength", "a"}}) {
    EXPECT_EQ(failure(fn, input, "abc"), "Value is not a number: abc") << fn;
  }
  // Still the 700 from the table: the refused "abc" did not turn into 0 or a default.
  EXPECT_EQ(production().transitions[0].duration, 700);
  EXPECT_EQ(in("a").frameDelay, 0);

  // A write of the same value by a function that also acts beyond the store
  // is answered as done.
  const FunctionCatalogRestorePoint restoreCatalog;
  // Registering adds to the catalog that other tests use too, so the restore point above has to
  // exist first; it puts the catalog back when the test ends.
  registerFunctions("Test", {[] {
                      FunctionDef def;
                      def.name = "TestWritesTheSameAndSendsSomething";
                      def.owner = "test";
                      def.handler = [](Engine&, const CallArgs&) {
                        // "a" is already mirrored from the table above, so this write leaves the
                        // store as it was, yet the call must not answer that nothing changed.
                        Store::get().updateInput(
                            "a", [](InputState& i) { i.mirror = true; }, true);
                      };
                      return def;
                    }()});
  EXPECT_EQ(run("TestWritesTheSameAndSendsSomething"), "");
}

// The store's change watch: a change of the production compares what it
// holds but the inputs and blobs, which count as changed once reached for
// writing.
TEST_F(PictureFunctions, TheChangeWatchTellsWhatAChangeChanged) {
  Store& store = Store::get();
  // Each write gets a watch of its own, made before it runs, so an earlier change cannot count
  // against a later check.
  const auto unchanged = [&](const std::function<void()>& write) {
    Store::ChangeWatch watch(store);
    write();
    return watch.wroteNothingNew();
  };
  EXPECT_TRUE(unchanged([&] { store.update([](ProductionState& p) { p.tbar = p.tbar; }, true); }));
  EXPECT_FALSE(unchanged([&] { store.update([](ProductionState& p) { p.tbar += 0.5; }, true); }));
  // Reaching for an input through the production counts as a change even though no value differs.
  EXPECT_FALSE(
      unchanged([&] { store.update([](ProductionState& p) { p.inputs.write(0); }, true); }));
  EXPECT_FALSE(
      unchanged([&] { store.update([](ProductionState& p) { p.ext.write("m"); }, true); }));
  // Through updateInput the input itself is compared, so touching none of its fields counts as
  // nothing new, while the changed title below is noticed.
  EXPECT_TRUE(unchanged([&] {
    store.updateInput(
        "a", [](InputState&) {}, true);
  }));
  EXPECT_FALSE(unchanged([&] {
    store.updateInput(
        "a", [](InputState& i) { i.title = "x"; }, true);
  }));
  EXPECT_TRUE(unchanged([&] { store.updateSettings([](AppSettings&) {}); }));
  // touch() counts as a change although it alters no value.
  EXPECT_FALSE(unchanged([&] { store.touch(); }));
  EXPECT_FALSE(unchanged([] {}));  // no write: nothing to tell by
  // The inputs and blobs are where they were after a compare.
  EXPECT_EQ(store.production.inputs.size(), 3u);
  // The one entry is "m", created when it was reached for writing above.
  EXPECT_EQ(store.production.ext.size(), 1u);
}

}  // namespace
}  // namespace brv
