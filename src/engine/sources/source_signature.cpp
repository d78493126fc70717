// The signature of an input: the settings that decide what its source is.
// A changed signature rebuilds the source; every other change reaches the
// live source through `apply` and `update`. What a type's source takes in
// place (a list's items, a page's size and style) stays out of it, so that
// an edit on air neither restarts the picture nor drops it.
#include <algorithm>

#include "engine/sources/source_manager.h"
#include "state/input_state.h"
#include "state/json_map.h"
#include "state/vocab/input_types.h"

namespace brv {

std::string SourceManager::signature(const InputState& input) const {
  const InputSource& s = input.source;
  auto text = [](const std::optional<std::string>& v) { return v.value_or(std::string()); };
  auto flag = [](const std::optional<bool>& v) { return v.value_or(false); };

  json sig =
      json::array({input.type, text(s.path), text(s.url), text(s.deviceId), text(s.deviceLabel),
                   text(s.audioDeviceId), text(s.audioDeviceLabel), text(s.resolution),
                   text(s.frameRate), text(s.desktopSourceId), text(s.streamType),
                   flag(s.lowLatency), flag(s.ndiLowBandwidth), flag(s.ndiAudioOnly)});
  // Each optional part is led by its name, so that two different parts of
  // the same shape never give the same text.
  if (s.files) {
    sig.push_back("files");
    sig.push_back(*s.files);
  }
  if (s.srt) {
    sig.push_back("srt");
    sig.push_back(json(*s.srt));
  }
  const SourceCaps caps = inputTypeCaps(input.type);
  if (s.browser && !caps.has(SourceCap::FollowsPageLayout)) {
    sig.push_back("browser");
    sig.push_back(s.browser->width);
    sig.push_back(s.browser->height);
    sig.push_back(s.browser->css);
  }
  if (s.replay) {
    json cameras = json::array();
    for (const auto& camera : s.replay->cameras)
      cameras.push_back(camera ? json(*camera) : json(nullptr));
    sig.push_back("replay");
    sig.push_back(std::move(cameras));
    sig.push_back(s.replay->folder);
  }
  if (input.list && !caps.has(SourceCap::FollowsList)) {
    json items = json::array();
    for (const ListItem& item : input.list->items)
      items.push_back(json::array({item.path, item.enabled}));
    sig.push_back("list");
    sig.push_back(std::move(items));
  } else if (input.list) {
    // A list left with nothing to play starts afresh (showing that nothing
    // is selected) rather than going on with an item it no longer holds.
    const auto& items = input.list->items;
    sig.push_back("list plays");
    sig.push_back(
        std::any_of(items.begin(), items.end(), [](const ListItem& i) { return i.enabled; }));
  }
  if (input.gt) {
    sig.push_back("gt");
    sig.push_back(input.gt->templateId);
  }
  sig.push_back(s.audioChannelOffset.value_or(0));
  return dumpJson(sig, -1);
}

}  // namespace brv
