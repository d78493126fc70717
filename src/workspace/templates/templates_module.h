// The templates module: the "Placeholder" input type with its Add Input
// page and "Replace Source…" entry, the "QuickSetup" function and the Quick
// Setup window by id with its Tools entry.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::workspace::templates {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::workspace::templates
