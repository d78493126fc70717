/*
 * Keeps the one shared set of hooks, built empty on the first get().
 */
#include "app/registries/plugin_host.h"

namespace brv {

PluginHostApi& PluginHostApi::get() {
  static PluginHostApi api;
  return api;
}

}  // namespace brv
