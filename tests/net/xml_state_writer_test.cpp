// The writer that keeps each input's element between documents writes, at
// every step of a show's changes, the document stateToXml writes for the
// same state, and writes again only the elements whose input shows
// something else.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "net/xml_state.h"
#include "state_fixture.h"

using namespace brv;
using namespace brv::net;

namespace {

// Gives each input its 1-based position as its number, which the steps that reorder or remove
// inputs must do before they write.
void renumber(ProductionState& p) {
  for (std::size_t i = 0; i < p.inputs.size(); ++i) p.inputs[i].number = static_cast<int>(i + 1);
}

// The key must exist, because the result of the search is dereferenced unchecked. Of two inputs
// with one key the first is returned.
InputState& byKey(ProductionState& p, const std::string& key) {
  return *std::find_if(p.inputs.begin(), p.inputs.end(),
                       [&](const InputState& in) { return in.key == key; });
}

}  // namespace

TEST(XmlStateWriter, EachChangeWritesTheDocumentOfTheStateAndOnlyTheElementsItChanged) {
  ProductionState p = test::fixtureProduction();
  AppSettings settings = test::fixtureSettings();
  XmlClock clock{test::kFixtureNowMs, "2023-11-14T22:13:20.000"};
  XmlStateWriter writer;

  struct Step {
    const char* what;
    std::function<void()> change;
    int written;  // input elements written again; -1: not counted
  };
  // The changes capture `p`, `settings` and `clock` by reference and look inputs up when they run,
  // not when the table is built.
  const Step steps[] = {
      {"the first document", [] {}, 9},
      {"nothing changed", [] {}, 0},
      {"one input's title", [&] { byKey(p, "k2").title = "Upper third"; }, 1},
      {"one meter", [&] { byKey(p, "k1").audio.meterLeft = -6; }, 1},
      {"one list item", [&] { byKey(p, "k3").list->items[1].enabled = true; }, 1},
      {"a setting of the document only", [&] { settings.audioOutputs.buses.A.device = "x"; }, 0},
      // Nothing of k1 changed, but the number it shows for a layer did.
      {"the missing input of a layer arrives",
       [&] { p.inputs.push_back(test::fixtureInput("gone", 10, "Colour", "Back")); }, 2},
      {"the input a layer shows moves",
       [&] {
         // Brings the third input to second place and sends the second to the end: 1 2 3 4 becomes
         // 1 3 4 2.
         std::rotate(p.inputs.begin() + 1, p.inputs.begin() + 2, p.inputs.end());
         renumber(p);
       },
       -1},
      {"an input goes",
       [&] {
         p.inputs.erase(p.inputs.begin() + 2);
         renumber(p);
       },
       -1},
      {"two inputs swap places",
       [&] {
         std::swap(p.inputs[0], p.inputs[3]);
         renumber(p);
       },
       -1},
      {"an input's key changes", [&] { byKey(p, "k7").key = "k7b"; }, 1},
      {"the clock moves on: the replay's time codes", [&] { clock.localTime = "later"; }, 1},
      {"two inputs of one key",
       [&] {
         // The copy keeps its key and differs only in title and number, so the key alone cannot
         // tell which kept element belongs to which.
         p.inputs.push_back(p.inputs[0]);
         p.inputs.back().title = "Twin";
         renumber(p);
       },
       -1},
      {"the twin goes again", [&] { p.inputs.pop_back(); }, -1},
      {"every input goes", [&] { p.inputs.clear(); }, 0},
      {"one comes back", [&] { p.inputs.push_back(test::fixtureInput("k1", 1, "Blank", "")); }, 1},
  };
  // Each step builds on the state the earlier ones left, so moving or dropping one alters what
  // later ones find.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const std::uint64_t before = writer.inputsWritten();
    // This write runs for uncounted steps too, since it renews the kept elements that the next
    // step's count is measured against.
    EXPECT_EQ(writer.write(p, settings, clock), stateToXml(p, settings, clock));
    if (step.written >= 0) {
      // The counter runs on over the writer's life, hence the difference; -1 is kept out because
      // it would turn into a huge unsigned number.
      EXPECT_EQ(writer.inputsWritten() - before, static_cast<std::uint64_t>(step.written));
    }
  }
}
