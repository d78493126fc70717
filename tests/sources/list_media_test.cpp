// The list source's item rules: start, selection, edits, the end of an item
// with and without autoPlayNext, loop and shuffle. The decode thread is not
// started; the end of an item is made as the decode thread would report it.
#include <gtest/gtest.h>

#include "media_test_support.h"
#include "sources/media/list_media_source.h"
#include "sources_test_support.h"

namespace brv {
namespace {

InputState listInput(const std::vector<std::pair<std::string, bool>>& items, int selected = 0) {
  InputState in = test::inputOfType("List");
  in.list.emplace();
  for (const auto& [path, enabled] : items) in.list->items.push_back({path, enabled, std::nullopt});
  in.selectedIndex = selected;
  return in;
}

struct ListFixture {
  InputState input;
  std::unique_ptr<ListMediaSource> source;
  std::vector<int> reported;
  int completed = 0;

  explicit ListFixture(InputState in) : input(std::move(in)) {
    source = std::make_unique<ListMediaSource>(input, MediaOptions{});
    source->onIndex = [this](int i) { reported.push_back(i); };
    source->onCompleted = [this] { ++completed; };
  }
  // The current item plays to its end; the list reacts one update later.
  void endItem() {
    if (!source->playing()) source->play();
    source->setEndOfMedia(true);
    source->update(0, input);
    source->update(0, input);
  }
};

TEST(ListMedia, StartIndexIsClampedAndSkipsDisabledItems) {
  EXPECT_EQ(ListFixture(listInput({{"a", true}, {"b", true}, {"c", true}}, 7)).source->index(), 2);
  EXPECT_EQ(ListFixture(listInput({{"a", false}, {"b", true}, {"c", false}}, 7)).source->index(), 1);
  EXPECT_EQ(ListFixture(listInput({{"a", false}, {"b", false}}, 1)).source->index(), 0);
  EXPECT_EQ(ListFixture(listInput({}, 3)).source->index(), 0);
}

TEST(ListMedia, SelectIndexWrapsAndSearchesBackwardsForThePreviousItem) {
  ListFixture f(listInput({{"a", true}, {"b", false}, {"c", true}, {"d", true}}, 2));
  f.source->selectIndex(-1);
  EXPECT_EQ(f.source->index(), 3);
  f.source->selectIndex(2);  // the item before the current one: backwards
  EXPECT_EQ(f.source->index(), 2);
  f.source->selectIndex(1);  // before the current one, disabled: backwards to 0
  EXPECT_EQ(f.source->index(), 0);
  f.source->selectIndex(1);  // otherwise forwards
  EXPECT_EQ(f.source->index(), 2);
  EXPECT_EQ(f.reported, (std::vector<int>{3, 2, 0, 2}));
}

TEST(ListMedia, EditsKeepTheCurrentItem) {
  ListFixture f(listInput({{"a", true}, {"b", true}}, 1));
  const std::int64_t generation = f.source->generation();
  f.input = listInput({{"x", true}, {"y", true}, {"a", true}, {"b", true}}, 1);
  f.source->update(0, f.input);
  EXPECT_EQ(f.source->index(), 3);
  EXPECT_EQ(f.reported, std::vector<int>{3});
  EXPECT_EQ(f.source->generation(), generation) << "nothing reopened";
  // Removing the current item opens the first enabled one from selectedIndex.
  f.input = listInput({{"x", true}, {"y", false}, {"a", true}}, 1);
  f.source->update(0, f.input);
  EXPECT_EQ(f.source->index(), 2);
  EXPECT_GT(f.source->generation(), generation);
}

// A selection made in the same turn as an edit, before the source took the
// edit, reaches the source with the items: the selected item goes on air.
TEST(ListMedia, ASelectionMadeWithAnEditIsTakenWithIt) {
  struct Case {
    std::vector<std::pair<std::string, bool>> after;
    int selected;
    int index;
    bool reopened;
  };
  const Case cases[] = {
      {{{"a", true}, {"a", true}}, 1, 1, false},              // the same clip twice
      {{{"a", true}, {"b", true}}, 1, 1, true},               // another clip appended
      {{{"x", true}, {"a", true}, {"b", true}}, 2, 2, true},  // inserted in front
      {{{"a", true}, {"b", false}}, 1, 0, false},             // a disabled choice: kept
  };
  for (const Case& c : cases) {
    ListFixture f(listInput({{"a", true}}, 0));
    const std::int64_t generation = f.source->generation();
    f.input = listInput(c.after, c.selected);
    f.source->update(0, f.input);
    EXPECT_EQ(f.source->index(), c.index) << c.selected;
    EXPECT_EQ(f.source->generation() > generation, c.reopened) << c.selected;
    ASSERT_FALSE(f.reported.empty());
    EXPECT_EQ(f.reported.back(), c.index);
  }
  // The source's own report coming back with an edit is no choice: an item
  // inserted in front keeps the playing clip.
  ListFixture f(listInput({{"a", true}, {"b", true}}, 0));
  f.source->selectIndex(1);
  f.input = listInput({{"x", true}, {"a", true}, {"b", true}}, 1);
  f.source->update(0, f.input);
  EXPECT_EQ(f.source->index(), 2);
}

TEST(ListMedia, EndOfAnItemAdvancesOrEndsTheList) {
  ListFixture f(listInput({{"a", true}, {"b", false}, {"c", true}}));
  f.endItem();
  EXPECT_EQ(f.source->index(), 2);
  EXPECT_TRUE(f.source->playing());
  EXPECT_EQ(f.completed, 0);
  f.endItem();
  EXPECT_EQ(f.source->index(), 2);
  EXPECT_EQ(f.completed, 1) << "the last item ends the list";
}

TEST(ListMedia, AutoPlayNextOffLoadsTheNextItemPausedAndReportsTheEnd) {
  InputState in = listInput({{"a", true}, {"b", true}});
  in.list->autoPlayNext = false;
  ListFixture f(in);
  f.endItem();
  EXPECT_EQ(f.source->index(), 1);
  EXPECT_FALSE(f.source->playing());
  EXPECT_EQ(f.completed, 1);
  EXPECT_EQ(f.reported, std::vector<int>{1});
}

TEST(ListMedia, LoopRepeatsTheWholeList) {
  InputState in = listInput({{"a", false}, {"b", true}, {"c", true}}, 2);
  in.loop = true;
  ListFixture f(in);
  const std::int64_t generation = f.source->generation();
  f.endItem();
  EXPECT_EQ(f.source->index(), 1) << "wrapped to the first enabled item";
  EXPECT_TRUE(f.source->playing());
  EXPECT_EQ(f.completed, 0);
  EXPECT_GT(f.source->generation(), generation);
}

TEST(ListMedia, ShuffleNeverEnds) {
  InputState in = listInput({{"a", true}, {"b", false}, {"c", true}});
  in.list->shuffle = true;
  ListFixture f(in);
  for (int i = 0; i < 20; ++i) {
    f.endItem();
    EXPECT_NE(f.source->index(), 1);
  }
  EXPECT_EQ(f.completed, 0);
}

TEST(ListMedia, NoEnabledItemShowsNoMediaSelected) {
  ListFixture f(listInput({{"a", false}, {"b", false}}, 1));
  test::InfoLog log;
  log.attach(*f.source);
  f.source->start();
  auto info = log.error();
  ASSERT_TRUE(info);
  EXPECT_EQ(*info->error, "No media selected");
  EXPECT_EQ(f.source->index(), 0);
}

}  // namespace
}  // namespace brv
