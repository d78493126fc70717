// The module "sdidata": ties the SDI data layer into the application (its
// functions, the /sdi route, the recording timecode, the input-tile
// badges, the "sdi-data" data source, the on-air snapshot and the
// simulated feed for scripts).
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::sdidata {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::sdidata
