/*
 * Connects the control editors to the rest of the program in two ways. The UiCatalog hooks serve
 * callers that pass arguments, such as an id or a callback; the DialogRegistry entries open a
 * dialog by its window id alone, so the shortcut and activator editors get an empty id there.
 * init() sets up both and shutdown() takes both down again.
 */
#include "control/editors/ui/editors_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "control/editors/ui/activator_editor.h"
#include "control/editors/ui/find_control.h"
#include "control/editors/ui/shortcut_editor.h"
#include "control/editors/ui/shortcut_templates_window.h"
#include "ui/kit/toast.h"

namespace brv::controleditors {

namespace {

// Translates the finder's event into the catalog's CapturedMidi. The callback is held by
// reference, so it must stay alive until the finder has made its last call.
void findForCatalog(bool midiOnly, const CapturedControlCallback& callback) {
  openFindControl(
      midiOnly, [&callback](const std::string& key, const std::vector<std::string>& modifiers,
                            const MidiEventInfo* event) {
        if (!callback) return;
        if (!event) {
          // A null event stands for a control that is not MIDI; the receiver has to test for it.
          callback(key, modifiers, nullptr);
          return;
        }
        // This copy lives only during the callback, so a receiver that needs the data later must
        // copy it, as findAndEdit does.
        const CapturedMidi midi{event->type, event->channel, event->note, event->value, event->on};
        callback(key, modifiers, &midi);
      });
}

// Opened by its window id, Find Control opens the editor of the shortcut
// bound to the control it found.
void findAndEdit() {
  findForCatalog(false, [](const std::string& key, const std::vector<std::string>& modifiers,
                           const CapturedMidi* event) {
    std::optional<ShortcutMidi> midi;
    if (event) midi = ShortcutMidi{event->channel, event->note, event->type};
    const std::vector<Shortcut>& list = Store::get().settings.shortcuts;
    const int row = shortcutForControl(list, key, modifiers, midi ? &*midi : nullptr);
    if (row < 0) {
      showToast("No shortcut uses this control", 2500);
      return;
    }
    openShortcutEditor(list[static_cast<std::size_t>(row)].id);
  });
}

}  // namespace

void init(ModuleContext&) {
  UiCatalog::openFindControl() = [](bool midiOnly, CapturedControlCallback callback) {
    findForCatalog(midiOnly, callback);
  };
  UiCatalog::openMidiDevices() = [] { openMidiDevices(); };
  UiCatalog::openShortcutEditor() = [](const std::string& id) { openShortcutEditor(id); };
  UiCatalog::openActivatorEditor() = [](const std::string& id) { openActivatorEditor(id); };
  UiCatalog::openShortcutTemplates() = [] { openShortcutTemplates(); };
  DialogRegistry::add("findControl", [] { findAndEdit(); });
  DialogRegistry::add("midiDevices", [] { openMidiDevices(); });
  DialogRegistry::add("shortcutEditor", [] { openShortcutEditor(std::string()); });
  DialogRegistry::add("activatorEditor", [] { openActivatorEditor(std::string()); });
  DialogRegistry::add("shortcutTemplates", [] { openShortcutTemplates(); });
}

// Clears what init() set. The ids are listed by hand here, so a dialog added in init() needs its
// id in this list too, or its entry stays registered after shutdown.
void shutdown() {
  UiCatalog::openFindControl() = nullptr;
  UiCatalog::openMidiDevices() = nullptr;
  UiCatalog::openShortcutEditor() = nullptr;
  UiCatalog::openActivatorEditor() = nullptr;
  UiCatalog::openShortcutTemplates() = nullptr;
  for (const char* id :
       {"findControl", "midiDevices", "shortcutEditor", "activatorEditor", "shortcutTemplates"})
    DialogRegistry::map().erase(id);
}

}  // namespace brv::controleditors
