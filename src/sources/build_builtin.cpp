// Making the source a built-in rule chose. The still sources are made here;
// the kinds that other parts of the sources folder provide attach through
// `setBuiltInMaker` and show the card of a type that is not ready until then.
#include <map>

#include "engine/sources/source.h"
#include "sources/base/builtin_rule.h"
#include "sources/still/black_source.h"
#include "sources/still/colour_source.h"
#include "sources/still/image_source.h"
#include "sources/still/message_source.h"
#include "state/input_state.h"

namespace brv {

namespace {

std::map<SourceChoice::Kind, BuiltInMaker>& makers() {
  static std::map<SourceChoice::Kind, BuiltInMaker> table;
  return table;
}

}  // namespace

void setBuiltInMaker(SourceChoice::Kind kind, BuiltInMaker maker) {
  makers()[kind] = std::move(maker);
}

std::unique_ptr<Source> buildBuiltInSource(const InputState& state) {
  using Kind = SourceChoice::Kind;
  const SourceChoice choice = chooseBuiltIn(state);
  switch (choice.kind) {
    case Kind::None:
      return nullptr;
    case Kind::Colour: {
      auto source = std::make_unique<ColourSource>(state);
      source->apply(state);
      return source;
    }
    case Kind::Image:
      return std::make_unique<ImageSource>(state);
    case Kind::Black:
      return std::make_unique<BlackSource>(state, choice.width, choice.height);
    case Kind::Message:
      return std::make_unique<MessageSource>(state, choice.title, choice.message);
    default:
      break;
  }
  if (auto it = makers().find(choice.kind); it != makers().end() && it->second)
    return it->second(state, choice);
  return std::make_unique<MessageSource>(state, QString::fromStdString(state.type),
                                         QString::fromUtf8(kTypeStartingMessage));
}

}  // namespace brv
