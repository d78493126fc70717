// The module "deck": the catalog entries of the "Remote" category, the
// deck model with its functions and the web deck's
// routes.
#pragma once

namespace brv {
struct ModuleContext;
}  // namespace brv

namespace brv::deck {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::deck
