/*
 * Gives the cards short routes into the engine and the interface's registry, so that a button
 * needs no more than a function name and an input key.
 */
#include "ui/cards/card_support.h"

#include "app/registries/ui_catalog.h"
#include "engine/engine.h"
#include "state/function_call.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"

namespace brv {

bool runForInput(Engine& engine, const std::string& function, const std::string& key,
                 const std::string& value, std::string* error) {
  return engine.functions().tryExecute(makeCall(function, key, value), error);
}

void openInputSettingsPage(const std::string& key, const QString& page) {
  // While no opener is registered, a toast appears instead.
  if (const auto& open = UiCatalog::openInputSettings())
    open(key, page);
  else
    showToast(comingInNextBuild("inputSettings"), 2500);
}

std::shared_ptr<const RunTimeStatus> runTimeStatus(const Engine& engine) {
  return engine.frameLoop().runTimeStatus();
}

}  // namespace brv
