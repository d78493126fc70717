// Merge pairing and drawing order: partners in order, repeated inputs,
// unpaired items on top or placed before the next paired item, and the
// ease curve.
#include <gtest/gtest.h>

#include "render/compositor/merge_items.h"

namespace brv::render {
namespace {

std::vector<MergeItem> items(const std::vector<std::string>& keys) {
  std::vector<MergeItem> list;
  for (const std::string& key : keys) {
    MergeItem item;
    item.key = key;
    list.push_back(item);
  }
  return list;
}

// "a0>b1" for a pair, "a0>-" and "->b1" for one side.
std::string show(const std::vector<MergePair>& order) {
  std::string out;
  for (const MergePair& p : order) {
    if (!out.empty()) out += " ";
    out += p.from ? "a" + std::to_string(*p.from) : "-";
    out += ">";
    out += p.to ? "b" + std::to_string(*p.to) : "-";
  }
  return out;
}

TEST(MergeOrder, PairingAndOrderTable) {
  struct Case {
    std::vector<std::string> a, b;
    bool onTop;
    const char* expected;
  };
  const Case cases[] = {
      // Nothing shared: every item on one side.
      {{"x"}, {"y"}, true, "a0>- ->b0"},
      {{"x"}, {"y"}, false, "->b0 a0>-"},
      // A camera full frame gliding into the layout's layer.
      {{"cam"}, {"layout", "cam"}, true, "->b0 a0>b1"},
      // Two B layers of the same input take the first two A items in order;
      // a third fades in.
      {{"m", "c", "c"}, {"n", "c", "c", "c"}, true, "a0>- ->b0 a1>b1 a2>b2 ->b3"},
      // Unpaired A items go before the next paired A item, else at the end.
      {{"m", "x", "c", "y"}, {"n", "c"}, false, "->b0 a0>- a1>- a2>b1 a3>-"},
      {{"m", "x", "c", "y"}, {"n", "c"}, true, "a0>- a1>- a3>- ->b0 a2>b1"},
      {{}, {"n"}, true, "->b0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(mergeDrawOrder(items(c.a), items(c.b), c.onTop)), c.expected)
        << c.expected;
}

TEST(MergeOrder, EaseCurve) {
  EXPECT_DOUBLE_EQ(transitionEase(0), 0);
  EXPECT_DOUBLE_EQ(transitionEase(0.25), 4 * 0.25 * 0.25 * 0.25);
  EXPECT_DOUBLE_EQ(transitionEase(0.5), 0.5);
  EXPECT_DOUBLE_EQ(transitionEase(0.75), 1 - 0.125 / 2);
  EXPECT_DOUBLE_EQ(transitionEase(1), 1);
}

}  // namespace
}  // namespace brv::render
