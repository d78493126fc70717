// The module "decklink_input": the input type "DeckLink" and the capture
// cards on the Add Input dialog's Camera page.
#pragma once

#include <QString>

namespace brv {
struct ModuleContext;
struct SourceType;
}  // namespace brv

namespace brv::dl {

void initInput(ModuleContext& context);
void shutdownInput();

SourceType deckLinkSourceType();
// A platform camera of this name is one of the cards (while the driver is there).
bool claimsCamera(const QString& cameraName);

}  // namespace brv::dl
