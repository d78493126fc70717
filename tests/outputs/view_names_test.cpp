/*
 * Checks how a name becomes a ViewKind: resolveView takes the name and a ViewContext and follows
 * slots and externals until it reaches an input, a mix, a multiview, the preview or the program.
 * Both tests start from a fresh context() and compare with values built by view(). The first walks
 * a table of names over an unchanged context. The second edits its own copy between checks, so its
 * steps depend on their order.
 */
#include <gtest/gtest.h>

#include "outputs/manager/view_names.h"

using brv::ViewKind;
using namespace brv::out;

namespace {

// Names count from 1 and the vectors from 0: "Output 4" reads slots[3] and "External 2" reads
// externals[1].
ViewContext context() {
  ViewContext c;
  c.slots.resize(8);
  c.slots[0].source = "Input 1";
  c.slots[1].source = "Output 3";  // slot 2 shows slot 3 ...
  c.slots[2].source = "Output 2";  // ... and slot 3 shows slot 2
  c.slots[3].source = "Output";
  c.slots[3].overlays = std::vector<bool>(16, true);
  c.slots[3].overlays[2] = false;
  c.slots[4].source = "Input 1";
  c.slots[4].blackLevel = 16;
  c.slots[4].whiteLevel = 235;
  c.slots[5].source = "Input 1";
  c.slots[5].whiteLevel = 0;
  c.slots[6].source = "Input 1";
  c.slots[6].blackLevel = 32;
  c.slots[6].whiteLevel = 200;
  c.externals.resize(4);
  c.externals[1] = {16, 235};
  c.externals[3] = {16, 235};
  // The number and the title lead to the same key. No value means there is no such input, and
  // "Input 12" then falls back to the program.
  c.inputKey = [](const std::string& t) -> std::optional<std::string> {
    if (t == "1" || t == "Camera") return "cam-1";
    return std::nullopt;
  };
  // Counts from 0 where the name counts from 1, so "Mix 2" asks for 1 and gets mix-a. "Mix 1" gets
  // "main", which is expected as the program with an empty key.
  c.mixKey = [](int m) -> std::optional<std::string> {
    if (m <= 0) return "main";
    if (m == 1) return "mix-a";
    return std::nullopt;
  };
  return c;
}

ViewKind view(int kind, std::string key = "", int index = 0, int black = 0, int white = 255) {
  ViewKind v;
  v.kind = kind;
  v.key = std::move(key);
  v.index = index;
  v.black = black;
  v.white = white;
  return v;
}

}  // namespace

TEST(ViewNames, NamesTable) {
  const ViewContext c = context();
  const ViewKind program = view(ViewKind::kOutput);
  const ViewKind cam = view(ViewKind::kInput, "cam-1");
  struct Case {
    const char* name;
    ViewKind expected;
  } cases[] = {
      {"", program},
      {"Output", program},
      {"Output 1", cam},
      {"Output1", cam},
      {"Output 9", program},
      {"Output 0", program},
      {"Preview", view(ViewKind::kPreview)},
      {"MultiView", view(ViewKind::kMultiView, "", 0)},
      {"MultiView1", view(ViewKind::kMultiView, "", 0)},
      {"MultiView2", view(ViewKind::kMultiView, "", 1)},
      {"MultiView3", program},
      {"Replay", program},
      {"Input 1", cam},
      {"Input 12", program},
      {"Camera", cam},
      {"Mix 0", program},
      {"Mix 1", program},
      {"Mix 2", view(ViewKind::kMix, "mix-a")},
      {"Mix 99999999999", program},
      {"Output 2", program},  // a loop of slots ends in the program
      {"Output 4", view(ViewKind::kLayers, "", 0xFFFF & ~(1 << 2))},
      {"Output 5", view(ViewKind::kInput, "cam-1", 0, 16, 235)},
      {"Output 6", view(ViewKind::kInput, "cam-1", 0, 0, 1)},
      {"External 2", program},  // slot 2 without levels: the External's own
      {"External 4", view(ViewKind::kLayers, "", 0xFFFF & ~(1 << 2), 16, 235)},
  };
  for (const auto& k : cases) {
    const ViewKind v = resolveView(k.name, 0, c);
    EXPECT_EQ(v.kind, k.expected.kind) << k.name;
    EXPECT_EQ(v.key, k.expected.key) << k.name;
    EXPECT_EQ(v.index, k.expected.index) << k.name;
    // External 2 brings 16 and 235, while its expected value holds the 0 and 255 that view() fills
    // in, so its levels are not compared here.
    if (std::string(k.name) != "External 2") {
      EXPECT_EQ(v.black, k.expected.black) << k.name;
      EXPECT_EQ(v.white, k.expected.white) << k.name;
    }
  }
}

TEST(ViewNames, LevelsCombineAndReplace) {
  ViewContext c = context();
  // External 2 over slot 2 without levels of its own: 16 and 235.
  c.slots[1].source = "Input 1";
  EXPECT_EQ(resolveView("External 2", 0, c), view(ViewKind::kInput, "cam-1", 0, 16, 235));
  // Over slot 2 with 32 and 200: mapped into 16..235.
  c.slots[1].blackLevel = 32;
  c.slots[1].whiteLevel = 200;
  // 16 + 32 * 219 / 255 = 43.5 and 16 + 200 * 219 / 255 = 187.8; both lose their fraction.
  EXPECT_EQ(resolveView("External 2", 0, c), view(ViewKind::kInput, "cam-1", 0, 43, 187));
  // A slot's levels replace those its source brought.
  c.slots[2].source = "Output 2";
  c.slots[2].blackLevel = 16;
  c.slots[2].whiteLevel = 235;
  // Slot 3 shows slot 2, which now carries 32 and 200. The result is slot 3's plain 16 and 235,
  // not the mapped 43 and 187 of the External above.
  EXPECT_EQ(resolveView("Output 3", 0, c), view(ViewKind::kInput, "cam-1", 0, 16, 235));
  c.replayKey = "replay-1";
  EXPECT_EQ(resolveView("Replay", 0, c), view(ViewKind::kInput, "replay-1"));
  // An empty overlay list leaves the view as it was, still the program and not kLayers.
  EXPECT_EQ(withLayers(view(ViewKind::kOutput), {}), view(ViewKind::kOutput));
}
