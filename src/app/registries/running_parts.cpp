/*
 * Combines output flags from the store with callbacks that features register by owner, and asks
 * both afresh on each call to now().
 */
#include "app/registries/running_parts.h"

#include <utility>
#include <vector>

#include "app/store.h"

namespace brv::RunningParts {
namespace {

std::vector<std::pair<std::string, Part>>& parts() {
  static std::vector<std::pair<std::string, Part>> list;
  return list;
}

}  // namespace

void add(const std::string& owner, Part part) {
  // Keeps one part per owner; adding again also moves it to the end, so owners A, B become B, A
  // after A is added again.
  remove(owner);
  parts().emplace_back(owner, std::move(part));
}

void remove(const std::string& owner) {
  std::erase_if(parts(), [&owner](const auto& entry) { return entry.first == owner; });
}

QStringList now() {
  const OutputStatus& outputs = std::as_const(Store::get()).production.outputStatus;
  QStringList running;
  if (outputs.recording) running << QStringLiteral("the recording");
  // Names count from one: index 0 is "stream 1".
  for (std::size_t i = 0; i < outputs.streaming.size(); ++i)
    if (outputs.streaming[i]) running << QStringLiteral("stream %1").arg(i + 1);
  if (outputs.playList) running << QStringLiteral("the play list");
  // An unset part counts as not running. A part must not call add or remove here, as that would
  // invalidate the loop's iterators.
  for (const auto& [owner, part] : parts())
    if (const QString name = part ? part() : QString(); !name.isEmpty()) running << name;
  return running;
}

}  // namespace brv::RunningParts
