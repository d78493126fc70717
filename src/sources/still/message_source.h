// A still card with a title and a message, shown wherever an input cannot
// run (no file selected, no stream address, a missing plug-in, a type that
// is not ready). Drawn and published once, when made.
#pragma once

#include <QString>
#include <memory>

#include "engine/sources/source.h"

namespace brv {

class MessageSource : public Source {
 public:
  MessageSource(const InputState& input, const QString& title, const QString& message);
};

// The card's picture: 1280 by 720, the title above a red bar with the
// message; an empty title is left out.
QImage drawMessageCard(const QString& title, const QString& message);
// The card's frame, shared by every source that shows the same card.
std::shared_ptr<const VideoFrame> messageCardFrame(const QString& title, const QString& message);

}  // namespace brv
