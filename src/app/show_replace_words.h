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
  // What passes by itself within moments (a transition under way, which
  // ends with the show it runs in): named, but its end alone does not ask
  // again.
  QString passing;
  // The preview's line, which a running play list changes at each step.
  QString preview;

  bool empty() const { return onAir.isEmpty() && passing.isEmpty() && preview.isEmpty(); }
  // All of it, one sentence a line.
  QString text() const;
};

// `incoming` is the show that takes this one's place, null when it is not
// read yet; `whose` names it in the sentences ("this version's", "the
// preset's").
ShowReplaceWords showReplaceWords(const ProductionState* incoming, const QString& whose);

// The engine's line of what passes by itself (the transitions under way);
// `owner` takes it away again. GUI thread only.
using PassingNote = std::function<QString()>;
void setPassingNote(const void* owner, PassingNote note);
void clearPassingNote(const void* owner);

// Asks the operator before a replacement of the show that stops or changes
// anything of the show on air: `lead` and the words. True when the operator
// goes on, or when nothing would stop or change. Without an asker put in
// place (no windows) it goes on.
using ReplaceAsker = std::function<bool(const QString& question)>;
void setReplaceAsker(ReplaceAsker asker);
bool askBeforeReplacing(const QString& lead, const ProductionState* incoming, const QString& whose);

// The show goes on while the operator reads a question: `ask` is asked
// `lead` and the words `wordsNow` gives (nothing when they name nothing),
// and when the operator goes on but what the replacement would stop,
// replace or drop is no longer what the question said (a recording stopped,
// the rundown moved on), asked again in the words that now hold, saying
// why. `asked` is what a question asked before said (the save question):
// then only the asking again is done. True when the operator goes on.
inline constexpr const char* kAskedAgain =
    "\n\nAsked again: the show on air changed while the question was open.";
bool askWhileTheWordsHold(const QString& lead, const std::function<ShowReplaceWords()>& wordsNow,
                          const ReplaceAsker& ask, const QStringList* asked = nullptr);

}  // namespace brv
