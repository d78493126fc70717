#include "workspace/history/history_restore.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <optional>

#include "app/presets.h"
#include "app/show_replace_words.h"
#include "app/store.h"
#include "app/wayback/history.h"
#include "state/production_state.h"
#include "ui/kit/toast.h"

namespace brv::workspace {

namespace {

using json = nlohmann::json;

// The version as the show it would put in place; null when it does not
// read as one.
std::optional<ProductionState> incomingShow(const Version& version) {
  Version copy = version;
  json document;
  if (!readVersion(copy, &document)) return std::nullopt;
  try {
    return Presets::deserialise(document.dump());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The question asked before the version replaces the show on air: a
// recording ends, the streams go on with the version's program, a running
// rundown stops (and goes when the version holds none), the overlays and the
// preview show the version's.
struct RestoreQuestion {
  QString onAir;  // what the restore stops, replaces or drops
  QString text;   // all the operator reads: that, a transition under way and the preview's line
};

RestoreQuestion restoreQuestion(const Version& version) {
  QString question = QString::fromUtf8(
      "Replace the current production with this version?\n"
      "The current production is saved as a version first.");
  // What of the show on air stops or changes with it.
  const std::optional<ProductionState> incoming = incomingShow(version);
  const ShowReplaceWords words =
      showReplaceWords(incoming ? &*incoming : nullptr, QStringLiteral("this version's"));
  for (const QString& line : words.onAir) question += "\n" + line;
  RestoreQuestion asked{question, question};
  if (!words.passing.isEmpty()) asked.text += "\n" + words.passing;
  if (!words.preview.isEmpty()) asked.text += "\n" + words.preview;
  return asked;
}

}  // namespace

bool restoreAsking(HistoryStore& store, const Version& chosen) {
  // The question runs an event loop of its own, in which the list the
  // version came from may be listed anew: the restore works from its own
  // copy.
  const Version version = chosen;
  // The show goes on while the operator reads: when what the restore would
  // stop, replace or drop is no longer what the question said (the rundown
  // moved on, a recording started, an overlay came on), the operator is
  // asked again in the words that now hold. The preview's line alone does
  // not ask again: a running play list changes the preview at each step.
  RestoreQuestion said = restoreQuestion(version);
  QString asked = said.text;
  for (;;) {
    if (!askYesNo(asked, "Brivane")) return false;
    RestoreQuestion now = restoreQuestion(version);
    if (now.onAir == said.onAir) break;
    said = std::move(now);
    asked = said.text + QString::fromUtf8(kAskedAgain);
  }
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
