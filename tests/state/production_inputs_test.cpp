// The production's input list: which accesses move an input's revision, and
// that equal revisions always hold equal inputs (copies, moves, inserts,
// removals, JSON).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "state/production_inputs.h"
#include "state/production_state.h"

namespace brv {
namespace {

InputState named(const std::string& key) {
  InputState in;
  in.key = key;
  return in;
}

ProductionInputs threeInputs() { return {named("a"), named("b"), named("c")}; }

std::vector<std::uint64_t> revisions(const ProductionInputs& inputs) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < inputs.size(); ++i) out.push_back(inputs.revision(i));
  return out;
}

// Every way to reach an input for writing moves its revision, and only
// that input's; reading through a const list moves none.
TEST(ProductionInputs, EveryWriteAccessMovesTheRevisionOfThatInputOnly) {
  struct Case {
    const char* name;
    std::function<void(ProductionInputs&)> reach;
    std::size_t reached;  // the input it reaches; 3: none
  };
  const Case cases[] = {
      {"[]", [](ProductionInputs& l) { l[1].title = "x"; }, 1},
      {"at", [](ProductionInputs& l) { l.at(1).title = "x"; }, 1},
      {"front", [](ProductionInputs& l) { l.front().title = "x"; }, 0},
      {"back", [](ProductionInputs& l) { l.back().title = "x"; }, 2},
      {"write", [](ProductionInputs& l) { l.write(2).title = "x"; }, 2},
      {"a mutable iterator", [](ProductionInputs& l) { (l.begin() + 1)->title = "x"; }, 1},
      {"find_if",
       [](ProductionInputs& l) {
         std::find_if(l.begin() + 2, l.end(), [](const InputState& in) {
           return in.key == "c";
         })->title = "x";
       },
       2},
      {"const reads",
       [](ProductionInputs& l) {
         const ProductionInputs& read = l;
         for (const InputState& in : read) (void)in.key;
         (void)read[1].key;
         (void)l.list().front().key;
         for (const InputState& in : std::as_const(l)) (void)in.key;
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductionInputs inputs = threeInputs();
    const std::vector<std::uint64_t> before = revisions(inputs);
    c.reach(inputs);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(inputs.revision(i) != before[i], i == c.reached) << i;
  }

  ProductionInputs inputs = threeInputs();
  const std::vector<std::uint64_t> before = revisions(inputs);
  for (InputState& in : inputs) in.number = 2;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(inputs.revision(i), before[i]);
}

// A copy's inputs take revisions of their own, so writing either list and
// putting the other back is never mistaken for no change; a move keeps
// them, as it keeps the inputs.
TEST(ProductionInputs, EqualRevisionsHoldEqualInputs) {
  ProductionState production;
  production.inputs = threeInputs();
  const std::vector<std::uint64_t> original = revisions(production.inputs);

  // A copy (the way back of an undo) taken while a write is under way.
  InputState& written = production.inputs[1];
  const ProductionState kept = production;
  written.title = "changed";
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NE(kept.inputs.revision(i), production.inputs.revision(i));

  const std::vector<std::uint64_t> seen = revisions(production.inputs);
  production = kept;
  EXPECT_EQ(production.inputs[1].title, "");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(production.inputs.revision(i), seen[i]);
    EXPECT_NE(production.inputs.revision(i), original[i]);
  }

  const std::vector<std::uint64_t> now = revisions(production.inputs);
  ProductionState moved = std::move(production);
  EXPECT_EQ(revisions(moved.inputs), now);
  EXPECT_TRUE(production.inputs.empty());

  // Inserting and removing keep the others' revisions with their inputs;
  // the new input takes a new one.
  ProductionInputs& list = moved.inputs;
  list.insert(list.cbegin() + 1, named("new"));
  EXPECT_EQ(list.revision(0), now[0]);
  EXPECT_EQ(list.revision(2), now[1]);
  EXPECT_EQ(list.revision(3), now[2]);
  EXPECT_EQ(std::count(now.begin(), now.end(), list.revision(1)), 0);
  EXPECT_EQ(list.eraseIf([](const InputState& in) { return in.key == "a"; }), 1u);
  EXPECT_EQ(list[0].key, "new");
  EXPECT_EQ(list.revision(1), now[1]);
  EXPECT_EQ(list.revision(2), now[2]);
  list.erase(list.cbegin());
  EXPECT_EQ(revisions(list), (std::vector<std::uint64_t>{now[1], now[2]}));
}

TEST(ProductionInputs, ReadAndWrittenAsTheListOfInputs) {
  ProductionState production;
  production.inputs = threeInputs();
  production.inputs[2].title = "Third";
  const json j = production;
  ASSERT_TRUE(j.at("inputs").is_array());
  EXPECT_EQ(j.at("inputs").size(), 3u);

  ProductionState read;
  from_json(j, read);
  EXPECT_EQ(read.inputs, production.inputs);
  EXPECT_EQ(read.inputs[2].title, "Third");
  EXPECT_NE(read.inputs.revision(0), production.inputs.revision(0));

  // Not a list: the inputs stay as they were.
  json broken = j;
  broken["inputs"] = "none";
  from_json(broken, read);
  EXPECT_EQ(read.inputs.size(), 3u);
}

}  // namespace
}  // namespace brv
