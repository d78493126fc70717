// The one list of the application's modules. A module starts after every
// module above it and stops before them; add a new module where what it
// needs has already started.
#include "modules.h"

#include "net/net_service.h"
#include "sources/sources_module.h"
#include "outputs/outputs_module.h"

namespace brv {

std::vector<Module> applicationModules() {
  return {
      {"sources", &sources::init, &sources::shutdown},
      {"net", &net::init, &net::shutdown},
      {"outputs", &out::init, &out::shutdown},
  };
}

}  // namespace brv
