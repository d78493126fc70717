// Everything the teleprompter adds to the rest of the system, registered
// once from the presenter module's start: the input type, the functions,
// the diagnostic hook, and the windows, pages, menu entries and web route.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::presenter {

void registerPrompter(ModuleContext& context);
void unregisterPrompter();

}  // namespace brv::presenter
