#include "workspace/history/history_restore.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <optional>

#include "app/presets.h"
#include "app/registries/show_replace_notes.h"
#include "app/store.h"
#include "app/wayback/history.h"
#include "state/production_state.h"
#include "ui/kit/toast.h"

namespace brv::workspace {

namespace {

using json = nlohmann::json;

std::string textOf(const json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What the preview shows once the version is in place, when that is not
// what it shows now: the version brings its own preview (none when it had
// none, or named an input it does not hold).
QString previewNote(const Version& version) {
  Version copy = version;
  json document;
  if (!readVersion(copy, &document)) return {};
  const json& state =
      document.is_object() && document.contains("state") ? document["state"] : document;
  const std::string wanted = textOf(state, "preview");
  std::string then;  // the version's preview title, empty for none
  bool held = false;
  if (!wanted.empty() && state.is_object() && state.contains("inputs") &&
      state["inputs"].is_array())
    for (const json& entry : state["inputs"])
      if (textOf(entry, "key") == wanted) {
        held = true;
        then = textOf(entry, "title");
        if (then.empty()) then = wanted;
      }
  const ProductionState& production = Store::get().production;
  const std::string nowKey = production.preview.value_or(std::string());
  std::string now;
  for (const InputState& in : production.inputs)
    if (in.key == nowKey) now = in.title.empty() ? in.key : in.title;
  if (!held && now.empty()) return {};
  if (held && nowKey == wanted && now == then) return {};
  if (!held) return QString("The preview (%1) is emptied.").arg(QString::fromStdString(now));
  if (now.empty()) return QString("The preview shows %1.").arg(QString::fromStdString(then));
  return QString("The preview shows %1 instead of %2.")
      .arg(QString::fromStdString(then), QString::fromStdString(now));
}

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

std::string titleOf(const ProductionState& p, const std::string& key) {
  for (const InputState& in : p.inputs)
    if (in.key == key) return in.title.empty() ? in.key : in.title;
  return key;
}

// The input an overlay channel shows on air; empty when it shows none.
std::string onAir(const ProductionState& p, std::size_t channel) {
  if (channel >= p.overlays.size()) return {};
  const OverlayState& o = p.overlays[channel];
  return o.phase != "off" && o.input ? *o.input : std::string();
}

// The overlays whose picture on air the version changes: the version
// brings its own overlay channels.
QStringList overlayNotes(const ProductionState& incoming) {
  const ProductionState& production = Store::get().production;
  QStringList notes;
  const std::size_t channels = std::max(production.overlays.size(), incoming.overlays.size());
  for (std::size_t i = 0; i < channels; ++i) {
    const std::string now = onAir(production, i);
    const std::string then = onAir(incoming, i);
    if (now == then) continue;
    const QString overlay = QStringLiteral("Overlay %1").arg(i + 1);
    const QString nowTitle = QString::fromStdString(titleOf(production, now));
    const QString thenTitle = QString::fromStdString(titleOf(incoming, then));
    if (then.empty())
      notes << QStringLiteral("%1 (%2) goes off the air.").arg(overlay, nowTitle);
    else if (now.empty())
      notes << QStringLiteral("%1 comes on with %2.").arg(overlay, thenTitle);
    else
      notes << QStringLiteral("%1 shows %2 instead of %3.").arg(overlay, thenTitle, nowTitle);
  }
  return notes;
}

// The question asked before the version replaces the show on air: a
// recording ends, the streams go on with the version's program, a running
// rundown stops (and goes when the version holds none), the overlays and the
// preview show the version's.
struct RestoreQuestion {
  QString onAir;  // what the restore stops, replaces or drops
  QString text;   // all the operator reads: that and the preview's line
};

RestoreQuestion restoreQuestion(const Version& version) {
  const OutputStatus& outputs = Store::get().production.outputStatus;
  const bool streaming = std::find(outputs.streaming.begin(), outputs.streaming.end(), true) !=
                         outputs.streaming.end();
  QString question = QString::fromUtf8(
      "Replace the current production with this version?\n"
      "The current production is saved as a version first.");
  if (outputs.recording) question += "\nThe recording stops.";
  if (streaming) question += "\nThe stream goes on with this version's program.";
  // What else of the show on air stops or changes with it.
  const std::optional<ProductionState> incoming = incomingShow(version);
  for (const QString& note : ShowReplaceNotes::now(incoming ? &*incoming : nullptr))
    question += "\n" + note;
  if (incoming)
    for (const QString& note : overlayNotes(*incoming)) question += "\n" + note;
  RestoreQuestion asked{question, question};
  if (const QString preview = previewNote(version); !preview.isEmpty())
    asked.text += "\n" + preview;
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
    asked =
        said.text +
        QString::fromUtf8("\n\nAsked again: the show on air changed while the question was open.");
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
