/*
 * Registers the "General" functions that show, hide or toggle parts of the user interface, and a
 * test hook naming the monitor paint path. Handlers check their input and throw during the call,
 * while opening windows, dialogs and the camera installer is put off to a later turn of the event
 * loop. The shell and the hooks of other modules are looked up at the time of use, and a missing
 * one leads to a toast or to nothing. Two maps by input key, the windows opened and the shows
 * still pending, let preview calls agree.
 */
#include "ui/functions/ui_functions_module.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>

#include "app/edit_authors.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog/input_kinds.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "state/test_hooks.h"
#include "ui/kit/shell.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"
#include "ui/monitors/monitor_view.h"

namespace brv::uifunctions {

namespace {

// The big preview window last opened through these functions, per input.
std::map<std::string, QPointer<QWidget>>& previewWindows() {
  // The guarded pointer turns null when its window is destroyed, so a leftover entry reads as not
  // open.
  static std::map<std::string, QPointer<QWidget>> windows;
  return windows;
}

void later(std::function<void()> work) {
  // The work is wrapped here, during the call, and not inside the timer, when another author may
  // be current.
  QTimer::singleShot(0, qApp, asCurrentAuthor(std::move(work)));
}

bool previewOpen(const std::string& key) {
  // Uses find, since indexing would add an entry for each key merely asked about.
  const auto it = previewWindows().find(key);
  return it != previewWindows().end() && it->second;
}

void showPreview(const std::string& key, bool show) {
  // The reference stays valid while the window opens, as a std::map does not move its entries when
  // others are added.
  QPointer<QWidget>& recorded = previewWindows()[key];
  if (show && recorded) {
    // Asked to show what is shown already: bring it forward.
    recorded->raise();
    recorded->activateWindow();
  } else if (show) {
    if (UiShell* shell = uiShell()) recorded = shell->openBigPreview(key);
  } else if (recorded) {
    recorded->close();
  }
}

enum class PreviewMode { Show, Hide, Toggle };

// The keys whose preview a call asked to show, until the window opens.
std::map<std::string, int>& previewsAsked() {
  // A count and not a flag, because several calls may ask for the same key before the first of
  // them is carried out.
  static std::map<std::string, int> asked;
  return asked;
}

// Decides during the call and acts later. A pending show counts as shown, so of two toggles in one
// turn the first asks to show and the second, finding a count of 1, asks to hide. Without that
// count both would ask to show.
FunctionHandler previewHandler(PreviewMode mode) {
  return [mode](Engine& engine, const CallArgs& args) {
    const InputState* input = std::as_const(Store::get()).resolve(args.call.get("Input"));
    if (!input) throw ApiError("Input not found");
    // Copied, because the input may be gone from the store by the time the deferred work runs.
    const std::string key = input->key;
    const bool shown = previewOpen(key) || previewsAsked().count(key);
    const bool show = mode == PreviewMode::Show ? true : mode == PreviewMode::Hide ? false : !shown;
    // A window these functions did not open is left to its owner.
    if (!show && !shown)
      return engine.functions().setNothingMatched("Nothing changed: no preview window of " +
                                                  inputInAnswer(*input) + " is open");
    if (show) ++previewsAsked()[key];
    later([key, show] {
      if (show) {
        // This request is taken off the count just before the window opens; from then on the
        // recorded window answers for the key.
        auto it = previewsAsked().find(key);
        if (it != previewsAsked().end() && --it->second <= 0) previewsAsked().erase(it);
      }
      showPreview(key, show);
    });
  };
}

// Has to run within the handler itself: the origin asked for is that of the call being handled,
// which deferred work could no longer rely on.
void refuseRemote(Engine& engine, const std::string& name) {
  if (engine.functions().origin() == CallOrigin::Remote)
    throw ApiError(name + " is not allowed from a remote controller");
}

FunctionHandler virtualCameraHandler(bool install) {
  return [install](Engine& engine, const CallArgs& args) {
    refuseRemote(engine, args.name);
    later([install] {
      // The hook is looked up when the work runs, so one registered after this function was added
      // is still found.
      if (const auto& run = UiCatalog::installVirtualCameras())
        run(install);
      else
        showToast(comingInNextBuild("virtualCameras"), 2500);
    });
  };
}

FunctionDef def(const char* name, const char* help, std::vector<std::string> parameters,
                FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = std::move(parameters);
  d.owner = "uifunctions";
  d.handler = std::move(handler);
  return d;
}

}  // namespace

// The handlers made here capture nothing from this scope by reference, so they can outlive the
// call.
void init(ModuleContext& context) {
  // Which path the monitor views paint on: "raster" (QPainter) or "gl".
  TestHooks::add("monitorViews", [](const std::string&) {
    return std::string(monitorViewsRaster() ? "raster" : "gl");
  });
  const auto listShowHide = [](Engine&, const CallArgs&) {
    // An empty tab name is what closes the bottom panel here, and the same goes for the mixer
    // below.
    if (UiShell* shell = uiShell()) shell->showBottomTab(shell->listShown() ? QString() : "List");
  };
  const auto mixerShowHide = [](Engine&, const CallArgs&) {
    UiShell* shell = uiShell();
    if (!shell) return;
    const UiState& ui = Store::get().production.ui;
    // The mixer counts as shown only when it is visible and its tab is in front; with another tab
    // in front the call switches to Audio instead of closing.
    shell->showBottomTab(ui.audioMixerVisible && ui.bottomTab == "Audio" ? QString() : "Audio");
  };
  const auto callManager = [](Engine&, const CallArgs&) {
    // The Call Manager, when its module is present, is shown and hidden.
    if (DialogRegistry::map().count(QStringLiteral("callManager"))) {
      later([] { DialogRegistry::toggle(QStringLiteral("callManager")); });
      return;
    }
    // Without that dialog, the settings of the first video call input in production order open
    // instead, and with no such input the call fails.
    for (const InputState& input : std::as_const(Store::get().production.inputs)) {
      if (input.type != "VideoCall") continue;
      const std::string key = input.key;
      later([key] {
        if (const auto& open = UiCatalog::openInputSettings())
          open(key, "General");
        else
          showToast(comingInNextBuild("inputSettings"), 2500);
      });
      return;
    }
    throw ApiError("No Brivane Call input");
  };
  const auto transitionPanel = [](Engine&, const CallArgs&) {
    // Only the stored setting is flipped here; no widget is touched directly.
    Store::get().updateSettings([](AppSettings& s) {
      s.options.transitionDisplay.visible = !s.options.transitionDisplay.visible;
    });
  };
  context.addFunctions(
      "General",
      {def("TransitionPanelShowHide",
           "Show or hide the transition panel (Quick Play, Cut, T-Bar …): Preview and Output take "
           "its room.",
           {}, transitionPanel),
       def("ListShowHide", "", {}, listShowHide),
       def("AudioMixerShowHide", "", {}, mixerShowHide),
       def("CallManagerShowHide", "", {}, callManager),
       def("InputPreviewShow", "", {"Input"}, previewHandler(PreviewMode::Show)),
       def("InputPreviewHide", "", {"Input"}, previewHandler(PreviewMode::Hide)),
       def("InputPreviewShowHide", "", {"Input"}, previewHandler(PreviewMode::Toggle)),
       def("InstallVirtualCameras", "Install the virtual cameras.", {}, virtualCameraHandler(true)),
       def("UninstallVirtualCameras", "Remove the virtual cameras.", {},
           virtualCameraHandler(false))});
}

void shutdown() {}

}  // namespace brv::uifunctions
