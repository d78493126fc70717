/*
 * Checks how the deck is loaded, repaired, stored and addressed, with the settings entry "deck" as
 * the other end of each trip. The first test drives the Deck singleton by hand so that it can
 * offer several stored values in turn; others let DeckRig start the module. Stored JSON is read,
 * brought within its limits and written back through save() or setPage(), and the tests watch rev
 * and the changed signal to see what counted as a change. Deck and Store outlive a single test, so
 * production and rev are reset before the deck reads its settings.
 */
#include <gtest/gtest.h>

#include "control/deck/deck_fixture.h"

namespace brv::test {
namespace {

using nlohmann::json;

// Four stored values hold no usable page: nothing at all, an object with an empty page list, a
// number and an array. Each has to end in the same default deck.
TEST(DeckModel, FirstStartWritesTheDefaultDeckWithoutAChangeSignal) {
  for (const json& blob : {json(nullptr), json{{"pages", json::array()}, {"onTop", true}}, json(42),
                           json::array({1, 2})}) {
    resetProduction();
    if (!blob.is_null()) Store::get().settings.ext["deck"] = blob;
    Deck& deck = Deck::get();
    // The singleton keeps rev from the round before, so the expected 2 below holds only after this
    // reset.
    deck.rev = 1;
    QSignalSpy changed(&deck, &Deck::changed);
    Engine engine;
    deck.init(engine);
    EXPECT_EQ(deck.rev, 2u) << blob.dump();
    EXPECT_EQ(changed.count(), 0) << blob.dump();
    ASSERT_EQ(deck.data.pages.size(), 1u);
    const DeckPage& p = deck.data.pages[0];
    EXPECT_EQ(p.name, "Main");
    EXPECT_EQ(p.rows, 3);
    EXPECT_EQ(p.cols, 6);
    ASSERT_EQ(p.buttons.size(), 18u);
    // The second blob asked for onTop true; a blob without pages is replaced as a whole, not
    // merged with the default.
    EXPECT_FALSE(deck.data.onTop);
    EXPECT_EQ(p.buttons[0].label, "{number}\n{title}");
    // Inputs are counted from 1 and buttons from 0, so button 5 belongs to input 6.
    EXPECT_EQ(p.buttons[5].actions[0].input, "6");
    EXPECT_EQ(p.buttons[5].tally, "6");
    EXPECT_EQ(p.buttons[11].label, "ALL\nOVERLAYS OFF");
    EXPECT_EQ(p.buttons[15].actions[0].function, "StartStopZiredAvazoz");
    EXPECT_TRUE(p.buttons[16].empty() && p.buttons[17].empty());
    // The settings hold the deck from then on, in the deck's own text.
    EXPECT_EQ(Deck::compact(settingsExt("deck")), deck.lastJson);
    deck.shutdown();
  }
}

// Rows are held to 1..12 and columns to 1..16, and the button list is then cut or filled to rows ×
// cols. The first page asks for 0 × 40, gets 1 × 16 and so holds 16 buttons.
TEST(DeckModel, RepairKeepsEverythingWithinItsLimits) {
  json pages = json::array();
  pages.push_back({{"name", "Wide"}, {"rows", 0}, {"cols", 40}});
  json many = json::array();
  for (int i = 0; i < 20; ++i) many.push_back({{"label", "b" + std::to_string(i)}});
  pages.push_back({{"name", ""}, {"rows", 2}, {"cols", 3}, {"buttons", many}});
  pages.push_back(7);                                        // not an object
  pages.push_back({{"rows", "3"}, {"buttons", json::array({"x", {{"label", "kept"}, {"fontSize", 12}}})}});
  pages.push_back({{"name", "Big"}, {"rows", 99}, {"cols", -4}});
  DeckRig rig(json{{"pages", pages}, {"page", 7}});
  const auto& d = rig.deck().data;
  ASSERT_EQ(d.pages.size(), 5u);
  EXPECT_EQ(d.pages[0].rows, 1);
  EXPECT_EQ(d.pages[0].cols, 16);
  EXPECT_EQ(d.pages[0].buttons.size(), 16u);
  EXPECT_EQ(d.pages[1].name, "Page");
  // 2 × 3 leaves room for six of the twenty buttons; the first ones, b0 to b5, stay.
  ASSERT_EQ(d.pages[1].buttons.size(), 6u);
  EXPECT_EQ(d.pages[1].buttons[5].label, "b5");
  // An empty name turns into "Page", while a page with no name, or one that is no object, takes
  // the default "Page 1" whatever its position.
  EXPECT_EQ(d.pages[2].name, "Page 1");
  EXPECT_EQ(d.pages[2].buttons.size(), 18u);
  EXPECT_EQ(d.pages[3].name, "Page 1");
  EXPECT_EQ(d.pages[3].rows, 3);  // a text is no number: the default stays
  // The text "x" is no button, yet it keeps its place as an empty one, so "kept" stays at index 1
  // and does not move up.
  EXPECT_TRUE(d.pages[3].buttons[0].empty());
  EXPECT_EQ(d.pages[3].buttons[1].label, "kept");
  EXPECT_EQ(d.pages[3].buttons[1].fontSize, 12);
  EXPECT_EQ(d.pages[3].buttons[1].bg, "#293038");
  EXPECT_EQ(d.pages[4].rows, 12);
  EXPECT_EQ(d.pages[4].cols, 1);
  // The stored page 7 is past the end of five pages and is pulled back to the last index, 4.
  EXPECT_EQ(d.page, 4);
  // A deck that had pages is not written back at load.
  EXPECT_EQ(settingsExt("deck")["page"], 7);

  DeckData negative;
  negative.pages.resize(2);
  negative.page = -3;
  rig.deck().normalise(negative);
  EXPECT_EQ(negative.page, 0);
}

// The deck listens to the settings it also writes. It has to tell its own save, changes to other
// settings and a foreign deck apart, or a save would be loaded again and counted twice.
TEST(DeckModel, SavesAreRecognisedAndForeignBlobsRepairedOnce) {
  DeckRig rig;
  Deck& deck = rig.deck();
  QSignalSpy changed(&deck, &Deck::changed);
  const auto rev = deck.rev;
  deck.data.pages[0].buttons[0].label = "X";
  deck.save();
  EXPECT_EQ(deck.rev, rev + 1);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(settingsExt("deck")["pages"][0]["buttons"][0]["label"], "X");

  // Another setting: the deck's text is unchanged.
  Store::get().updateSettings([](AppSettings& s) { s.web.port = 9999; });
  EXPECT_EQ(deck.rev, rev + 1);
  EXPECT_EQ(changed.count(), 1);

  // An import wrote a blob with rows 0: repaired, written back once.
  json blob = settingsExt("deck");
  blob["pages"][0]["rows"] = 0;
  blob["pages"][0]["name"] = "Imported";
  int writes = 0;
  QObject counter;
  QObject::connect(&Store::get(), &Store::settingsChanged, &counter, [&] { ++writes; });
  setSettingsExt("deck", blob);
  EXPECT_EQ(writes, 2);  // the import, and the repaired deck written back
  // One step for the save above and one for the import; writing the repaired deck back adds
  // neither a step nor a further signal.
  EXPECT_EQ(deck.rev, rev + 2);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(deck.data.pages[0].name, "Imported");
  EXPECT_EQ(deck.data.pages[0].rows, 1);
  EXPECT_EQ(settingsExt("deck")["pages"][0]["rows"], 1);
  // One row of the six columns kept from the default deck: the buttons past the sixth are cut off.
  EXPECT_EQ(settingsExt("deck")["pages"][0]["buttons"].size(), 6u);

  // A blob that is not an object is left alone.
  setSettingsExt("deck", json("nonsense"));
  EXPECT_EQ(deck.rev, rev + 2);
  EXPECT_EQ(deck.data.pages[0].name, "Imported");
}

// Going to the page already shown must not write the settings. Higher numbers stop at the last
// page.
TEST(DeckModel, SetPageClampsAndStoresOnlyChanges) {
  DeckRig rig;
  Deck& deck = rig.deck();
  deck.data.pages.resize(3);
  deck.save();
  QSignalSpy changed(&deck, &Deck::changed);
  deck.setPage(0);
  EXPECT_EQ(changed.count(), 0);
  deck.setPage(99);
  EXPECT_EQ(deck.data.page, 2);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(settingsExt("deck")["page"], 2);
  // button() answers null outside the deck, whereas page() clamps, so 50 gives the last of the
  // three pages.
  EXPECT_EQ(deck.button(2, 17), &deck.data.pages[2].buttons[17]);
  EXPECT_EQ(deck.button(2, 18), nullptr);
  EXPECT_EQ(deck.button(3, 0), nullptr);
  EXPECT_EQ(deck.button(-1, 0), nullptr);
  EXPECT_EQ(&deck.page(50), &deck.data.pages[2]);
}

// The position in this table matters as well as the content, as the entries are checked by index:
// the eight overlays stand at 8 to 15.
TEST(DeckModel, StateTable) {
  const auto& states = deckStates();
  ASSERT_EQ(states.size(), 21u);
  EXPECT_EQ(states[0], (std::pair<std::string, std::string>{"", "None"}));
  EXPECT_EQ(states[5].second, "Fade To Black");
  EXPECT_EQ(states[8], (std::pair<std::string, std::string>{"Overlay1", "Overlay 1"}));
  EXPECT_EQ(states[15].first, "Overlay8");
  EXPECT_EQ(states[20], (std::pair<std::string, std::string>{"InputPreview", "Input In Preview"}));
  EXPECT_TRUE(deckStateNeedsInput("InputSolo"));
  EXPECT_FALSE(deckStateNeedsInput("Overlay2"));
}

}  // namespace
}  // namespace brv::test
