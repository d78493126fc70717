// The source of an "MtsLink" input: live, showing what the meeting service
// routes to its input key.
#pragma once

#include "engine/sources/source.h"

namespace brv::mtslink {

class MtsLinkSource : public Source {
 public:
  explicit MtsLinkSource(const InputState& input) : Source(input) {}
  bool live() const override { return true; }
};

}  // namespace brv::mtslink
