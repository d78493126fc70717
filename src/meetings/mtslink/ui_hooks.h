// The MTS Link windows as the functions reach them: the user interface
// installs the opener when it registers; without one nothing opens.
#pragma once

#include <functional>

namespace brv::mtslink {

std::function<void()>& managerOpener();
inline void openManager() {
  if (managerOpener()) managerOpener()();
}

}  // namespace brv::mtslink
