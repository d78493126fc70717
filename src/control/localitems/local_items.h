// The module "localitems": shortcuts, activators and scripts marked
// `local` belong to the open production. They stay in the settings lists,
// where the services see them, and are mirrored into the production's blob
// ("localShortcuts", "localActivators", "localScripts") so that they are
// saved with the preset; opening a preset puts its own in their place.
//
// A preset can bring scripts, and shortcuts that start scripts or type
// keys. When a loaded preset brings such items unlike the set the operator
// last approved, the operator is asked once; a No leaves them disabled.
//
// GUI thread only.
#pragma once

#include <QString>
#include <functional>

namespace brv {
class Store;
struct ModuleContext;
}  // namespace brv

namespace brv::localitems {

using Question = std::function<bool(const QString& text)>;

// Copies the settings' local items into the production's blob when they
// differ from it, marking the production unsaved.
void mirror(Store& store);
// Replaces the settings' local items with those of the production's blob,
// asking `ask` first about scripts and key-typing shortcuts not approved
// before. Does not mirror back.
void load(Store& store, const Question& ask);

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::localitems
