/*
 * Connects the settings page to the install code through two function slots in the catalog, one to
 * read the state and one to change it. Both convert a `Status` into the page's texts, and
 * `shutdown` empties the slots that `init` filled.
 */
#include "audio/pulse/vaudio_module.h"

#include "app/registries/ui_catalog.h"
#include "audio/pulse/virtual_audio.h"

namespace brv::vaudio {

namespace {

VirtualAudioState pageState(const Status& s) {
  VirtualAudioState state;
  state.status = QString::fromStdString(statusText(s));
  state.action = QString::fromStdString(installButtonText(s));
  state.installed = s.installed;
  return state;
}

VirtualAudioState installOrRemove(bool install) {
  const Status before = status();
  const ServerKind kind = kindOfServer(before.server);
  const InstallResult r = install ? installDevices(kind, installEnv()) : removeDevices(kind, installEnv());
  // The status is read again after the change, so the page shows the result even when the step
  // failed.
  VirtualAudioState state = pageState(status());
  if (!r.ok) {
    state.note = QString::fromStdString(r.error);
  } else if (!r.lineToAdd.empty()) {
    const QString script = QString::fromStdString(pulseDefaultScript(installEnv()));
    // Passing both values to one `arg` call fills them in together, so a "%2" inside the path is
    // not replaced.
    state.note = install ? QString("%1 is your own: add this line to it: %2").arg(script, QString::fromStdString(r.lineToAdd))
                         : QString("Remove this line from %1: %2").arg(script, QString::fromStdString(r.lineToAdd));
  }
  return state;
}

}  // namespace

void init(ModuleContext&) {
  UiCatalog::installVirtualAudio() = &installOrRemove;
  UiCatalog::virtualAudioState() = [] { return pageState(status()); };
}

void shutdown() {
  UiCatalog::installVirtualAudio() = nullptr;
  UiCatalog::virtualAudioState() = nullptr;
}

}  // namespace brv::vaudio
