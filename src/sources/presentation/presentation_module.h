// The module "presentation": the "PowerPoint" and "PDF" deck inputs, the
// "Telestrator" input with its functions, the remote callers' check of deck
// paths and the harness's built-in renderer operation. The card menu
// entries of decks and presenter views are the module "presentation_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::presentation {

void init(ModuleContext& context);
// Kills running converters and joins every deck loader.
void shutdown();

}  // namespace brv::presentation
