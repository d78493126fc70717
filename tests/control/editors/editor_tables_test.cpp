// The control editors' vocabulary: display texts of control names, the
// function help chain, and the LED value tables with the palette built
// from them.
#include <gtest/gtest.h>

#include "control/editors/activator_draft.h"
#include "control/editors/activator_values.h"
#include "control/editors/function_help.h"
#include "control/editors/key_display.h"
#include "engine/catalog/function_catalog.h"

namespace brv {
namespace {

// Feeds literal input to the table and text functions behind the control editors and compares what
// comes back; no window is opened. Control names go through keyDisplayName, and function names
// through editorFunctionHelp or through functionHelp, which asks the catalog before those rules.
// LED kinds go through activatorValues, and the palette functions turn a kind into entries, a
// shape and button texts. The last test passes whole records through savedActivator and
// applyLearnedMidi. One test adds entries to the function catalog, which is shared state rather
// than an object of the test.
TEST(KeyDisplayName, TableRulesAndPassThrough) {
  // Each rule sits beside a near miss that must come back unchanged. D and NumPad names translate
  // with a single digit, so D9 becomes 9 while D10 stays. Matching is case-sensitive, so
  // "oemtilde" misses the table. JoystickPad names are split into words, but JoystickButtonDown is
  // not.
  const std::vector<std::pair<std::string, QString>> cases = {
      {"OemTilde", "`"},
      {"OemPipe", "\\"},
      {"OemBackslash", "\\"},
      {"Oemcomma", ","},
      {"OemQuestion", "/"},
      {"Back", "Backspace"},
      {"Multiply", "Num *"},
      {"Decimal", "Num ."},
      {"Escape", "Esc"},
      {"ControlKey", "Ctrl"},
      {"ShiftKey", "Shift"},
      {"Menu", "Alt"},
      {"D0", "0"},
      {"D9", "9"},
      {"D10", "D10"},
      {"NumPad7", "Num 7"},
      {"NumPad10", "NumPad10"},
      {"JoystickPadDownLeft", "Pad Down Left"},
      {"JoystickPadUp", "Pad Up"},
      {"F5", "F5"},
      {"Space", "Space"},
      {"MIDINoteOn", "MIDINoteOn"},
      {"JoystickButtonDown", "JoystickButtonDown"},
      {"oemtilde", "oemtilde"},
      {"", ""}};
  for (const auto& [name, text] : cases) EXPECT_EQ(keyDisplayName(name), text) << name;
}

TEST(FunctionHelp, EditorTextsFollowTheTableThenThePatternsThenTheWords) {
  // The rows step down the order of the rules. CrossZoom has a table text, while "crosszoom"
  // misses it and falls to the plain words with a full stop. Stinger3 fits the one-digit pattern
  // and Stinger12 does not. A final On changes the Effect2 text from toggling to turning on. The
  // letter after SetVolumeBusMixer picks the bus, with M read as Master and no letter as "a Bus".
  const std::vector<std::pair<std::string, QString>> cases = {
      {"CrossZoom",
       "Cross Zoom transition from the Preview Input (or the specified Input) to the Output. "
       "Duration in milliseconds."},
      {"crosszoom", "crosszoom."},
      {"Stinger12", "Stinger12."},
      {"Stinger3",
       "Transition the Preview Input (or the specified Input) to the Output using Stinger 3."},
      {"StartStopStreaming",
       "Start or stop Streaming (Value = stream number, blank for all streams)."},
      {"StopRecording", "Stop Recording."},
      {"Effect2On", "Turn Effect 2 of the Input on."},
      {"Effect2", "Toggle Effect 2 of the Input on or off."},
      {"SetVolumeBusMixerM", "Set the Input send level to the Master 0-100 (Value)."},
      {"SetVolumeBusMixerC", "Set the Input send level to Bus C 0-100 (Value)."},
      {"SetVolumeBusMixer", "Set the Input send level to a Bus 0-100 (Value)."},
      {"SetLayer2PanX", "Set Pan X of Layer 2 of the Input (Value)."},
      {"ReplayACamera2", "Instant Replay: switch channel A to Camera 2."},
      {"ReplayCamera2", "Instant Replay: switch the selected channel to Camera 2."},
      {"SRTOutputOn", "Turn srt output on."},
      {"OverlayInput2Off", "Turn Overlay 2 off immediately (no transition)."},
      {"SetPanX", "Set pan x (Value)."},
      {"SetBusBVolumeFade", "Fade the volume of Bus B. Value = volume,milliseconds."},
      {"NDIStartRecording", "NDI Input: start recording."},
      {"FadeToBlack", "Fade To Black."},
      {"AddInput", "Add a new Input. Value = Type|Path (e.g. Video|C:\\Videos\\clip.mp4)."},
      {"TitleBeginAnimation",
       QString::fromUtf8("Begin a Title animation. Value = TransitionIn, TransitionOut, "
                         "Page1-Page10, Continuous, DataChange\u2026")},
      {"", ""}};
  for (const auto& [name, text] : cases) EXPECT_EQ(editorFunctionHelp(name), text) << name;
  // A space goes in where a capital follows a small letter or a digit, but not between a letter
  // and a digit, so "Input1In" gives "Input1 In". A run of capitals stays together up to the one
  // that starts the next word: "SRTOutput" splits before the O.
  EXPECT_EQ(splitCamelCase("OverlayInput1In"), "Overlay Input1 In");
  EXPECT_EQ(splitCamelCase("SRTOutput"), "SRT Output");
  // The exact count makes any added or dropped transition name show up here. Cut must stay out of
  // the list.
  EXPECT_EQ(kTransitionNames.size(), 19);
  EXPECT_FALSE(kTransitionNames.contains("Cut"));
}

TEST(FunctionHelp, TheCatalogsTextComesFirstAndEveryNameHasOne) {
  EXPECT_TRUE(functionHelp("").isEmpty());
  FunctionDef probe;
  probe.name = "EditorsHelpProbe";
  probe.help = "Probe help.";
  FunctionDef bare;
  bare.name = "EditorsProbeOn";
  // Nothing in this test takes the two entries out again, so their names must not collide with
  // real functions or with names other tests rely on.
  registerFunctions("Test", {probe, bare});
  EXPECT_EQ(functionHelp("EditorsHelpProbe"), "Probe help.");
  // An entry without help falls through to the editors' own rules.
  EXPECT_EQ(functionHelp("EditorsProbeOn"), "Turn editors probe on.");
  // Walking the whole catalog holds for functions added later too: an entry without help must
  // still get some text from the rules, and an entry with help must show exactly that text, with
  // nothing rewritten.
  for (const FunctionDef& def : functions()) {
    const QString help = functionHelp(def.name);
    EXPECT_FALSE(help.isEmpty()) << def.name;
    if (!def.help.empty()) {
      EXPECT_EQ(help, QString::fromStdString(def.help)) << def.name;
    }
  }
}

TEST(ActivatorValues, KindsAndTheirTables) {
  // This stops the test if the size is wrong, because front() and back() on an empty list are
  // undefined.
  ASSERT_EQ(kActivatorTypes.size(), 14);
  EXPECT_EQ(kActivatorTypes.front(), "Off");
  EXPECT_EQ(kActivatorTypes.back(), "X-Keys Button LED");

  const auto off = activatorValues("Off");
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].name, "Off");
  // Colours are compared through rgb(), which ignores alpha and how the QColor was specified, so a
  // hex name and three channel numbers count as equal.
  EXPECT_EQ(off[0].colour.rgb(), QColor("#FFFFFF").rgb());

  const auto square = activatorValues("AKAI APCmini Square LED");
  // These seven entries include a 0, which the palette drops; the palette test below therefore
  // expects six buttons for the same kind.
  ASSERT_EQ(square.size(), 7u);
  EXPECT_EQ(square[0].colour.rgb(), QColor("#333333").rgb());
  EXPECT_EQ(square[6].name, "Yellow Blink");
  EXPECT_EQ(activatorValues("Behringer CMD LED Button").size(), 3u);
  EXPECT_EQ(activatorValues("Behringer CMD LED Button")[1].colour.rgb(), QColor("#1E88E5").rgb());

  // The values are neither contiguous nor sorted: 63 comes before 62, and 28 follows both. The
  // comparison fixes the table's own order, which is also the order of the palette's buttons, so
  // sorting the table would fail here.
  std::vector<int> novation;
  for (const auto& v : activatorValues("Novation LED Button")) novation.push_back(v.value);
  EXPECT_EQ(novation, (std::vector<int>{12, 13, 15, 29, 63, 62, 28, 60}));

  // Both kinds must give the same 128 names and colours, with each entry's index equal to its
  // value. That is why the checks below can use an LED value directly as an index.
  const auto apc = activatorValues("AKAI APC40 MKII LED");
  const auto launchpad = activatorValues("Novation Launchpad MK2 LED");
  ASSERT_EQ(apc.size(), 128u);
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(apc[i].value, i);
    EXPECT_EQ(apc[i].name, launchpad[i].name);
    EXPECT_EQ(apc[i].colour.rgb(), launchpad[i].colour.rgb());
  }
  EXPECT_EQ(apc[5].name, "Red");
  EXPECT_EQ(apc[5].colour.rgb(), QColor(255, 0, 0).rgb());
  EXPECT_EQ(apc[4].name, "Light Red");
  // Names are not unique: 21 and 25 are both Green. A name therefore can't be used to find a
  // value, and the number has to be kept with it.
  EXPECT_EQ(apc[21].name, "Green");
  EXPECT_EQ(apc[25].name, "Green");
  EXPECT_EQ(apc[60].name, "Light Amber");
  EXPECT_TRUE(apc[64].name.isEmpty() && apc[127].name.isEmpty());

  // Kinds without a table of their own share one ramp of 128 values. That covers the empty kind,
  // an unknown one and a known name in small letters, so the lookup is case-sensitive and an
  // unrecognised kind still yields usable entries rather than an empty list.
  for (const QString kind :
       {"Fader", "StreamDeck", "X-Keys Button LED", "", "Nothing", "akai apcmini square led"}) {
    const auto ramp = activatorValues(kind);
    ASSERT_EQ(ramp.size(), 128u) << kind.toStdString();
    EXPECT_EQ(ramp[0].name, "Off");
    EXPECT_TRUE(ramp[1].name.isEmpty() && ramp[126].name.isEmpty());
    EXPECT_EQ(ramp[127].name, "On");
    // Lightness climbs from about 0.123 at value 1 to 0.5 at value 127. The tolerance absorbs the
    // rounding of colour channels to whole steps.
    EXPECT_NEAR(ramp[127].colour.lightnessF(), 0.5, 0.01);
    EXPECT_NEAR(ramp[1].colour.lightnessF(), 0.123, 0.01);
  }
  // The Pitch Meter counts as a fader although its name doesn't say so, and the match is
  // case-sensitive here as well.
  EXPECT_TRUE(isFaderType("Behringer CMD Pitch Meter"));
  EXPECT_FALSE(isFaderType("fader"));
}

// A value the new kind offers is kept, otherwise a default replaces it. For Novation that default
// is 13, not the first entry, 12, which is its Off; for the square LED it is 1 rather than 0. The
// kind Off has nothing but 0. A ramp kind keeps 99.7 as it is, without rounding.
TEST(ActivatorValues, KindChangesKeepOrFixTheValue) {
  EXPECT_EQ(valueForKind(60, "AKAI APCmini Square LED"), 1);
  EXPECT_EQ(valueForKind(0, "Novation LED Button"), 13);
  EXPECT_EQ(valueForKind(5, "Off"), 0);
  EXPECT_EQ(valueForKind(99.7, "Button LED"), 99.7);
  EXPECT_EQ(valueForKind(3, "AKAI APCmini Circle LED"), 1);
}

// A fader's text ignores the stored value. For a Button LED, 0 reads as the default of 127, while
// a stored 127 shows its number and name. Fractions are cut off, not rounded, so 40.9 shows as 40.
// A value the kind's table lacks shows as its bare number with a grey swatch, as 40 does for the
// square LED.
TEST(ActivatorValues, ValueTextAndSwatch) {
  Activator a;
  a.type = "Fader";
  a.value = 5;
  EXPECT_EQ(activatorValueText(a), "Follows event value");
  a.type = "Button LED";
  a.value = 0;
  EXPECT_EQ(activatorValueText(a), "Default (127)");
  a.value = 127;
  EXPECT_EQ(activatorValueText(a), "127 On");
  a.value = 40.9;
  EXPECT_EQ(activatorValueText(a), "40");
  a.type = "AKAI APCmini Square LED";
  a.value = 3;
  EXPECT_EQ(activatorValueText(a), "3 Red");
  EXPECT_EQ(activatorValueColour(a).rgb(), QColor("#E53935").rgb());
  a.value = 40;
  EXPECT_EQ(activatorValueText(a), "40");
  EXPECT_EQ(activatorValueColour(a).rgb(), QColor("#888888").rgb());
}

// The palette never offers 0 beside other values: 0 in the record means
// the default, which lights the LED at 127.
TEST(ActivatorPalette, ShapesAndNoOffEntryBesideOtherValues) {
  // One row per kind: entries is the number of buttons once 0 has been left out, and first is the
  // text of the first button.
  struct Case {
    QString kind;
    std::size_t entries;
    bool named;
    int columns;
    int width;
    bool scrolls;
    QString first;
  };
  // The counts follow from the value tables: 7 less the 0 gives 6, 3 gives 2 and 128 gives 127.
  // Novation has no 0 and keeps its 8. Named palettes use up to three columns but no more than
  // they have entries, hence 2 for Behringer. The unnamed ramp is wider and has 8 columns.
  const std::vector<Case> cases = {
      {"Off", 1, true, 1, 360, false, "Off"},
      {"AKAI APCmini Square LED", 6, true, 3, 360, false, "1 Green"},
      {"Behringer CMD LED Button", 2, true, 2, 360, false, "1 On"},
      {"Novation LED Button", 8, true, 3, 360, false, "12 Off"},
      {"AKAI APC40 MKII LED", 127, true, 3, 360, true, "1 Dark Grey"},
      {"Button LED", 127, false, 8, 520, true, "1"},
  };
  for (const Case& c : cases) {
    const auto entries = paletteEntries(c.kind);
    const PaletteShape shape = paletteShape(c.kind, static_cast<int>(entries.size()));
    EXPECT_EQ(entries.size(), c.entries) << c.kind.toStdString();
    EXPECT_EQ(shape.named, c.named) << c.kind.toStdString();
    EXPECT_EQ(shape.columns, c.columns) << c.kind.toStdString();
    EXPECT_EQ(shape.width, c.width) << c.kind.toStdString();
    EXPECT_EQ(shape.scrolls, c.scrolls) << c.kind.toStdString();
    EXPECT_EQ(paletteText(entries.front(), shape.named), c.first) << c.kind.toStdString();
    // The kind Off is left out of this check because 0 is its one and only entry.
    if (c.kind != "Off") {
      for (const auto& e : entries) EXPECT_NE(e.value, 0) << c.kind.toStdString();
    }
  }
  // In an unnamed palette buttons show just their number, but the last one, 127, shows its name
  // instead.
  EXPECT_EQ(paletteText(paletteEntries("Button LED").back(), false), "On");
}

// Saving limits the start to 127 and then lifts the end to at least the start. So 200 and -3
// become 127 and 127, and 40 and 10 become 40 and 40.
TEST(ActivatorRecord, SavingKeepsTheRangeInOrder) {
  Activator a;
  a.noteFrom = 200;
  a.noteTo = -3;
  const Activator saved = savedActivator(a);
  EXPECT_EQ(saved.noteFrom, 127);
  EXPECT_EQ(saved.noteTo, 127);
  a.noteFrom = 40;
  a.noteTo = 10;
  EXPECT_EQ(savedActivator(a).noteTo, 40);

  // The target says which end of the range the learned note sets; from and to are the range before
  // it.
  struct Learn {
    QString target;
    int from, to, note, wantFrom, wantTo;
  };
  // When the learned end passes the other one, the other end follows it. Learning 70 as the start
  // of 60 to 64 gives 70 to 70, and 10 as the end of 20 to 30 gives 10 to 10. A note inside the
  // range moves its own end alone, so 20 as the start of 10 to 30 leaves the 30.
  for (const Learn& l : std::vector<Learn>{{"from", 60, 64, 70, 70, 70},
                                           {"to", 20, 30, 10, 10, 10},
                                           {"all", 5, 9, 7, 7, 7},
                                           {"from", 10, 30, 20, 20, 30}}) {
    Activator r;
    r.noteFrom = l.from;
    r.noteTo = l.to;
    // The event carries the control, channel 3, the note, the value 64 and the on flag. Control
    // and channel are taken over whichever end is being learned.
    applyLearnedMidi(r, MidiEventInfo{"ControlChange", 3, l.note, 64, true}, l.target);
    EXPECT_EQ(r.noteFrom, l.wantFrom) << l.target.toStdString();
    EXPECT_EQ(r.noteTo, l.wantTo) << l.target.toStdString();
    EXPECT_EQ(r.control, "ControlChange");
    EXPECT_EQ(r.channel, 3);
  }
}

}  // namespace
}  // namespace brv
