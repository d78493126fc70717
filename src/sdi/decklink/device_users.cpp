/*
 * Names the users of one device by comparing its id with the fill and key devices of the stored
 * inputs, then with the running outputs reported by an installed callback.
 */
#include "sdi/decklink/device_users.h"

#include <QStringList>

#include "app/store.h"
#include "state/input_state.h"

namespace brv::dl {

std::function<std::vector<std::pair<int, QString>>()>& runningOutputDevices() {
  static std::function<std::vector<std::pair<int, QString>>()> slot;
  return slot;
}

QString usersOf(const QString& id) {
  QStringList entries;
  const std::string key = id.toStdString();
  for (const InputState& input : std::as_const(Store::get().production.inputs)) {
    if (input.type != "DeckLink") continue;
    const bool fill = input.source.deviceId && *input.source.deviceId == key;
    bool asKey = false;
    if (input.source.params && input.source.params->is_object()) {
      const auto it = input.source.params->find("keyDevice");
      asKey = it != input.source.params->end() && it->is_string() && it->get<std::string>() == key;
    }
    // An input using the device for both fill and key is listed once, as key.
    if (fill || asKey) entries << QString("input %1%2").arg(input.number).arg(asKey ? " key" : "");
  }
  // Calling an empty std::function throws, hence the test. Index 0 reads "External", index 1
  // "External 2".
  if (runningOutputDevices())
    for (const auto& [index, device] : runningOutputDevices()())
      if (device == id) entries << (index == 0 ? QString("External") : QString("External %1").arg(index + 1));
  return entries.join(", ");
}

}  // namespace brv::dl
