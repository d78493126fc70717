/*
 * Connects the command palette to the engine and the main window: the catalog function, the
 * shortcuts, the dialog entry and the hidden test functions all end in calls to the palette
 * window. initPalette keeps the engine pointer and the hook id that stopPalette needs to undo it,
 * so the stop has to come while the engine still exists. The call hook's bool only says whether
 * the name was served, so answers for test scripts travel as the message of a thrown ApiError.
 */
#include "control/palette/ui/palette_functions.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <map>

#include "app/registries/dialog_registry.h"
#include "control/palette/palette_sources.h"
#include "control/palette/ui/palette_window.h"
#include "engine/engine.h"
#include "state/api_error.h"
#include "ui/main/window_hooks.h"

namespace brv {

namespace {

FunctionEngine::HookId gHook = 0;
Engine* gEngine = nullptr;

const std::map<std::string, int>& keyNames() {
  static const std::map<std::string, int> keys = {
      {"Down", Qt::Key_Down},   {"Up", Qt::Key_Up},         {"Enter", Qt::Key_Return},
      {"Return", Qt::Key_Return}, {"Tab", Qt::Key_Tab},     {"Escape", Qt::Key_Escape},
      {"PageDown", Qt::Key_PageDown}, {"PageUp", Qt::Key_PageUp}};
  return keys;
}

bool paletteHook(const std::string& name, const FunctionCall& call) {
  if (name == "__PaletteType") {
    // An empty query leaves the field of an open palette alone; setPaletteText then sets the value
    // even when it is empty, which clears the field.
    openCommandPalette(QString());
    setPaletteText(QString::fromStdString(call.value()));
    return true;
  }
  if (name == "__PaletteKey") {
    if (!commandPaletteOpen()) throw ApiError("Palette not open");
    const auto key = keyNames().find(call.value());
    // An unknown key name presses nothing but still counts as handled.
    if (key != keyNames().end()) sendPaletteKey(key->second);
    return true;
  }
  if (name == "__PaletteQuery") throw ApiError(paletteQueryAnswer().toStdString());
  if (name == "__PaletteError") throw ApiError(paletteErrorAnswer().toStdString());
  return false;
}

void installShortcuts(QMainWindow* window) {
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}) {
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [] { openCommandPalette(QString()); });
  }
}

}  // namespace

FunctionDef commandPaletteFunction() {
  FunctionDef def;
  def.name = "CommandPalette";
  def.parameters = {"Value"};
  def.owner = "remote_ui";
  def.handler = [](Engine&, const CallArgs& args) {
    // Copied here because the lambda runs after this handler has returned, when args may be gone.
    const QString query = QString::fromStdString(args.value);
    QTimer::singleShot(0, QCoreApplication::instance(), [query] { openCommandPalette(query); });
  };
  return def;
}

void initPalette(Engine& engine) {
  gEngine = &engine;
  setPaletteEngine(&engine);
  DialogRegistry::add(QStringLiteral("commandPalette"), [] { openCommandPalette(QString()); });
  DialogRegistry::addWindow(QStringLiteral("commandPalette"), [] { return static_cast<QObject*>(commandPalette()); });
  // The hook list outlives a module restart; one hook serves them all.
  static const bool shortcuts = MainWindowHooks::add(&installShortcuts);
  (void)shortcuts;
  gHook = engine.functions().addCallHook(&paletteHook);
}

void stopPalette() {
  if (gEngine && gHook) gEngine->functions().removeCallHook(gHook);
  gHook = 0;
  gEngine = nullptr;
  setPaletteEngine(nullptr);
  // Deletes at once instead of waiting for the event loop as a close would. The window's QPointer
  // turns null by itself, and with no palette this deletes null, which does nothing.
  delete commandPalette();
}

}  // namespace brv
