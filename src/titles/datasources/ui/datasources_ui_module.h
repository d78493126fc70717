// The module "datasources_ui": the Data Sources window under its id
// "dataSources", and the test hook that lists its tabs.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::datasources {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::datasources
