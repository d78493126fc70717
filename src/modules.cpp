// The one list of the application's modules. A module starts after every
// module above it and stops before them; add a new module where what it
// needs has already started.
#include "modules.h"

#include "net/net_service.h"

namespace brv {

std::vector<Module> applicationModules() {
  return {
      {"net", &net::init, &net::shutdown},
  };
}

}  // namespace brv
