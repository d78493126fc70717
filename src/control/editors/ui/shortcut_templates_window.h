// The Shortcut Templates window: the templates drawn as pictures of their
// controllers, drawn again as another kind, applied to the settings'
// shortcuts (replacing or appending), imported and exported as shortcut
// files, and saved as PNG pictures. Modal; returns when closed. GUI thread.
#pragma once

namespace brv {

void openShortcutTemplates();

}  // namespace brv
