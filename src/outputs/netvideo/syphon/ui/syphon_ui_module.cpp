/*
 * Registers the Syphon page with the add-input registry.
 */
#include "outputs/netvideo/syphon/ui/syphon_ui_module.h"

#include "app/registries/input_pages.h"
#include "outputs/netvideo/syphon/ui/syphon_page.h"

namespace brv::syphon {

void initUi(ModuleContext&) {
  // The static initializer runs once, so repeated starts add one page.
  static const bool pageAdded = InputPageRegistry::add(
      {"Syphon", "monitor", [](InputPageRegistry::NewInputs& collect) { return inputPage(collect); }, false,
       "NDI / OMT / Desktop Capture"});
  (void)pageAdded;
}

void shutdownUi() {}

}  // namespace brv::syphon
