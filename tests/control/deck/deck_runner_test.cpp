/*
 * Follows a button from the press to its actions and shows what it displays meanwhile. Presses
 * come from Deck::press() or, by way of the engine, from DeckPress; the probes record what ran and
 * at which virtual time, and the rig collects messages about late failures. Waits end when
 * advanceTo() moves the clock, so no test sleeps. Further tests set inputs, tally and outputs in
 * the Store or the switcher and compare labels, lights, colours and the JSON documents made from
 * them.
 */
#include <gtest/gtest.h>

#include "control/deck/deck_fixture.h"
#include "engine/catalog/function_catalog.h"

namespace brv::test {
namespace {

using nlohmann::json;

// An action's delay counts from the action before it, not from the press. Errors up to the first
// wait are returned by press(); later ones have no caller left to return to and go to the
// notifier.
TEST(DeckRunner, WaitsAddUpAndLaterErrorsBecomeMessages) {
  DeckRig rig;
  rig.useButtons({labelled("GO", {deckAction("DeckProbe"), deckAction("DeckProbe2", 1000),
                                  deckAction("", 500), deckAction("DeckProbe", 0, "1", "v"),
                                  deckAction("DeckProbeFail")}),
                  labelled("  Late \n one", {deckAction("DeckProbeFail", 300)}),
                  labelled("Mixed", {deckAction("DeckProbeFail"), deckAction("DeckProbe")})});
  Deck& deck = rig.deck();
  QSignalSpy pressed(&deck, &Deck::pressed);
  // The input is added after the deck is stored, so the "1" in the action has to be looked up
  // later than the save.
  addInput("cam", "Cam");  // input 1, which the fourth action names

  EXPECT_TRUE(deck.press(0, 0).empty());
  ASSERT_EQ(deckProbeCalls().size(), 1u);
  EXPECT_EQ(deckProbeCalls()[0].atMs, 0);
  // Editing the button while the run waits does not change the run.
  deck.data.pages[0].buttons[0].actions.clear();
  // One millisecond before the wait ends nothing more may have run; the call recorded is still the
  // first.
  rig.advanceTo(999);
  EXPECT_EQ(deckProbeCalls().size(), 1u);
  rig.advanceTo(1000);
  ASSERT_EQ(deckProbeCalls().size(), 2u);
  EXPECT_EQ(deckProbeCalls()[1].function, "DeckProbe2");
  // The third action names no function and adds its 500 ms alone: 1000 + 500 = 1500. The fourth
  // has no delay and runs at that same moment, and so does the failing fifth.
  rig.advanceTo(1500);
  ASSERT_EQ(deckProbeCalls().size(), 3u);
  EXPECT_EQ(deckProbeCalls()[2].atMs, 1500);
  EXPECT_EQ(deckProbeCalls()[2].input, "cam");  // the input "1" names, as its function reads it
  EXPECT_EQ(deckProbeCalls()[2].value, "v");
  EXPECT_EQ(rig.notices, QStringList{"Button Deck · GO · DeckProbeFail: probe failed"});

  // A first action with a delay waits too; its failure is a message.
  rig.notices.clear();
  EXPECT_TRUE(deck.press(0, 1).empty());
  EXPECT_TRUE(rig.notices.isEmpty());
  // The press came at 1500, so its 300 ms end at 1800. In the message the label's line break and
  // surplus blanks shrink to single blanks.
  rig.advanceTo(1800);
  EXPECT_EQ(rig.notices, QStringList{"Button Deck · Late one · DeckProbeFail: probe failed"});

  // Failures before the first wait come back; the run goes on.
  const auto errors = deck.press(0, 2);
  EXPECT_EQ(errors, std::vector<std::string>{"DeckProbeFail: probe failed"});
  // The second action ran during the press although the first had failed, so its time is the
  // clock's present 1800.
  EXPECT_EQ(deckProbeCalls().back().atMs, 1800);

  EXPECT_EQ(deck.press(0, 99), std::vector<std::string>{"No such button"});
  EXPECT_TRUE(deck.press(0, 5).empty());  // empty: the signal only
  // Four presses met a button, counting the empty one; the press at index 99 met none and sends no
  // signal.
  EXPECT_EQ(pressed.count(), 4);
}

// DeckPress takes a position or a label in the same text, so the test is mostly about which of the
// two a value is read as.
TEST(DeckRunner, DeckPressAndDeckPageTexts) {
  DeckRig rig;
  addInput("cam", "Camera 1");
  Deck& deck = rig.deck();
  DeckPage second;
  second.name = "Two";
  second.rows = 1;
  second.cols = 3;
  second.buttons = {labelled("A", {deckAction("DeckProbe", 0, "", "a")}), labelled("B"),
                    labelled("{title}", {deckAction("DeckProbe", 0, "", "title")})};
  // The label "{title}" becomes the title of the tally input, which makes this button answer to
  // "camera 1" below.
  second.buttons[2].tally = "Camera 1";
  second.buttons[1].actions = {deckAction("DeckProbeFail")};
  deck.data.pages.push_back(second);
  deck.save();

  struct Case {
    const char* value;
    std::string answer;
    std::string probeValue;  // what the probe saw; empty: nothing ran
  };
  // A pair is read as page,button when the page is at least 1 and both numbers fit an int; blanks
  // and a plus sign are allowed. "2,0" and "9,1" are therefore positions without a button, while
  // "0,3" and "2,99999999999" are searched for as labels. An action that fails, as for "2,2",
  // turns into the function's own error.
  const Case cases[] = {
      {"2,1", "ok", "a"},
      {" +2, 3", "ok", "title"},
      {"2,0", "DeckPress: no button 0 on page 2", ""},
      {"2,-4", "DeckPress: no button -4 on page 2", ""},
      {"9,1", "DeckPress: no button 1 on page 9", ""},
      {"0,3", "DeckPress: no button labelled \"0,3\"", ""},
      {"2,99999999999", "DeckPress: no button labelled \"2,99999999999\"", ""},
      {"", "DeckPress: Value = page,button or a button label", ""},
      {"camera 1", "ok", "title"},
      {"2,2", "DeckProbeFail: probe failed", ""},
      {"Nothing", "DeckPress: no button labelled \"Nothing\"", ""},
  };
  for (const Case& c : cases) {
    deckProbeCalls().clear();
    EXPECT_EQ(rig.run("DeckPress", c.value), c.answer) << c.value;
    // A failing probe records nothing, so an empty text here stands both for "no button found" and
    // for "the action failed".
    EXPECT_EQ(deckProbeCalls().empty() ? "" : deckProbeCalls().back().value, c.probeValue) << c.value;
  }
  // Line breaks read as blanks, letters fold; the default deck's button
  // runs OverlayInputAllOff (which this engine runs too).
  EXPECT_EQ(rig.run("DeckPress", "all overlays off"), "ok");
  // A huge label matches nothing and runs nothing.
  deckProbeCalls().clear();
  // One MiB of text; the first 29 characters of the answer are exactly the fixed words compared
  // here, so the rest of the message is left open.
  const std::string huge(1 << 20, 'x');
  EXPECT_EQ(rig.run("DeckPress", huge).substr(0, 29), "DeckPress: no button labelled");
  EXPECT_TRUE(deckProbeCalls().empty());

  // The label search starts at the current page and wraps.
  deck.data.pages[0].buttons[16] = labelled("A", {deckAction("DeckProbe", 0, "", "first page")});
  deck.save();
  deck.setPage(1);
  EXPECT_EQ(rig.run("DeckPress", "a"), "ok");
  EXPECT_EQ(deckProbeCalls().back().value, "a");
  deck.setPage(0);
  EXPECT_EQ(rig.run("DeckPress", "a"), "ok");
  EXPECT_EQ(deckProbeCalls().back().value, "first page");

  // DeckPage: next and prev wrap, numbers, names (the last match).
  deck.data.pages.push_back(DeckPage{"two", 1, 1, {}});
  deck.save();
  QSignalSpy changed(&deck, &Deck::changed);
  const std::pair<const char*, std::string> pages[] = {
      {"prev", "ok"},     {"Next", "ok"},  {"previous", "ok"}, {"3", "ok"},
      {"4", "DeckPage: no page 4"},        {"0", "DeckPage: no page 0"},
      {"TWO", "ok"},      {"Main", "ok"},  {"nowhere", "DeckPage: no page nowhere"}};
  std::vector<int> seen;
  for (const auto& [value, answer] : pages) {
    EXPECT_EQ(rig.run("DeckPage", value), answer) << value;
    seen.push_back(deck.data.page);
  }
  // The walk starts at index 0 of three pages: prev wraps to 2 and Next wraps to 0. "3" means
  // index 2, and values that fail leave the page as it was.
  EXPECT_EQ(seen, (std::vector<int>{2, 0, 2, 2, 2, 2, 2, 0, 0}));
  const int before = changed.count();
  EXPECT_EQ(rig.run("DeckPage", "main"), "ok");
  EXPECT_EQ(changed.count(), before);  // the current page: nothing stored
}

// Three tables over one state: the text a button shows, the tally of the input it refers to, and
// whether its state lamp is lit and in which colour.
TEST(DeckRunner, LabelTallyAndLightTables) {
  DeckRig rig;
  addInput("k1", "One");
  addInput("k2", "Cam");
  Deck& deck = rig.deck();
  // The first list is program, the second preview. k1 is in both and reports 1, as program goes
  // first; k2 is in preview alone and reports 2.
  rig.engine.switcher().setTally({"k1"}, {"k1", "k2"});

  // The input comes from the tally or, when that is empty, from the first action. An unknown
  // reference such as 99 still gives the number but an empty title, and the line break left over
  // is trimmed. A label without braces keeps its outer blanks; "{Title}" is no placeholder because
  // of its capital, yet its blanks are trimmed.
  const struct {
    std::string label, tally, firstInput;
    QString shown;
  } labels[] = {
      {"{number}\n{title}", "2", "", "2\nCam"},
      {"{number}\n{title}", "99", "", "99"},
      {"{title} ({number})", "", "1", "One (1)"},
      {"  Hello  ", "", "", "  Hello  "},
      {"  {Title}  ", "", "", "{Title}"},
      {"{number}", "", "", ""},
  };
  for (const auto& c : labels) {
    DeckButton b = labelled(c.label, {deckAction("X", 0, c.firstInput)});
    b.tally = c.tally;
    EXPECT_EQ(deck.label(b), c.shown) << c.label;
  }

  // A reference may be a number, a title or a key. Unknown and empty ones give 0.
  const std::pair<std::string, int> tallies[] = {{"1", 1}, {"Cam", 2}, {"k2", 2}, {"9", 0}, {"", 0}};
  for (const auto& [reference, expected] : tallies) {
    DeckButton b;
    b.tally = reference;
    EXPECT_EQ(deck.tally(b), expected) << reference;
  }

  ProductionState& p = Store::get().production;
  p.outputStatus.recording = true;
  // One running entry is enough for the "Streaming" lamp, even behind two that are off.
  p.outputStatus.streaming = {false, false, true};
  p.fadeToBlack = true;
  // Overlays are counted from 1 in state names: "Overlay2" reads index 1.
  p.overlays[1].input = "k2";
  p.overlays[1].phase = "on";
  Store::get().input("k1")->audio.muted = true;
  Store::get().input("k2")->state = "Running";
  Store::get().input("k2")->audio.solo = true;
  // For the input states stateInput goes before tally, so "InputAudio" with "2" and "1" asks about
  // input 2, which is not muted. For an overlay, stateInput is a condition: the lamp needs that
  // very input in the overlay, and an unknown name keeps it dark. State names that are unknown or
  // out of range are dark as well.
  const struct {
    std::string state, stateInput, tally;
    bool lit;
  } lights[] = {
      {"", "", "", false},
      {"Recording", "", "", true},
      {"External", "", "", false},
      {"Streaming", "", "", true},
      {"FadeToBlack", "", "", true},
      {"Overlay2", "", "", true},
      {"Overlay2", "2", "", true},
      {"Overlay2", "1", "", false},
      {"Overlay2", "nobody", "", false},
      {"Overlay1", "", "", false},
      {"Overlay17", "", "", false},
      {"OverlayX", "", "", false},
      {"InputAudio", "", "1", false},
      {"InputAudio", "", "2", true},
      {"InputAudio", "2", "1", true},
      {"InputPlaying", "Cam", "", true},
      {"InputSolo", "", "1", false},
      {"InputProgram", "", "1", true},
      {"InputPreview", "", "2", true},
      {"InputPreview", "", "", false},
      {"InputOther", "", "1", false},
      {"Nonsense", "", "1", false},
  };
  for (const auto& c : lights) {
    DeckButton b;
    b.state = c.state;
    b.stateInput = c.stateInput;
    b.tally = c.tally;
    EXPECT_EQ(deck.lit(b), c.lit) << c.state << " " << c.stateInput << " " << c.tally;
  }

  // A lit colour of the button's own wins. Without one, the grey #808080 is made lighter by half,
  // while the dark #293038 and an unreadable background get the fixed #b8860b. An unreadable lit
  // colour is an invalid QColor, whose name() is "#000000".
  const std::pair<std::pair<std::string, std::string>, std::string> colours[] = {
      {{"#293038", ""}, "#b8860b"},
      {{"#808080", ""}, QColor("#808080").lighter(150).name().toStdString()},
      {{"not a colour", ""}, "#b8860b"},
      {{"#293038", "#00FF00"}, "#00ff00"},
      {{"#293038", "bogus"}, "#000000"},
  };
  for (const auto& [input, expected] : colours) {
    DeckButton b;
    b.bg = input.first;
    b.lit = input.second;
    EXPECT_EQ(deck.litColour(b).name().toStdString(), expected) << input.first << " " << input.second;
  }
}

// The order of the list is compared along with the names, so a new "Remote" entry has to be added
// here at its exact place.
TEST(DeckRunner, RemoteEntriesStandInTheirOrder) {
  DeckRig rig;
  const std::vector<std::string> names = functionsInCategory("Remote");
  ASSERT_EQ(names, (std::vector<std::string>{"OSCSend", "CommandPalette", "DeckPress", "DeckPage",
                                             "DeckShowHide"}));
  EXPECT_EQ(findFunction("DeckPress")->help,
            "Press a Button Deck button. Value = page,button (1-based, e.g. 1,3) or the button label.");
  EXPECT_EQ(findFunction("DeckPage")->help,
            "Show a Button Deck page. Value = page number (1-based), page name, next or previous.");
  EXPECT_EQ(findFunction("DeckShowHide")->help, "Show or hide the Button Deck window.");
  EXPECT_EQ(findFunction("CommandPalette")->help, "Open the Command Palette (optional Value = search text).");
  EXPECT_EQ(findFunction("OSCSend")->help,
            "Send an OSC message. Value = host:port /address arg1 arg2 \u2026 (args typed automatically: 5 "
            "int, 0.5 float, text string; \"quoted text\"; true / false). Without host:port it goes to the "
            "OSC feedback targets.");
  // Not run by anything here yet.
  EXPECT_EQ(rig.run("CommandPalette", ""), "Function not found: CommandPalette");
  EXPECT_EQ(rig.run("OSCSend", "x"), "Function not found: OSCSend");
}

// configJson() carries what a client draws once, stateJson() what changes while it runs. Pages
// count from 1 inside the documents, but the argument of stateJson() counts from 0.
TEST(DeckRunner, DocumentsOfTheDefaultDeck) {
  DeckRig rig;
  addInput("k1", "Red");
  rig.engine.switcher().setTally({"k1"}, {"k1"});
  const json config = rig.deck().configJson();
  // The rig sets rev to 1 before the start, and writing the default deck makes it 2.
  EXPECT_EQ(config["rev"], 2);
  EXPECT_EQ(config["page"], 1);
  ASSERT_EQ(config["pages"].size(), 1u);
  const json& buttons = config["pages"][0]["buttons"];
  EXPECT_EQ(config["pages"][0]["name"], "Main");
  ASSERT_EQ(buttons.size(), 18u);
  int objects = 0, empties = 0;
  // The whole object is compared, so an empty button may carry no other field than "empty".
  for (const json& b : buttons) (b == json{{"empty", true}} ? empties : objects)++;
  EXPECT_EQ(objects, 16);
  EXPECT_EQ(empties, 2);
  // Labels arrive with their placeholders already filled in, so a client needs no list of inputs.
  EXPECT_EQ(buttons[0]["label"], "1\nRed");
  EXPECT_EQ(buttons[12]["label"], "REC");
  EXPECT_EQ(buttons[12]["lit"], "#b8860b");
  EXPECT_EQ(buttons[6]["lit"], QColor("#404B56").lighter(150).name().toStdString());
  EXPECT_EQ(buttons[6]["bg"], "#404B56");
  EXPECT_EQ(buttons[6]["fontSize"], 0);
  // The actions stay on the server; a client presses by page and index.
  EXPECT_FALSE(buttons[6].contains("actions"));

  const json state = rig.deck().stateJson(0);
  EXPECT_EQ(state["tally"].size(), 18u);
  EXPECT_EQ(state["tally"][0], 1);  // program wins over preview
  EXPECT_EQ(state["tally"][1], 0);
  EXPECT_EQ(state["lit"].size(), 18u);
  // There is no second input, so the title is empty and only the number is left of "2" and a line
  // break.
  EXPECT_EQ(state["labels"][1], "2");
  EXPECT_EQ(state["labels"][17], "");
  // A page that does not exist gives empty lists and not an error, and "page" still names the
  // current one.
  const json none = rig.deck().stateJson(5);
  EXPECT_TRUE(none["tally"].empty() && none["lit"].empty() && none["labels"].empty());
  EXPECT_EQ(none["page"], 1);

  // Only actions: a button object with an empty label; only a tally: empty
  // in the configuration, yet its tally is reported.
  DeckButton actionsOnly = labelled("", {deckAction("Cut")});
  DeckButton tallyOnly;
  tallyOnly.tally = "1";
  rig.useButtons({actionsOnly, tallyOnly}, 1, 2);
  const json c2 = rig.deck().configJson();
  EXPECT_EQ(c2["pages"][0]["buttons"][0]["label"], "");
  EXPECT_EQ(c2["pages"][0]["buttons"][1], (json{{"empty", true}}));
  // The first button refers to no input and gives 0; the second refers to input 1, which is on
  // program.
  EXPECT_EQ(rig.deck().stateJson(0)["tally"], json::array({0, 1}));

  // The text the web deck polls is the document's compact text.
  DeckButton odd = labelled("say \"hi\"\\ \x01\ttab\n caf\xc3\xa9 {title}");
  odd.tally = "1";
  odd.state = "InputProgram";
  DeckButton broken = labelled("bad \xff byte");
  rig.useButtons({odd, broken, tallyOnly}, 1, 3);
  // stateText() has to match the compact document byte for byte, also for the indexes 1 and -1,
  // which lie outside this deck of one page.
  for (int page : {0, 1, -1})
    EXPECT_EQ(rig.deck().stateText(page), Deck::compact(rig.deck().stateJson(page))) << page;
}

}  // namespace
}  // namespace brv::test
