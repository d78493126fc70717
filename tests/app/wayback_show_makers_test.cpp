// Who made each version of the show's inputs, as the way back looks it up:
// the notes stay few however often the maker changes, and still name the
// maker of every input the show holds.
#include <gtest/gtest.h>

#include <string>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/store.h"
#include "app/wayback/show_makers.h"
#include "state/production_state.h"

namespace brv {
namespace {

TEST(WaybackShowMakers, FewNotesStillNameTheMakerOfEveryInputTheShowHolds) {
  Store& store = Store::get();
  store.production = ProductionState();
  forgetWaybackShowMakers();
  InputState in;
  in.key = "kept";
  store.production.inputs.push_back(in);
  {
    const UnattendedEdits nobody;
    store.production.inputs.write(0).title = "nobody's";
  }
  const std::uint64_t nobodys = store.production.inputs.revision(0);
  in.key = "churn";
  store.production.inputs.push_back(in);
  for (std::size_t i = 0; i < 3 * kWaybackMakerMarks; ++i) {
    const EditsBy by(i % 2 ? EditAuthor::theOperator() : EditAuthor::nobody());
    store.production.inputs.write(1).title = std::to_string(i);
  }
  EXPECT_LE(waybackShowMakerMarks(), kWaybackMakerMarks);
  EXPECT_EQ(waybackInputMaker(nobodys), kWaybackNobody);
  EXPECT_EQ(waybackInputMaker(store.production.inputs.revision(1)), "");  // the operator's, last
  {
    const TurnsOf turns("10.0.0.9");
    const RemoteEdits remote(CallOrigin::Tcp);
    store.production.inputs.write(1).title = "remote";
  }
  EXPECT_EQ(waybackInputMaker(store.production.inputs.revision(1)), "10.0.0.9");
  EXPECT_EQ(waybackInputMaker(nobodys), kWaybackNobody);
  store.production = ProductionState();
}

}  // namespace
}  // namespace brv
