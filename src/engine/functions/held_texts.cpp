#include "engine/functions/held_texts.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/gui_thread.h"

namespace brv {

namespace {

struct Entry {
  TextHolders::Id id;
  TextHolders::Holder holder;
};

std::vector<Entry>& holders() {
  static std::vector<Entry> list;
  return list;
}

}  // namespace

TextHolders::Id TextHolders::add(Holder holder) {
  BRV_GUI_THREAD_ONLY();
  static Id next = 1;
  holders().push_back({next, std::move(holder)});
  return next++;
}

void TextHolders::remove(Id id) {
  BRV_GUI_THREAD_ONLY();
  std::erase_if(holders(), [id](const Entry& e) { return e.id == id; });
}

bool TextHolders::offer(const HeldText& text) {
  BRV_GUI_THREAD_ONLY();
  // A holder may add or remove others while it runs: it runs on a copy.
  const std::vector<Entry> now = holders();
  return std::any_of(now.begin(), now.end(), [&](const Entry& e) { return e.holder(text); });
}

}  // namespace brv
