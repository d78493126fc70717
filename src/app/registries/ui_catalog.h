// Slots through which features offer user-interface services to the shared
// actions without a link-time dependency: a window, a dialog or an install
// step that a later feature provides. An empty slot means the service is
// absent; the shared actions then show the window registry's "coming in the
// next build" toast. Filled while modules start; GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "app/registries/input_pages.h"

class QMenu;

namespace brv {

// A MIDI message as the Find Control dialog received it.
struct CapturedMidi {
  std::string type;  // "Note" or "ControlChange"
  int channel = 1;   // 1 to 16
  int note = 0;      // note or controller number
  int value = 0;     // velocity or controller value; 0 for a note-off
  bool on = false;
};

// Gets the captured control's name and modifiers, and for a MIDI control
// its message (valid during the call; the modifiers are then empty).
using CapturedControlCallback = std::function<void(
    const std::string& key, const std::vector<std::string>& modifiers, const CapturedMidi* midi)>;

struct UiCatalog {
  // The Settings window on a page.
  static std::function<void(const QString& page)>& openSettings();
  // The Recording Setup dialog, modal; true when accepted.
  static std::function<bool()>& openRecordingSetup();
  // Installs (true) or removes (false) the virtual cameras.
  static std::function<void(bool install)>& installVirtualCameras();
  // The Add Input dialog on a page (empty: its default page).
  static std::function<void(const QString& page)>& openInputSelect();
  // The Input Settings window of an input on a page.
  static std::function<void(const std::string& key, const QString& page)>& openInputSettings();
  // The Audio Bus Manager.
  static std::function<void()>& openAudioBusManager();
  // The Audio Settings dialog of a strip: "master", "bus:A".."bus:G" or an
  // input's key.
  static std::function<void(const std::string& key)>& openAudioSettings();
  // An update check that shows its outcome.
  static std::function<void()>& checkForUpdates();
  // Windows of one input: the title editor, the slide show settings and
  // the web page's Interact window.
  static std::function<void(const std::string& key)>& openTitleEditor();
  static std::function<void(const std::string& key)>& openSlideShowSettings();
  static std::function<void(const std::string& key)>& openBrowserInteract();
  // The Colour Chart Match window of one input.
  static std::function<void(const std::string& key)>& openColourMatch();
  // The editors of one shortcut, activator or script of the settings, by
  // its id (an empty id: a new one).
  static std::function<void(const std::string& id)>& openShortcutEditor();
  static std::function<void(const std::string& id)>& openActivatorEditor();
  static std::function<void(const std::string& id)>& openScriptEditor();
  // The Find Control dialog (MIDI controls only with `midiOnly`); the
  // callback runs once it closed with a control.
  static std::function<void(bool midiOnly, CapturedControlCallback callback)>& openFindControl();
  // The MIDI Devices window: the open MIDI ports and a rescan.
  static std::function<void()>& openMidiDevices();
  // The Shortcut Templates window: controller templates, their pictures,
  // shortcut files.
  static std::function<void()>& openShortcutTemplates();
  // Fills a menu with the sources an output slot can show; `pick` gets the
  // chosen source name.
  static std::function<void(QMenu& menu, const QString& current, bool fixedViews,
                            std::function<void(const QString&)> pick)>&
  addOutputSourceItems();
};

}  // namespace brv
