/*
 * Carries out the action record of a chosen item. Function calls and input actions with a function
 * run at once and return an error text, empty on success. The rest is queued for the event loop,
 * where no result can be returned, so an empty text then means only that the action was accepted.
 */
#include "control/palette/ui/palette_actions.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "control/palette/palette_sources.h"
#include "engine/engine.h"
#include "ui/kit/preset_actions.h"
#include "ui/kit/window_registry.h"

namespace brv {

namespace {

// A missing key or another type reads as empty, so a malformed record matches no kind and does
// nothing.
std::string textOf(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A failure without a text of its own still returns "Failed", because an empty result means
// success.
std::string runCall(const FunctionCall& call) {
  Engine* engine = paletteEngine();
  if (!engine) return "Failed";
  std::string error;
  if (engine->functions().tryExecute(call, &error)) return {};
  return error.empty() ? "Failed" : error;
}

void runQueued(const nlohmann::json& record) {
  const std::string kind = textOf(record, "t");
  if (kind == "tool") {
    const QString label = QString::fromStdString(textOf(record, "label"));
    for (const auto& entry : ToolsMenuRegistry::list())
      if (entry.title == label) {
        // The entry is looked up again by title; if it has left the registry, nothing happens.
        if (entry.action) entry.action();
        return;
      }
  } else if (kind == "preset") {
    presetOpenFile(QString::fromStdString(textOf(record, "path")));
  } else if (kind == "settings") {
    openSettings(QString::fromStdString(textOf(record, "tab")));
  } else if (kind == "dlg") {
    openDialogByName(QString::fromStdString(textOf(record, "id")));
  } else if (kind == "cmd") {
    const std::string id = textOf(record, "id");
    if (id == "addInput") {
      // The handler may be unset, so it is tested before the call.
      if (auto& open = UiCatalog::openInputSelect()) open(QString());
    } else if (id == "presetNew") {
      presetNew();
    } else if (id == "presetOpen") {
      presetOpen(QString());
    } else if (id == "presetSave") {
      presetSave(false);
    } else if (id == "presetSaveAs") {
      presetSave(true);
    } else if (id == "presetLast") {
      presetLast();
    }
  }
}

}  // namespace

std::string runPaletteAction(const nlohmann::json& action) {
  const std::string kind = textOf(action, "t");
  if (kind == "fn") {
    FunctionCall call;
    if (const auto p = action.find("p"); p != action.end() && p->is_object())
      for (const auto& [key, value] : p->items())
        if (value.is_string()) call.set(key, value.get<std::string>());
    return runCall(call);
  }
  if (kind == "input") {
    const std::string key = textOf(action, "key");
    const QString label = QString::fromStdString(textOf(action, "a"));
    // The input may have been removed since the item was built.
    if (!std::as_const(Store::get()).input(key)) return "Input not found";
    const auto& actions = paletteInputActions();
    const auto row = std::find_if(actions.begin(), actions.end(),
                                  [&label](const PaletteInputAction& a) { return a.label == label; });
    if (row == actions.end()) return "Unknown action";
    if (!row->function.empty()) return runCall(makeCall(row->function, key, ""));
    // Runs once control is back in the event loop. The application object is the context, so the
    // end of the palette window does not cancel it, and the key is copied because `action` may be
    // gone by then.
    QTimer::singleShot(0, QCoreApplication::instance(), [key] {
      if (auto& open = UiCatalog::openInputSettings()) open(key, QString());
    });
    return {};
  }
  // The lambda holds its own copy of the record for the same reason.
  QTimer::singleShot(0, QCoreApplication::instance(), [record = action] { runQueued(record); });
  return {};
}

}  // namespace brv
