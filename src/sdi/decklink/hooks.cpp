/*
 * Holds one process-wide callback slot, empty until a caller assigns it.
 */
#include "sdi/decklink/hooks.h"

namespace brv::dl {

std::function<double()>& renderFps() {
  static std::function<double()> slot;
  return slot;
}

}  // namespace brv::dl
