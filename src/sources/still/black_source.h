// A still black picture, 1/30 of the size asked for (at least 16 by 9),
// published once when made.
#pragma once

#include "engine/sources/source.h"

namespace brv {

class BlackSource : public Source {
 public:
  BlackSource(const InputState& input, int width, int height);
};

}  // namespace brv
