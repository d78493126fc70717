/*
 * Fills menus the caller owns with checkable items for one input, found by its key. Each stored
 * value is read once while the menu is built, so the ticks are a snapshot, and an item writes its
 * choice back under the same key when it is chosen.
 */
#include "meetings/kit/ui/input_menus.h"

#include <QMenu>
#include <utility>

#include "meetings/kit/meeting_inputs.h"
#include "meetings/kit/ui/form_parts.h"

namespace brv::meet {

void participantMenu(QMenu* menu, const std::string& key, const std::vector<std::string>& names) {
  const std::string stored = textParam(paramsOf(key), "participant", "");
  bool first = true;
  for (const ParticipantChoice& c : participantChoices(names, stored)) {
    // A participant who is absent gets an empty action: the item shows what is stored, and
    // choosing it changes nothing.
    if (c.absent)
      addCheck(menu, c.label, true, {});
    else
      addCheck(menu, c.label, c.name == stored,
               [key, name = c.name] { selectParticipant(key, name); });
    // True on the first pass only, so one separator sets First Participant apart from the names.
    if (std::exchange(first, false)) menu->addSeparator();
  }
}

void videoTypeMenu(QMenu* menu, const std::string& key) {
  const std::string data = textParam(paramsOf(key), "data", "Video");
  const std::pair<const char*, const char*> types[] = {
      {"Video", "Camera (Video)"},
      {"Share", "Screen Share"},
      {"Auto", "Auto (Share while sharing, else Camera)"}};
  for (const auto& [value, label] : types) {
    // A string copy makes the comparison go by content and gives the action its own value to keep.
    const std::string v = value;
    addCheck(menu, QString::fromUtf8(label), v == data, [key, v] { setParam(key, "data", v); });
  }
}

void resolutionMenu(QMenu* menu, const std::string& key, const std::string& fallback) {
  const std::string current = textParam(paramsOf(key), "resolution", fallback);
  // A current value that is not in this list leaves every item without a tick.
  for (const std::string& r : resolutions())
    addCheck(menu, QString::fromStdString(r), r == current,
             [key, r] { setParam(key, "resolution", r); });
}

void mixedAudioMenu(QMenu* menu, const std::string& key) {
  addCheck(menu, QStringLiteral("Mixed"), true, [key] { setParam(key, "audio", "Mixed"); });
}

}  // namespace brv::meet
