/*
 * Checks the function catalog through its public lookups: built-in groups, names in any letter
 * case, descriptions, category lists and the functions that take a mix, then the fixed lists of
 * shortcut keys and activator events. Sizes and positions are written out, so adding, removing or
 * moving an entry must be matched here. The catalog is shared by the whole process: built-in names
 * stand at its front and later registrations follow them, so several checks ask for at least the
 * built-in count. The registration tests hold a restore point, because what they add would
 * otherwise reach the tests run after them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/catalog/builtin_functions.h"
#include "engine/catalog/catalog_restore_point.h"
#include "engine/catalog/control_vocabulary.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_patterns.h"

namespace {

using Names = std::vector<std::string>;

// The sum of the sixteen group sizes in the first test below. It also marks where the built-in
// entries end in the catalog, so the two must change together.
constexpr size_t kBuiltinCount = 913;

// Changes only A to Z, so the result doesn't depend on the locale, and digits and other bytes stay
// as they are.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool contains(const Names& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Copies the names in catalog order, so a list taken before a registration doesn't show what was
// added later.
Names catalogNames() {
  Names names;
  for (const auto& def : brv::functions()) names.push_back(def.name);
  return names;
}

// Gives the first position, counted from 0, or -1 for a missing name. The result is signed so that
// -1 can't be mistaken for a place in the list.
long indexOf(const Names& names, const std::string& name) {
  auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<long>(it - names.begin());
}

// Matches the exact letter case, unlike canonicalFunction, and gives nullptr for a missing name.
// The pointer leads into the catalog itself, so fetch it again after registering anything.
const brv::FunctionDef* entry(const std::string& name) {
  for (const auto& def : brv::functions())
    if (def.name == name) return &def;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Built-in names

TEST(FunctionCatalogTest, BuiltinGroupsHaveTheirSizesInOrder) {
  // Size, first and last name pin down a group without listing all of its names.
  struct Group {
    const char* category;
    size_t size;
    const char* first;
    const char* last;
  };
  const Group expected[] = {
      {"Transition", 52, "Fade", "Transition4"},
      {"General", 13, "ActivatorRefresh", "SetDynamicInput4"},
      {"Audio", 121, "Audio", "SetBusGDelay"},
      {"Output", 40, "Fullscreen", "StartStopVirtualCamera"},
      {"Title", 24, "AdjustCountdown", "TitleBeginAnimation"},
      {"Input", 303, "ActiveInput", "SetLayerDynamicZoomY"},
      {"Overlay", 57, "OverlayInput1", "OverlayInputAllOff"},
      {"PlayList", 5, "NextPlayListEntry", "StopPlayList"},
      {"Scripting", 5, "ScriptStart", "ScriptStopDynamic"},
      {"Replay", 242, "ReplayChangeDirection", "ReplayToggleSelectedEventCamera16"},
      {"NDI", 5, "NDICommand", "NDIStopRecording"},
      {"OMT", 4, "OMTPreviewOff", "OMTSelectSourceByName"},
      {"PTZ", 22, "PTZCreateVirtualInput", "PTZZoomStop"},
      {"Preset", 3, "LastPreset", "SavePreset"},
      {"DataSources", 9, "DataSourceAutoNextOff", "DataSourceSelectRow"},
      {"Browser", 8, "BrowserBack", "BrowserReload"},
  };
  const auto groups = brv::builtinFunctionGroups();
  // Must end the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(groups.size(), std::size(expected));
  size_t total = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(expected[i].category);
    EXPECT_EQ(groups[i].category, expected[i].category);
    // A wrong size ends the test here, before front() and back() are called on a group that might
    // be empty.
    ASSERT_EQ(groups[i].names.size(), expected[i].size);
    EXPECT_EQ(groups[i].names.front(), expected[i].first);
    EXPECT_EQ(groups[i].names.back(), expected[i].last);
    total += groups[i].names.size();
  }
  EXPECT_EQ(total, kBuiltinCount);
}

TEST(FunctionCatalogTest, CatalogStartsWithEveryBuiltinNameOnce) {
  const auto& catalog = brv::functions();
  ASSERT_GE(catalog.size(), kBuiltinCount);
  // Runs on across the groups, so it is a position in the whole catalog: Transition fills 0 to 51
  // and the first General name is expected at 52.
  size_t i = 0;
  for (const auto& group : brv::builtinFunctionGroups()) {
    for (const auto& name : group.names) {
      // Ends the test at the first mismatch, since one missing name would shift all the names
      // after it and fail each of them.
      ASSERT_EQ(catalog[i].name, name) << "at " << i;
      EXPECT_EQ(catalog[i].category, group.category) << name;
      ++i;
    }
  }
  // No two names are equal, not even when letter case is ignored.
  std::set<std::string> keys;
  // insert() reports false in second when the lower-cased name is already in the set, so two
  // spellings such as Cut and cut would be caught.
  for (const auto& def : catalog) EXPECT_TRUE(keys.insert(lower(def.name)).second) << def.name;
}

TEST(FunctionCatalogTest, PatternFamiliesHaveExactlyTheirMembers) {
  const Names names = catalogNames();
  for (const char* present : {"SetOutput2",
                              "SetOutput4",
                              "SetOutputExternal2",
                              "SetOutputFullscreen",
                              "SetOutputFullscreen2",
                              "BusAAudioPluginShow",
                              "BusXAudio",
                              "Stinger8",
                              "Transition4",
                              "SetLayer10ZoomY",
                              "SetLayerDynamicRectangle",
                              "OverlayInput8Zoom",
                              "PreviewOverlayInput8",
                              "SetCCGainRGB",
                              "SetEffect4Strength",
                              "SetVolumeBusMixerM",
                              "SetVolumeChannelMixer16",
                              "StartStopSRTOutput",
                              "ReplayDCamera16",
                              "ReplaySelectEvents20",
                              "SetBusGVolumeFade"})
    EXPECT_TRUE(contains(names, present)) << present;
  // Mostly names one step past the end of a family, such as Stinger9 after Stinger8. BusCAudio is
  // another matter: audio_functions_test.cpp runs it, so a name can be callable without being
  // listed.
  for (const char* absent :
       {"SetOutput1", "BusCAudio", "BusGAudio", "Stinger9", "Transition5", "SetLayer11Crop",
        "OverlayInput9", "ReplayCamera17", "SetVolumeChannelMixer17", "SetBusHDelay"})
    EXPECT_FALSE(contains(names, absent)) << absent;

  // Layers run property by property within each layer.
  EXPECT_EQ(indexOf(names, "SetLayer1ZoomY") + 1, indexOf(names, "SetLayer2Crop"));
  // The dynamic layer comes straight after layer 10, again from the last property of one to the
  // first of the next.
  EXPECT_EQ(indexOf(names, "SetLayer10ZoomY") + 1, indexOf(names, "SetLayerDynamicCrop"));
}

// A family takes its names in any letter case, as the catalog does, and
// gives the name and its groups in the letter case its pattern writes.
TEST(FunctionCatalogTest, PatternFamiliesMatchInAnyLetterCase) {
  // The three patterns cover a group with fixed choices, a group of free text and a pattern with
  // no group. Their names begin with Test to stay clear of the real families.
  brv::registerFunctionPatterns({{"TestFam([A-G]|X)Audio(On|Off)?", "test", false, {}},
                                 {"TestAny(First|Next)(.+)", "test", false, {}},
                                 {"TestLoose.*", "test", false, {}}});
  // groups holds the whole name first and then one text for each parenthesis, as a regular
  // expression match does.
  struct Case {
    const char* name;
    brv::PatternGroups groups;
  };
  // "TESTFAMbAUDIO" comes back as TestFamBAudio with group B, and an empty last group because the
  // optional On or Off is absent. Free text has no letter case in the pattern to follow, so the x
  // of "testanyfirstx" stays small.
  const Case cases[] = {
      {"TestFamCAudioOn", {"TestFamCAudioOn", "C", "On"}},
      {"testfamxaudiooff", {"TestFamXAudioOff", "X", "Off"}},
      {"TESTFAMbAUDIO", {"TestFamBAudio", "B", ""}},
      {"testanyfirstx", {"TestAnyFirstx", "First", "x"}},
      // Text outside the groups that is no plain letter: the name as sent.
      {"testloosemoveleft", {"testloosemoveleft"}},
  };
  for (const Case& c : cases) {
    brv::PatternGroups groups;
    // The result tells whether a family matched, and the name and its groups come back through the
    // second argument.
    EXPECT_NE(brv::matchFunctionPattern(c.name, groups), nullptr) << c.name;
    EXPECT_EQ(groups, c.groups) << c.name;
  }
  brv::PatternGroups none;
  // H is neither in A to G nor X, so no family takes the name.
  EXPECT_EQ(brv::matchFunctionPattern("testfamhaudio", none), nullptr);
}

// ---------------------------------------------------------------------------
// Canonical names, descriptions, categories

TEST(FunctionCatalogTest, CanonicalNameOfAnyLetterCase) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A known name comes back in the catalog's spelling. An unknown or empty one comes back just as
  // it was sent, so an unchanged result doesn't prove that the function exists.
  for (const Case& c : std::initializer_list<Case>{{"CUT", "Cut"},
                                                   {"cut", "Cut"},
                                                   {"setlayer10zoomy", "SetLayer10ZoomY"},
                                                   {"STARTSTOPRECORDING", "StartStopRecording"},
                                                   {"ndicommand", "NDICommand"},
                                                   {"NoSuchFunction", "NoSuchFunction"},
                                                   {"nosuchfunction", "nosuchfunction"},
                                                   {"", ""}})
    EXPECT_EQ(brv::canonicalFunction(c.in), c.out) << c.in;
}

TEST(FunctionCatalogTest, DescriptionsComposedAndFromTheTable) {
  // The bus text names its own letter and mentions Send To Master; the master's text has no such
  // part, so the two are written out separately.
  const std::string busC =
      "Delay everything Bus C sends out (its audio output, recordings, streams and other "
      "outputs that take it, its Send To Master); its meters, Solo and the headphones stay live "
      "(Brivane). Value = milliseconds 0-2000, +/- for relative.";
  const std::string master =
      "Delay everything the Master sends out (its audio output, recordings, streams and other "
      "outputs that take it); its meters, Solo and the headphones stay live (Brivane). Value = "
      "milliseconds 0-2000, +/- for relative.";
  struct Case {
    const char* name;
    std::string text;
  };
  // Descriptions are looked up by exact letter case: "OverlayInput1" has a text and
  // "overlayinput1" gives an empty one. Names without a description, and names past a family's end
  // such as SetBusHDelay, give an empty text too, never an error.
  const Case cases[] = {
      {"OverlayInput3In", "Transition the Input into Overlay 3."},
      {"OverlayInput1", "Toggle the Input on or off as Overlay 1."},
      {"OverlayInput8Out", "Transition Overlay 8 out."},
      {"OverlayInput1Off", ""},
      {"OverlayInput1Last", ""},
      {"overlayinput1", ""},
      {"OverlayInput", ""},
      {"SetBusCDelay", busC},
      {"SetMasterDelay", master},
      {"SetBusHDelay", ""},
      {"setbuscdelay", ""},
      {"Cut", "Cut the Preview Input (or the specified Input) to the Output."},
      {"cut", ""},
      {"ColourMatchOn",
       "Turn on the input's colour chart match (Colour Correction \u25b8 Match with a Colour "
       "Chart; Brivane)."},
      {"ReplayRenderSelectedEventFly", "Render the selected events' fly-throughs again (Brivane)."},
      {"Wipe", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(brv::describeFunction(c.name), c.text) << c.name;

  // SendKeys is described by the sendkeys module's own text.
  EXPECT_EQ(brv::describeFunction("SendKeys"),
            "Send the keystrokes in Value to the active application.");
  EXPECT_EQ(brv::builtinFunctionDescriptions().size(), 33u);
  size_t described = 0;
  // Counts only the built-in part at the front, because functions registered later may bring help
  // texts of their own. The result is larger than the table's 33, since texts such as those for
  // the overlays are composed from the name.
  for (size_t i = 0; i < kBuiltinCount; ++i)
    if (!brv::functions()[i].help.empty()) ++described;
  EXPECT_EQ(described, 65u);
}

TEST(FunctionCatalogTest, EntriesCarryCategoryAndDescription) {
  const auto* setVolume = entry("SetVolume");
  // Ends the test when the entry is missing, as the checks after it dereference the pointer.
  ASSERT_NE(setVolume, nullptr);
  EXPECT_EQ(setVolume->category, "Audio");
  EXPECT_EQ(setVolume->help,
            "Set Input volume 0-100 (Value). Prefix with + or - for relative change.");

  const auto* overlay = entry("OverlayInput2In");
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->category, "Overlay");
  EXPECT_EQ(overlay->help, "Transition the Input into Overlay 2.");

  const auto* delay = entry("SetBusADelay");
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->category, "Audio");
  // Looks for a part of the text only; the full wording of a bus delay is checked in the test
  // above.
  EXPECT_NE(delay->help.find("Bus A sends out"), std::string::npos);

  // A function without a description is still listed, with an empty help text.
  const auto* preset = entry("OpenPreset");
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->category, "Preset");
  EXPECT_EQ(preset->help, "");
}

TEST(FunctionCatalogTest, CategoryListStartsWithAllAndTheBuiltinCategories) {
  // This order isn't that of the built-in groups: All and General come first here, while the
  // groups start with Transition.
  const Names expected{"All",   "General", "Audio",    "Transition",  "Output", "Title",
                       "Input", "Overlay", "PlayList", "Scripting",   "Replay", "NDI",
                       "OMT",   "PTZ",     "Preset",   "DataSources", "Browser"};
  const Names& categories = brv::kFunctionCategories;
  // Modules may add categories at the end, so only the front is compared. The size is checked
  // first, because std::equal would otherwise read past the end of a shorter list.
  ASSERT_GE(categories.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), categories.begin()));
}

TEST(FunctionCatalogTest, AllListsEffectsThenEveryOtherNameIgnoringCase) {
  const Names all = brv::functionsInCategory("All");
  ASSERT_EQ(all.size(), brv::functions().size());
  // Every built-in name, and whatever tests earlier in this process registered.
  EXPECT_GE(all.size(), kBuiltinCount);

  // These twenty lead the list in an order of their own, so Cut stands at 19 instead of among the
  // names with C.
  const Names effects{"Fade",
                      "Zoom",
                      "Wipe",
                      "Slide",
                      "Fly",
                      "CrossZoom",
                      "FlyRotate",
                      "Cube",
                      "CubeZoom",
                      "VerticalWipe",
                      "VerticalSlide",
                      "Merge",
                      "WipeReverse",
                      "SlideReverse",
                      "VerticalWipeReverse",
                      "VerticalSlideReverse",
                      "BarnDoor",
                      "RollerDoor",
                      "AlphaFade",
                      "Cut"};
  EXPECT_TRUE(std::equal(effects.begin(), effects.end(), all.begin()));
  // Position 20 is where the sorted part begins. ActivatorRefresh comes before ActiveInput because
  // "activa" sorts before "active".
  const Names next{"ActivatorRefresh", "ActiveInput", "AddInput", "AdjustCountdown", "Audio"};
  EXPECT_TRUE(std::equal(next.begin(), next.end(), all.begin() + 20));

  // The rest is in ascending order of the lower-cased names, digits as
  // characters; every catalog name stands once.
  for (size_t i = 21; i < all.size(); ++i)
    EXPECT_LT(lower(all[i - 1]), lower(all[i])) << all[i - 1] << " / " << all[i];
  // Names are compared character by character, not by number: after "setlayer1" comes 0 in one
  // name and c in the other, and digits sort before letters, so layer 10 precedes layer 1.
  EXPECT_LT(indexOf(all, "SetLayer10Crop"), indexOf(all, "SetLayer1Crop"));
  // A name that is the beginning of another sorts before it.
  EXPECT_LT(indexOf(all, "SetCCGain"), indexOf(all, "SetCCGainB"));
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
}

TEST(FunctionCatalogTest, CategoryListsKeepCatalogOrder) {
  EXPECT_EQ(brv::functionsInCategory("PlayList"),
            (Names{"NextPlayListEntry", "PreviousPlayListEntry", "SelectPlayList", "StartPlayList",
                   "StopPlayList"}));
  const Names transition = brv::functionsInCategory("Transition");
  ASSERT_EQ(transition.size(), 52u);
  // Positions count from 0, so this is the twenty-first name of the group.
  EXPECT_EQ(transition[20], "CutDirect");
  EXPECT_EQ(transition[24], "SetStingerGTInput1");
  EXPECT_EQ(brv::functionsInCategory("Replay").size(), 242u);

  // A category must be given in its exact letter case. An unknown or empty one gives an empty
  // list, and "all" doesn't mean All.
  EXPECT_TRUE(brv::functionsInCategory("all").empty());
  EXPECT_TRUE(brv::functionsInCategory("").empty());
  EXPECT_TRUE(brv::functionsInCategory("playlist").empty());
}

TEST(FunctionCatalogTest, FunctionsTakingMix) {
  // Small-letter names such as "fade" are taken too, so the caller needn't look up the catalog's
  // spelling first.
  for (const char* name :
       {"fade", "Cut", "AlphaFade", "Stinger8", "stinger1", "CutDirect", "SetFader", "PreviewInput",
        "ActiveInput", "PreviewInputPrevious", "Transition4"})
    EXPECT_TRUE(brv::functionTakesMix(name)) << name;
  // The numbered families end at Stinger8 and Transition4; the next number takes no mix, and
  // neither does an empty or unknown name.
  for (const char* name : {"Stinger9", "OverlayInput1", "FadeToBlack", "QuickPlay", "Transition5",
                           "SetTransitionEffect1", "", "NoSuchFunction"})
    EXPECT_FALSE(brv::functionTakesMix(name)) << name;

  size_t takingMix = 0;
  for (const auto& def : brv::functions())
    if (brv::functionTakesMix(def.name)) ++takingMix;
  // Counted over the whole catalog, so a new function that takes a mix changes this number even if
  // it isn't named in the lists above.
  EXPECT_EQ(takingMix, 38u);
}

// ---------------------------------------------------------------------------
// Shortcut keys and activator events

TEST(ControlVocabularyTest, ShortcutKeys) {
  const Names& keys = brv::kShortcutKeys;
  // A wrong count ends the test, since each position checked below would then be in doubt.
  ASSERT_EQ(keys.size(), 219u);
  EXPECT_EQ(keys.front(), "None");
  EXPECT_EQ(keys.back(), "Modifiers");
  // A set drops repeats, so its size equals the list's only when no key is there twice.
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());

  // Block boundaries.
  EXPECT_EQ(indexOf(keys, "Help"), 27);
  EXPECT_EQ(indexOf(keys, "D0"), 28);
  // The block before this one starts with D0 at 28, and ten digit keys bring A to 38. From there
  // 26 letters end at Z, 38 + 25 = 63.
  EXPECT_EQ(indexOf(keys, "A"), 38);
  EXPECT_EQ(indexOf(keys, "Z"), 63);
  EXPECT_EQ(indexOf(keys, "NumPad0"), 68);
  EXPECT_EQ(indexOf(keys, "F1"), 84);
  // F1 to F24 take 24 places in a row: 84 + 23 = 107.
  EXPECT_EQ(indexOf(keys, "F24"), 107);
  EXPECT_EQ(indexOf(keys, "Alt"), 152);
  EXPECT_EQ(indexOf(keys, "SurfaceF1"), 153);
  EXPECT_EQ(indexOf(keys, "JoystickUpLeftB"), 188);
  EXPECT_EQ(indexOf(keys, "ReplayBase"), 202);
  // The last place but one: the list has 219 names, so Modifiers, checked above as the last,
  // stands at 218.
  EXPECT_EQ(indexOf(keys, "ReplayO"), 217);

  EXPECT_EQ(indexOf(keys, "Zoom"), indexOf(keys, "Play") + 1);
  EXPECT_EQ(indexOf(keys, "OemClear"), indexOf(keys, "Zoom") + 1);
  // The small c belongs to the name. These lists are searched by exact letter case, so the other
  // spelling must not be there.
  EXPECT_TRUE(contains(keys, "Oemcomma"));
  EXPECT_FALSE(contains(keys, "OemComma"));
  // The gamepad directions appear only inside composed names.
  for (const char* direction : {"Up", "Down", "Left", "Right"})
    EXPECT_EQ(std::count(keys.begin(), keys.end(), direction), 1) << direction;
  // A diagonal isn't a key of its own; it is found only within longer names such as
  // JoystickUpLeftB.
  EXPECT_FALSE(contains(keys, "UpRight"));
}

TEST(ControlVocabularyTest, ActivatorEvents) {
  const Names& events = brv::kActivatorEvents;
  ASSERT_EQ(events.size(), 161u);
  EXPECT_EQ(events.front(), "None");
  EXPECT_EQ(events.back(), "ButtonPress");
  EXPECT_EQ(std::set<std::string>(events.begin(), events.end()).size(), events.size());

  EXPECT_EQ(indexOf(events, "InputMix2"), 3);
  // InputMix2 stands at 3, and the numbers 2 to 16 take fifteen places, 3 to 17, which puts
  // InputPreview at 18. The preview events repeat this, with InputPreviewMix16 at 18 + 15 = 33.
  EXPECT_EQ(indexOf(events, "InputPreview"), 18);
  EXPECT_EQ(indexOf(events, "InputPreviewMix16"), 33);
  EXPECT_EQ(indexOf(events, "InputBusAAudio"), 45);
  EXPECT_EQ(indexOf(events, "Overlay1Any"), 76);
  EXPECT_EQ(indexOf(events, "FadeToBlack"), 84);
  EXPECT_EQ(indexOf(events, "BusAVolume"), 93);
  EXPECT_EQ(indexOf(events, "BusGSolo"), 113);
  EXPECT_EQ(indexOf(events, "ReplayPlaying"), 114);
  EXPECT_EQ(indexOf(events, "ReplayBCamera8"), 138);
  EXPECT_EQ(indexOf(events, "ReplayQuadMode"), 146);
  EXPECT_EQ(indexOf(events, "VideoCallAudioSourceBusG"), 155);
  // Only ButtonPress follows, at 160, the last of the 161 events.
  EXPECT_EQ(indexOf(events, "VideoCallSourceOutput4"), 159);
  // Numbered mixes run from 2 to 16, so neither InputMix1 nor InputMix17 exists; the plain
  // InputPreview has no number.
  for (const char* absent : {"InputMix1", "InputPreviewMix1", "InputMix17", "Overlay9"})
    EXPECT_FALSE(contains(events, absent)) << absent;
}

// ---------------------------------------------------------------------------
// Registration. These tests extend the process-wide catalog and put it
// back when they end.

TEST(FunctionCatalogRegistrationTest, BuiltinNamesCannotBeTakenOver) {
  // Has to be created before anything is registered. Its destructor puts the catalog back when the
  // test ends, even when a failed ASSERT leaves the body early.
  brv::FunctionCatalogRestorePoint restore;
  const size_t before = brv::functions().size();
  // Both names differ from built-in ones only in letter case, so neither row is added, and the
  // category and help text they bring are dropped.
  brv::registerFunctions("General", {{"cut", "", ""}, {"FADE", "Audio", "Other"}});
  EXPECT_EQ(brv::functions().size(), before);
  EXPECT_EQ(brv::canonicalFunction("cut"), "Cut");
  const auto* cut = entry("Cut");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->category, "Transition");
  EXPECT_EQ(entry("Fade")->category, "Transition");
  // The exact search finds nothing, which shows that the refused spelling didn't enter the catalog
  // beside Cut.
  EXPECT_EQ(entry("cut"), nullptr);
}

TEST(FunctionCatalogRegistrationTest, ModuleFunctionsJoinAfterTheBuiltins) {
  brv::FunctionCatalogRestorePoint restore;
  // The sizes are measured at the start instead of written as numbers, because tests that ran
  // earlier may have left the catalog larger.
  const size_t before = brv::functions().size();
  const size_t categoriesBefore = brv::kFunctionCategories.size();
  // Three rows give two functions. The first leaves its category empty and gets RemoteTest, the
  // second asks for General, and the third is the first name again in small letters and is
  // dropped, help text included.
  brv::registerFunctions("RemoteTest", {{"RemoteTestPing", "", "Ping the remote."},
                                        {"RemoteTestStatus", "General", ""},
                                        {"remotetestping", "", "Second spelling."}});

  ASSERT_EQ(brv::kFunctionCategories.size(), categoriesBefore + 1);
  EXPECT_EQ(brv::kFunctionCategories.back(), "RemoteTest");

  const auto& catalog = brv::functions();
  // Ends the test if the size is wrong, as the next lines read the two new places directly.
  ASSERT_EQ(catalog.size(), before + 2);
  EXPECT_EQ(catalog[before].name, "RemoteTestPing");
  EXPECT_EQ(catalog[before].category, "RemoteTest");
  EXPECT_EQ(catalog[before].help, "Ping the remote.");
  EXPECT_EQ(catalog[before + 1].name, "RemoteTestStatus");
  EXPECT_EQ(catalog[before + 1].category, "General");

  EXPECT_EQ(brv::canonicalFunction("REMOTETESTPING"), "RemoteTestPing");
  EXPECT_EQ(brv::describeFunction("RemoteTestPing"), "");  // lives in the entry only
  // The second function is absent here because its own category, General, overrides the one it was
  // registered under.
  EXPECT_EQ(brv::functionsInCategory("RemoteTest"), (Names{"RemoteTestPing"}));
  EXPECT_EQ(brv::functionsInCategory("General").back(), "RemoteTestStatus");
  EXPECT_FALSE(brv::functionTakesMix("RemoteTestPing"));

  const Names all = brv::functionsInCategory("All");
  EXPECT_EQ(all.size(), catalog.size());
  // In All the new names are sorted in with the rest instead of standing at the end, and these two
  // are neighbours there.
  EXPECT_EQ(indexOf(all, "RemoteTestStatus"), indexOf(all, "RemoteTestPing") + 1);

  // Registering under a known category adds no category; an empty list under
  // a new one adds only the category.
  brv::registerFunctions("RemoteTest", {});
  brv::registerFunctions("ScoreboardTest", {});
  // RemoteTest was counted once and ScoreboardTest is the second, so registering RemoteTest again
  // added nothing.
  EXPECT_EQ(brv::kFunctionCategories.size(), categoriesBefore + 2);
  EXPECT_EQ(brv::kFunctionCategories.back(), "ScoreboardTest");
  EXPECT_EQ(brv::functions().size(), before + 2);
  EXPECT_TRUE(brv::functionsInCategory("ScoreboardTest").empty());
}

TEST(FunctionCatalogRegistrationTest, ASecondHandlerForANameIsCaught) {
  brv::FunctionCatalogRestorePoint restore;
  // Makes a handler that throws the given text. The text is captured by value, so the handler can
  // outlive the argument it was made from. This test compares owners and calls no handler itself.
  const auto handler = [](const std::string& answer) {
    return [answer](brv::Engine&, const brv::CallArgs&) { throw std::runtime_error(answer); };
  };
  // byFamily marks an entry that a pattern family supplies; unless stated, the entry counts as a
  // module's own.
  const auto def = [&](const char* name, const char* owner, bool family = false) {
    brv::FunctionDef d;
    d.name = name;
    d.owner = owner;
    d.handler = handler(owner);
    d.byFamily = family;
    return d;
  };
  brv::registerFunctions("ClashTest", {def("ClashTestSpeed", "engine")});
  // A family stands in until a module's own handler comes: a stated order.
  brv::registerFunctions("ClashTest", {def("ClashTestFamily", "patterns", true)});
  // The name is already held by the family entry, but a module's own handler takes its place, so
  // this isn't recorded as a clash.
  brv::registerFunctions("ClashTest", {def("ClashTestFamily", "module")});
  // The list of clashes must be empty as a whole, so one left by any registration earlier in the
  // process would fail here as well.
  EXPECT_TRUE(brv::functionNameClashes().empty());

  // Differs only in letter case from the name the engine holds. Neither entry is from a family, so
  // the first handler stays and the second is refused and recorded.
  brv::registerFunctions("ClashTest", {def("clashtestspeed", "replay")});
  // Ends the test unless there is exactly one record, which front() below needs.
  ASSERT_EQ(brv::functionNameClashes().size(), 1u);
  const brv::FunctionNameClash& clash = brv::functionNameClashes().front();
  // The clash is reported under the spelling already in the catalog, not the one that was refused.
  EXPECT_EQ(clash.name, "ClashTestSpeed");
  EXPECT_EQ(clash.kept, "engine");
  EXPECT_EQ(clash.refused, "replay");
  // The owners confirm both rules in the catalog itself: the first owner keeps a contested name,
  // and a module replaces a family.
  EXPECT_EQ(entry("ClashTestSpeed")->owner, "engine");
  EXPECT_EQ(entry("ClashTestFamily")->owner, "module");
}

}  // namespace
