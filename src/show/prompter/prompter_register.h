// Everything the teleprompter adds to the rest of the system, registered
// once from the presenter module's start: the input type, the functions,
// the diagnostic hook and the web route. Its windows, pages and menu
// entries are the module "presenter_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::presenter {

void registerPrompter(ModuleContext& context);
void unregisterPrompter();

}  // namespace brv::presenter
