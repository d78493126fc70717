// The audio mixer's windows by id: the Audio Bus Manager.
#pragma once

namespace brv {

struct ModuleContext;

namespace mixer {

void init(ModuleContext& context);
void shutdown();

}  // namespace mixer

}  // namespace brv
