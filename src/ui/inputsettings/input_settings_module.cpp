/*
 * Hooks the two settings windows into shared slots and registries as lambdas, so callers can open
 * them by input key without holding an engine. The lambdas keep a reference to the engine, which
 * must therefore outlive them.
 */
#include "ui/inputsettings/input_settings_module.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "engine/module.h"
#include "state/test_hooks.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/picture_measure.h"
#include "ui/inputsettings/slide_show_window.h"
#include "ui/kit/toast.h"

namespace brv::inputsettings {

void init(ModuleContext& context) {
  Engine& engine = context.engine;
  installSmallPictureReader(&engine);
  UiCatalog::openInputSettings() = [&engine](const std::string& key, const QString& tab) {
    openInputSettings(engine, key, tab);
  };
  UiCatalog::openSlideShowSettings() = [&engine](const std::string& key) {
    openSlideShowSettings(engine, key);
  };
  DialogRegistry::add("slideShowSettings", [&engine] {
    // The input is looked up each time the window is asked for, so the answer follows the current
    // production.
    const std::string key = slideShowInputForId();
    if (key.empty())
      showToast("No Photos or PowerPoint input", 2500);
    else
      openSlideShowSettings(engine, key);
  });
  // value() gives an invalid QVariant for a missing argument, which turns into an empty string; an
  // empty tab name selects no tab.
  TestOperations::add("openInputSettings", [&engine](const QVariantList& a) {
    openInputSettings(engine, a.value(0).toString().toStdString(), a.value(1).toString());
    return QVariant();
  });
}

void shutdown() {
  UiCatalog::openInputSettings() = nullptr;
  UiCatalog::openSlideShowSettings() = nullptr;
  stopSlideThumbnails();
  installSmallPictureReader(nullptr);
}

}  // namespace brv::inputsettings
