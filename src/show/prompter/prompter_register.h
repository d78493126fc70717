// Everything the teleprompter adds to the rest of the system, registered
// once from the prompter module's start: the input type, the functions,
// the diagnostic hook and the web route. Its windows, pages and menu
// entries are the module "prompter_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::prompter {

void registerPrompter(ModuleContext& context);
void unregisterPrompter();

}  // namespace brv::prompter
