#include "workspace/history/history_restore.h"

#include <QString>
#include <algorithm>
#include <exception>

#include "app/store.h"
#include "app/wayback/history.h"
#include "state/production_state.h"
#include "ui/kit/toast.h"

namespace brv::workspace {

bool restoreAsking(HistoryStore& store, const Version& version) {
  // The new production replaces what is on air: a recording ends, and the
  // streams go on with the version's program.
  const OutputStatus& outputs = Store::get().production.outputStatus;
  const bool streaming = std::find(outputs.streaming.begin(), outputs.streaming.end(), true) !=
                         outputs.streaming.end();
  QString question = QString::fromUtf8(
      "Replace the current production with this version?\n"
      "The current production is saved as a version first.");
  if (outputs.recording) question += "\nThe recording stops.";
  if (streaming) question += "\nThe stream goes on with this version's program.";
  if (!askYesNo(question, "Brivane")) return false;
  store.saveVersion("Before restore", false);
  store.waitIdle();
  try {
    store.restoreNow(version);
    showToast(QString::fromUtf8("Restored the version of %1 — save the preset to keep it")
                  .arg(version.time.toString("dd MMM hh:mm:ss")),
              2500);
  } catch (const std::exception& e) {
    showError(QString("Unable to restore: %1").arg(QString::fromUtf8(e.what())), "Brivane");
  }
  return true;
}

}  // namespace brv::workspace
