// What replacing the show on air stops or changes, in the words the
// operator is asked in before it happens, whoever replaces it: a restore
// from the Preset History, the operator's New, Open or Last Preset, the
// operator's Undo of a remote caller's open; and what the operator is told
// of a remote caller's open. Every replacement goes through the preset
// manager's install (app/presets.h): a recording stops, the streams go on
// with the new show's program, the features' notes (a running or loaded
// rundown, a running play list: app/registries/show_replace_notes.h), the
// overlays on air and the preview show the new show's. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace brv {

struct ProductionState;

struct ShowReplaceWords {
  // What the replacement stops, replaces or drops, one sentence a line: a
  // question asked again when these change while it is open.
  QStringList onAir;
  // The preview's line, which a running play list changes at each step.
  QString preview;

  bool empty() const { return onAir.isEmpty() && preview.isEmpty(); }
  // All of it, one sentence a line.
  QString text() const;
};

// `incoming` is the show that takes this one's place, null when it is not
// read yet; `whose` names it in the sentences ("this version's", "the
// preset's").
ShowReplaceWords showReplaceWords(const ProductionState* incoming, const QString& whose);

// Asks the operator before a replacement of the show that stops or changes
// anything of the show on air: `lead` and the words. True when the operator
// goes on, or when nothing would stop or change. Without an asker put in
// place (no windows) it goes on.
using ReplaceAsker = std::function<bool(const QString& question)>;
void setReplaceAsker(ReplaceAsker asker);
bool askBeforeReplacing(const QString& lead, const ProductionState* incoming, const QString& whose);

}  // namespace brv
