// The module "custom_ui": the Custom (Python) page of Add Input, the "Custom"
// input settings tab, the input menu entries of custom inputs and the Python
// setup window under its id "customPythonSetup".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::custom {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::custom
