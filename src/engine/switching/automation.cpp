/*
 * Holds the shared operation slots, created empty on first use.
 */
#include "engine/switching/automation.h"

namespace brv::switching {

Automation& automation() {
  static Automation slots;
  return slots;
}

}  // namespace brv::switching
