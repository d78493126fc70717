// The module "browser_ui": the key router that sends the main window's
// typing to a page, the Interact window and the "Proxy…" entry of browser
// inputs' card menus.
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

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace browser
}  // namespace brv
