#include "meetings/mtslink/ui_hooks.h"

namespace brv::mtslink {

std::function<void()>& managerOpener() {
  static std::function<void()> opener;
  return opener;
}

}  // namespace brv::mtslink
