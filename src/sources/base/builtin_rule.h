// The built-in source types: which kind of source an input gets when no
// registered factory made one, with what it is made from. The choice is
// plain data so that it can be checked on its own; `buildBuiltInSource`
// turns it into a source.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "sources/base/media_options.h"

namespace brv {

class Source;
struct InputState;

// The card text of an input type whose source is not ready.
inline constexpr char kTypeStartingMessage[] = "This input type is starting\u2026";

struct SourceChoice {
  enum class Kind {
    None,       // drawn from other pictures: no source of its own
    Desktop,    // screen capture (also NDI and OMT inputs naming a desktop source)
    Colour,     // colour, colour bars, transparent
    Image,      // a still or animated image file
    Photos,     // a slide show or an image sequence of still files
    Media,      // a file or stream through the media source
    ListMedia,  // a media list
    Camera,
    AudioInput,
    Black,    // a black picture of `width` by `height`
    Message,  // a card with `title` and `message`
  };
  Kind kind = Kind::None;
  QString title;                      // Message
  QString message;                    // Message
  int width = 0;                      // Black
  int height = 0;                     // Black
  bool sequence = false;              // Photos: an image sequence rather than a slide show
  double fps = 0;                     // Photos
  std::optional<MediaOptions> media;  // Media, ListMedia
};

// The built-in rule for the input, first match wins.
SourceChoice chooseBuiltIn(const InputState& state);

// Makes the source of a chosen kind. Kinds built in other folders attach
// here; a kind without a maker gets the card of a type that is not ready.
using BuiltInMaker = std::function<std::unique_ptr<Source>(const InputState&, const SourceChoice&)>;
void setBuiltInMaker(SourceChoice::Kind kind, BuiltInMaker maker);

// The built-in source of the input, possibly empty.
std::unique_ptr<Source> buildBuiltInSource(const InputState& state);

}  // namespace brv
