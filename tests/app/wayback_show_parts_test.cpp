// What the way back's show parts weigh without serialising: the bytes of a
// show after a remote caller's change, bounded from what the parts were
// before it, as the weighing of the change against the bound takes them.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/credentials/credential_store.h"
#include "app/paths.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/show_makers.h"
#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"
#include "state/json_map.h"

using namespace brv;

namespace {

struct ShowPartsFixture : ::testing::Test {
  QTemporaryDir dir;
  ProductionState production;

  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    // Who made the show's revisions is noted process-wide, and a revision
    // belongs to the maker noted last: after a test whose last change was
    // a remote caller's, the blobs written here without a store change
    // would be that caller's rather than the operator's.
    forgetWaybackShowMakers();
    for (const char* key : {"a", "b"}) {
      InputState in;
      in.key = key;
      in.title = std::string("Camera ") + key;
      production.inputs.push_back(in);
    }
  }
  WaybackShow take() { return takeWaybackShow(production, CredentialStore::get(), true); }
  // Every part of `show` but its record, serialised: what the bound counts.
  static std::int64_t exactBytes(const WaybackShow& show, WaybackStore& store) {
    WaybackKeptParts fresh;
    std::int64_t total = 0;
    for (const auto& [hash, bytes] : fresh.parts(show, store)) total += bytes;
    return total;
  }
};

}  // namespace

// A burst of small changes is bounded from the parts' last bytes and the
// allowance a change may add, never below what the show really takes; past
// the room given the records are worked out exactly; a piece of a blob
// whose bytes are not known leaves it to serialising.
TEST_F(ShowPartsFixture, AShowAfterAChangeIsBoundedFromWhatItWasBefore) {
  WaybackStore store(dir.path() + "/parts");
  WaybackKeptParts kept;
  const std::int64_t lots = std::int64_t{1} << 40;
  WaybackShow before = take();
  const std::optional<std::int64_t> first = kept.bytesAtMost(before, before, lots);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, exactBytes(before, store)) << "met for the first time: serialised";

  std::int64_t bounded = *first;
  for (int k = 0; k < 20; ++k) {
    production.inputs.at(k % 2).title = "Camera " + std::to_string(k) + std::string(500, 'x');
    const WaybackShow after = take();
    const std::optional<std::int64_t> most = kept.bytesAtMost(before, after, lots);
    ASSERT_TRUE(most);
    EXPECT_GE(*most, exactBytes(after, store)) << "change " << k;
    EXPECT_LE(*most, bounded + kWaybackChangeAllowance) << "change " << k;
    bounded = *most;
    before = after;
  }
  // Given less room than the bound, the records are weighed exactly.
  production.inputs.at(0).title = "Camera exact";
  const WaybackShow after = take();
  const std::int64_t exact = exactBytes(after, store);
  EXPECT_EQ(kept.bytesAtMost(before, after, exact), exact);

  production.ext.write("rundown") = {{"segments", json::array({{{"id", "1"}}})}};
  EXPECT_FALSE(kept.bytesAtMost(after, take(), lots)) << "a new blob is serialised to be weighed";
}

// A remote caller's edit of one row of a long rundown the operator made
// makes the chunk the row falls in, and only that chunk is marked as the
// caller's: the rest of the rundown stays the operator's, so the edit is
// weighed against the caller's share by what it changed.
TEST_F(ShowPartsFixture, AnEditOfOneRowOfALongBlobMakesOnlyItsChunk) {
  json rows = json::array();
  for (int i = 0; i < 2000; ++i)
    rows.push_back({{"id", std::to_string(i)}, {"notes", std::string(200, char('a' + i % 26))}});
  production.ext.write("rundown") = {{"segments", rows}};
  const WaybackShow before = take();
  ASSERT_TRUE(before.blobs.at("rundown")->split);
  ASSERT_GT(before.blobs.at("rundown")->chunks.size(), 4u);

  production.ext.write("rundown")["segments"][1000]["notes"] = "changed by a controller";
  const WaybackShow after = take();
  const WaybackShow made = waybackPiecesMade(before, after, "10.0.0.2");
  EXPECT_TRUE(made.inputs.empty());
  ASSERT_EQ(made.blobs.count("rundown"), 1u);
  const WaybackBlob& madeOf = *made.blobs.at("rundown");
  ASSERT_EQ(madeOf.chunks.size(), 1u) << "the chunk of the row it changed, no other";
  EXPECT_EQ(madeOf.chunks[0]->bringer.get(), "10.0.0.2");
  std::size_t theCallers = 0;
  for (const auto& chunk : after.blobs.at("rundown")->chunks)
    if (chunk->bringer.get() == "10.0.0.2") ++theCallers;
  EXPECT_EQ(theCallers, 1u) << "the chunks it did not change stay the operator's";
}

// The undo list of removed inputs is never written: a take keeps it only in
// the rest as the show held it, so that a change put back restores it,
// never again in the rest it keeps or the record's copy (each take held the
// whole list once more, and a controller removing inputs grew memory by
// every copy of it).
TEST_F(ShowPartsFixture, TheUndoListOfRemovedInputsIsHeldOnceAndPutBack) {
  for (int k = 0; k < 50; ++k) {
    InputState removed;
    removed.key = "gone-" + std::to_string(k);
    removed.title = "Removed " + std::to_string(k);
    production.ui.removedInputs.push_back(removed);
  }
  const WaybackShow taken = take();
  ASSERT_TRUE(taken.restSeen && taken.rest);
  EXPECT_EQ(taken.restSeen->ui.removedInputs.size(), 50u);
  EXPECT_TRUE(taken.rest->ui.removedInputs.empty());
  ASSERT_TRUE(taken.restCut && taken.restCut->recordOf);
  EXPECT_TRUE(taken.restCut->recordOf->ui.removedInputs.empty());

  // A removal put back leaves the list as it was, the input back in place.
  const InputState b = production.inputs.at(1);
  production.ui.removedInputs.push_back(b);
  production.inputs.eraseIf([](const InputState& in) { return in.key == "b"; });
  putWaybackShowBack(taken, production);
  ASSERT_EQ(production.inputs.size(), 2u);
  EXPECT_EQ(production.inputs.at(1).key, "b");
  ASSERT_EQ(production.ui.removedInputs.size(), 50u);
  EXPECT_EQ(production.ui.removedInputs.back().key, "gone-49");
}
