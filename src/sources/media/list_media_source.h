// The source of a List input: plays the list's items one after the other
// through the media source, follows edits of the list, moves to another item
// when asked, advances (or shuffles) when an item ends and reports the
// current item. Loop repeats the whole list, not the current item.
#pragma once

#include <string>
#include <vector>

#include "sources/media/media_source.h"

namespace brv {

class ListMediaSource : public MediaSource {
 public:
  struct Item {
    std::string path;
    bool enabled = true;
    bool operator==(const Item&) const = default;
  };

  ListMediaSource(const InputState& input, MediaOptions options);

  static std::vector<Item> itemsOf(const InputState& input);

  void selectIndex(int index) override;
  int itemCount() const override { return static_cast<int>(items_.size()); }
  void update(double nowMs, const InputState& input) override;

  int index() const { return index_; }
  // The first enabled index from `start` going by `step`; -1 when none.
  int enabledFrom(int start, int step) const;

 private:
  // The first enabled item from the input's selected index, clamped; 0 when none.
  int startIndex(const InputState& input) const;
  void nextItem(const InputState& input);
  void report() {
    if (onIndex) onIndex(index_);
  }

  std::vector<Item> items_;
  int index_ = 0;
  // The input's selected index as this source last saw it: a change that
  // comes with an edit of the items is a selection made before the source
  // took the edit.
  int seenSelected_ = 0;
  bool shuffle_ = false;
  bool itemEnded_ = false;
};

}  // namespace brv
