// The title fields the operator is editing in a window (typing in the box,
// or holding a draft of it). A remote caller's text for such a field is
// handed to that window, which tells the operator and holds it for them to
// take or leave, instead of going to air mixed with the operator's typing.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "state/call_origin.h"

namespace brv {

struct HeldText {
  std::string inputKey;
  std::string field;
  std::string value;
  CallOrigin origin;
};

class TextHolders {
 public:
  // Takes a remote caller's text; true when the window holds it for the
  // operator.
  using Holder = std::function<bool(const HeldText&)>;
  using Id = std::size_t;

  static Id add(Holder holder);
  static void remove(Id id);
  // Offers the text to the holders in the order they were added; true
  // when one holds it.
  static bool offer(const HeldText& text);
};

}  // namespace brv
