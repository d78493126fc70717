// The Jitsi client's windows and entry points: the Setup dialog (which
// meeting, the name, the return feed), the Manager (status, participants,
// which participant each input shows), the input card menu entries, the
// Add Input page and the Input Settings tab of Jitsi inputs.
#pragma once

#include <QString>
#include <string>

namespace brv {
class InputList;
struct ModuleContext;
}

namespace brv::jitsi {

// Participants the Manager adds as inputs go to `inputs`.
void registerUi(InputList& inputs);
// The module "jitsi_ui": registerUi on the module's input list.
void initUi(ModuleContext& context);
void shutdownUi();
// Opens (or raises) the Setup dialog for the meeting setup of the input.
void openSetup(const std::string& key = {});
// Opens (or raises) the Manager.
void openManager();
// The first meeting link in pasted text, normalised; empty when none.
QString findMeetingLink(const QString& text);

}  // namespace brv::jitsi
