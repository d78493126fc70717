#include "app/show_replace_words.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/registries/show_replace_notes.h"
#include "app/store.h"
#include "state/production_state.h"

namespace brv {

namespace {

QString titleOf(const ProductionState& p, const std::string& key) {
  for (const InputState& in : p.inputs)
    if (in.key == key) return QString::fromStdString(in.title.empty() ? in.key : in.title);
  return QString::fromStdString(key);
}

// The input an overlay channel shows on air; empty when it shows none.
std::string onAir(const ProductionState& p, std::size_t channel) {
  if (channel >= p.overlays.size()) return {};
  const OverlayState& o = p.overlays[channel];
  return o.phase != "off" && o.input ? *o.input : std::string();
}

// The overlays whose picture on air the new show changes: it brings its own
// overlay channels. One not read yet takes every overlay on air off it.
QStringList overlayNotes(const ProductionState* incoming, const QString& whose) {
  const ProductionState& production = Store::get().production;
  QStringList notes;
  const std::size_t channels =
      std::max(production.overlays.size(), incoming ? incoming->overlays.size() : 0);
  for (std::size_t i = 0; i < channels; ++i) {
    const std::string now = onAir(production, i);
    const QString overlay = QStringLiteral("Overlay %1").arg(i + 1);
    if (!incoming) {
      if (!now.empty())
        notes << QStringLiteral("%1 (%2) gives way to %3 overlays.")
                     .arg(overlay, titleOf(production, now), whose);
      continue;
    }
    const std::string then = onAir(*incoming, i);
    if (now == then) continue;
    const QString nowTitle = titleOf(production, now);
    const QString thenTitle = titleOf(*incoming, then);
    if (then.empty())
      notes << QStringLiteral("%1 (%2) goes off the air.").arg(overlay, nowTitle);
    else if (now.empty())
      notes << QStringLiteral("%1 comes on with %2.").arg(overlay, thenTitle);
    else
      notes << QStringLiteral("%1 shows %2 instead of %3.").arg(overlay, thenTitle, nowTitle);
  }
  return notes;
}

// What the preview shows once the new show is in place, when that is not
// what it shows now: the new show brings its own preview (none when it had
// none, or named an input it does not hold).
QString previewNote(const ProductionState* incoming, const QString& whose) {
  const ProductionState& production = Store::get().production;
  const std::string nowKey = production.preview.value_or(std::string());
  QString now;
  for (const InputState& in : production.inputs)
    if (in.key == nowKey) now = titleOf(production, nowKey);
  if (!incoming)
    return now.isEmpty() ? QString()
                         : QStringLiteral("The preview (%1) gives way to %2.").arg(now, whose);
  const std::string wanted = incoming->preview.value_or(std::string());
  QString then;
  bool held = false;
  for (const InputState& in : incoming->inputs)
    if (!wanted.empty() && in.key == wanted) {
      held = true;
      then = titleOf(*incoming, wanted);
    }
  if (!held && now.isEmpty()) return {};
  if (held && nowKey == wanted && now == then) return {};
  if (!held) return QStringLiteral("The preview (%1) is emptied.").arg(now);
  if (now.isEmpty()) return QStringLiteral("The preview shows %1.").arg(then);
  return QStringLiteral("The preview shows %1 instead of %2.").arg(then, now);
}

ReplaceAsker& asker() {
  static ReplaceAsker ask;
  return ask;
}

struct Passing {
  const void* owner = nullptr;
  PassingNote note;
};

Passing& passing() {
  static Passing slot;
  return slot;
}

}  // namespace

QString ShowReplaceWords::text() const {
  QStringList lines = onAir;
  if (!passing.isEmpty()) lines << passing;
  if (!preview.isEmpty()) lines << preview;
  return lines.join('\n');
}

ShowReplaceWords showReplaceWords(const ProductionState* incoming, const QString& whose) {
  const OutputStatus& outputs = Store::get().production.outputStatus;
  ShowReplaceWords words;
  if (outputs.recording) words.onAir << QStringLiteral("The recording stops.");
  if (std::find(outputs.streaming.begin(), outputs.streaming.end(), true) !=
      outputs.streaming.end())
    words.onAir << QStringLiteral("The stream goes on with %1 program.").arg(whose);
  words.onAir << ShowReplaceNotes::now(incoming, whose);
  words.onAir << overlayNotes(incoming, whose);
  if (passing().note) words.passing = passing().note();
  words.preview = previewNote(incoming, whose);
  return words;
}

void setReplaceAsker(ReplaceAsker ask) { asker() = std::move(ask); }

void setPassingNote(const void* owner, PassingNote note) { passing() = {owner, std::move(note)}; }

void clearPassingNote(const void* owner) {
  if (passing().owner == owner) passing() = {};
}

bool askBeforeReplacing(const QString& lead, const ProductionState* incoming,
                        const QString& whose) {
  if (!asker()) return true;
  return askWhileTheWordsHold(
      lead, [incoming, &whose] { return showReplaceWords(incoming, whose); }, asker());
}

bool askWhileTheWordsHold(const QString& lead, const std::function<ShowReplaceWords()>& wordsNow,
                          const ReplaceAsker& ask, const QStringList* asked) {
  bool again = asked != nullptr;
  QStringList said = asked ? *asked : QStringList();
  for (;;) {
    const ShowReplaceWords words = wordsNow();
    // Nothing left to stop, or what was said still holds: the preview's
    // line alone does not ask again, a running play list changing the
    // preview at each step.
    if (again ? words.onAir.isEmpty() || words.onAir == said
              : words.onAir.isEmpty() && words.passing.isEmpty())
      return true;
    if (!ask(lead + '\n' + words.text() + (again ? QString::fromUtf8(kAskedAgain) : QString())))
      return false;
    said = words.onAir;
    again = true;
  }
}

}  // namespace brv
