// The module "browser": the Web Browser input type, its named functions,
// the key router, the monitors' and input cards' service slots, the
// Interact window and the proxy dialog.
#pragma once

#include <string>

namespace brv {

struct ModuleContext;

// Shows the page of the browser input with this key in the Interact
// window; nothing when the input has no started page.
void openBrowserInteract(const std::string& key);
// The modal proxy dialog of all browser inputs.
void openProxyDialog();

namespace browser {

void init(ModuleContext& context);
void shutdown();

}  // namespace browser
}  // namespace brv
