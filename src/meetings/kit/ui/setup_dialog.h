// The Setup dialog of a meeting client: the meeting all its inputs share
// (link, name, participant resolution, return feed, VPN and card choices),
// with Paste Link, Connect, Save For Later and Cancel. What differs between
// the clients (names, texts, colour, how a link is found, when a setup may
// be saved) comes in the config. GUI thread only.
#pragma once

#include <QString>
#include <functional>

#include "meetings/kit/meeting_setup.h"

namespace brv {
class Window;
}

namespace brv::meet {

struct SetupDialogConfig {
  QString windowTitle;  // "Teams Setup"
  QString brand;        // the large title
  int brandPixels = 24;
  QString colour;  // the title's and the ⓘ marks' colour
  QString intro;   // beside the title
  QString client;  // as the resolution's note names it: "Teams"
  QString linkPlaceholder;
  QString linkObjectName;          // empty: none
  QString messageObjectName;       // the refusal line's; empty: none
  bool buttonPaste = false;        // Paste Link as the kit's Btn, else a plain push button
  bool choicesIgnoreCase = false;  // a stored choice shows the item equal to it ignoring case
  QString vpnNote;                 // below the choices
  QString noLinkOnClipboard;
  std::function<QString(const QString&)> findLink;
  // Why `setup` may not be saved ("Add a Teams input first."); empty when it may.
  std::function<QString(const MeetingSetup&)> refusal;
  std::function<void(const MeetingSetup&, bool join)> save;
};

// The dialog, filled from `setup`, not shown yet. Connect and Save For
// Later save the form through the config and close it; a refusal stays on
// the dialog's message line.
Window* buildSetupDialog(const MeetingSetup& setup, const SetupDialogConfig& config);

}  // namespace brv::meet
