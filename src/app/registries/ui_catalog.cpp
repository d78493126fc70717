/*
 * Defines the user-interface service slots, each a static std::function that starts empty and is
 * filled by assigning through the returned reference. Nothing here tests a slot, so the caller
 * must do so before calling it.
 */
#include "app/registries/ui_catalog.h"

namespace brv {

// Commas inside a signature's parentheses do not split the macro's arguments, but one between bare
// angle brackets, as in std::map<int, int>, would.
#define BRV_UI_SLOT(name, type) \
  type& UiCatalog::name() {     \
    static type slot;           \
    return slot;                \
  }

// A new slot needs a declaration in the header and a line here with the same type.
BRV_UI_SLOT(openSettings, std::function<void(const QString&)>)
BRV_UI_SLOT(openRecordingSetup, std::function<bool()>)
BRV_UI_SLOT(installVirtualCameras, std::function<void(bool)>)
BRV_UI_SLOT(openInputSelect, std::function<void(const QString&)>)
BRV_UI_SLOT(openInputSettings, std::function<void(const std::string&, const QString&)>)
BRV_UI_SLOT(openAudioBusManager, std::function<void()>)
BRV_UI_SLOT(openAudioSettings, std::function<void(const std::string&)>)
BRV_UI_SLOT(checkForUpdates, std::function<void()>)
BRV_UI_SLOT(openTitleEditor, std::function<void(const std::string&)>)
BRV_UI_SLOT(openSlideShowSettings, std::function<void(const std::string&)>)
BRV_UI_SLOT(openColourMatch, std::function<void(const std::string&)>)
BRV_UI_SLOT(openBrowserInteract, std::function<void(const std::string&)>)
BRV_UI_SLOT(openShortcutEditor, std::function<void(const std::string&)>)
BRV_UI_SLOT(openActivatorEditor, std::function<void(const std::string&)>)
BRV_UI_SLOT(openScriptEditor, std::function<void(const std::string&)>)
BRV_UI_SLOT(openFindControl, std::function<void(bool, CapturedControlCallback)>)
BRV_UI_SLOT(openMidiDevices, std::function<void()>)
BRV_UI_SLOT(openShortcutTemplates, std::function<void()>)

#undef BRV_UI_SLOT

std::function<void(QMenu&, const QString&, bool, std::function<void(const QString&)>)>&
UiCatalog::addOutputSourceItems() {
  // The innermost callback is taken by value, so whoever fills the menu can keep it for actions
  // triggered after the call has returned.
  static std::function<void(QMenu&, const QString&, bool, std::function<void(const QString&)>)>
      slot;
  return slot;
}

}  // namespace brv
