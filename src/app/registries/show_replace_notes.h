// What replacing the show on air stops or changes besides the outputs
// (a running rundown, a running play list), said as one sentence each in the
// question the operator is asked before the show is replaced (a restore, an
// open, an Undo of an open; app/show_replace_words.h). Features add their note
// at start and take it away at stop; GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace brv {
struct ProductionState;
}

namespace brv::ShowReplaceNotes {

// `note` is given the show that would take this one's place (null when it
// is not known yet: an open asks before its file is read) and the words
// that name whose show it is ("this version's", "the preset's"), and
// answers the empty text when replacing the show changes nothing of the
// feature's.
using Note = std::function<QString(const ProductionState* incoming, const QString& whose)>;

void add(const std::string& owner, Note note);
void remove(const std::string& owner);
// The sentences that apply now, in the order their owners were added.
QStringList now(const ProductionState* incoming = nullptr,
                const QString& whose = QStringLiteral("this version's"));

}  // namespace brv::ShowReplaceNotes
