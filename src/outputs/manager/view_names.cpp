/*
 * Resolves a source name by trying fixed patterns in order, with the input lookup last, and falls
 * back to the default view when nothing fits. External names resolve through the output slot of
 * the same number, and slots resolve through their own source, so resolveView calls itself with a
 * growing depth. On the way back a slot applies its layers, then its levels, and an External
 * output narrows what results.
 */
#include "outputs/manager/view_names.h"

#include <algorithm>
#include <climits>
#include <regex>

namespace brv::out {

namespace {

ViewKind outputView() { return ViewKind{}; }

ViewKind inputView(const std::string& key) {
  ViewKind v;
  v.kind = ViewKind::kInput;
  v.key = key;
  return v;
}

// An output slot's own levels replace those of its source.
void replaceLevels(ViewKind& v, int bl, int wl) {
  // Levels 0 and 255 leave the view as it is. Black stops at 254 so that white can always lie
  // above it: 300 and 100 become 254 and 255.
  if (bl >= 1) {
    v.black = std::min(bl, 254);
    v.white = wl > v.black ? std::min(wl, 255) : v.black + 1;
  } else if (wl <= 254) {
    v.black = 0;
    v.white = wl > 0 ? wl : 1;
  }
}

// An External output narrows the levels of the slot it shows.
void combineLevels(ViewKind& v, int a, int b) {
  if (a <= 0 && b >= 255) return;
  const int a2 = std::clamp(a, 0, 254);
  const int b2 = b > a2 ? std::min(b, 255) : a2 + 1;
  if (v.black <= 0 && v.white >= 255) {
    v.black = a2;
    v.white = b2;
  } else {
    // The view's levels are scaled into the new range: 16 and 235 inside 10 to 200 become 21 and
    // 185.
    v.black = a2 + (v.black * (b2 - a2)) / 255;
    v.white = a2 + (v.white * (b2 - a2)) / 255;
  }
}

ViewKind byInput(const std::string& text, const ViewContext& ctx) {
  if (ctx.inputKey)
    if (auto key = ctx.inputKey(text)) return inputView(*key);
  return outputView();
}

}  // namespace

ViewKind withLayers(const ViewKind& view, const std::vector<bool>& overlays) {
  if (view.kind != ViewKind::kOutput) return view;
  int mask = 0;
  // Layers past the end of the list count as shown, so an empty list restricts nothing; {true,
  // false} clears bit 1 and gives 0xFFFD.
  for (int i = 0; i < 16; ++i)
    if (i >= static_cast<int>(overlays.size()) || overlays[static_cast<size_t>(i)]) mask |= 1 << i;
  if (mask == 0xFFFF) return view;
  ViewKind v;
  v.kind = ViewKind::kLayers;
  v.index = mask;
  return v;
}

ViewKind resolveView(const std::string& name, int depth, const ViewContext& ctx) {
  static const std::regex external(R"(^External\s*([1-4])$)");
  static const std::regex output(R"(^Output\s*([1-8])$)");
  static const std::regex input(R"(^Input\s*(\d+)$)");
  static const std::regex mix(R"(^Mix\s*(\d+)$)");
  std::smatch m;
  if (std::regex_match(name, m, external)) {
    const int n = std::stoi(m[1]);
    ViewKind v = resolveView("Output " + std::to_string(n), depth + 1, ctx);
    if (static_cast<int>(ctx.externals.size()) >= n) {
      const auto& e = ctx.externals[static_cast<size_t>(n - 1)];
      combineLevels(v, e.blackLevel, e.whiteLevel);
    }
    return v;
  }
  if (std::regex_match(name, m, output)) {
    const int n = std::stoi(m[1]);
    // The depth limit ends loops: a slot that names itself is followed at depths 0, 1 and 2 and
    // becomes the output view at 3.
    if (depth > 2 || static_cast<int>(ctx.slots.size()) < n) return outputView();
    const auto& slot = ctx.slots[static_cast<size_t>(n - 1)];
    // Layers go first because withLayers may build a fresh view, which would drop levels set
    // before it.
    ViewKind v = withLayers(resolveView(slot.source, depth + 1, ctx), slot.overlays);
    replaceLevels(v, slot.blackLevel, slot.whiteLevel);
    return v;
  }
  if (name.empty() || name == "Output") return outputView();
  if (name == "Preview") {
    ViewKind v;
    v.kind = ViewKind::kPreview;
    return v;
  }
  if (name == "MultiView" || name == "MultiView1" || name == "MultiView2") {
    ViewKind v;
    v.kind = ViewKind::kMultiView;
    v.index = name == "MultiView2" ? 1 : 0;
    return v;
  }
  if (name == "Replay") return ctx.replayKey ? inputView(*ctx.replayKey) : outputView();
  if (std::regex_match(name, m, input)) return byInput(m[1], ctx);
  if (std::regex_match(name, m, mix)) {
    const std::string digits = m[1];
    // Ten digits fit a long long; longer texts skip stoll, which could throw, and fail the next
    // check.
    const long long number = digits.size() > 10 ? LLONG_MAX : std::stoll(digits);
    if (number > INT_MAX) return outputView();
    // Names count mixes from 1 and mixKey from 0, so "Mix 1" asks for 0.
    const auto key = ctx.mixKey ? ctx.mixKey(static_cast<int>(number) - 1) : std::nullopt;
    if (!key || *key == ctx.mainMixKey) return outputView();
    ViewKind v;
    v.kind = ViewKind::kMix;
    v.key = *key;
    return v;
  }
  return byInput(name, ctx);
}

bool isViewName(const std::string& name,
                const std::function<bool(const std::string&)>& namesInput) {
  static const std::regex numbered(
      R"(^(?:External\s*[1-4]|Output\s*[1-8]|Input\s*\d+|Mix\s*\d+)$)");
  for (const char* plain :
       {"", "Output", "Preview", "MultiView", "MultiView1", "MultiView2", "Replay"})
    if (name == plain) return true;
  return std::regex_match(name, numbered) || (namesInput && namesInput(name));
}

}  // namespace brv::out
