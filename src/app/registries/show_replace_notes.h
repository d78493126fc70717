// What replacing the show on air stops or changes besides the outputs
// (a running rundown, a running play list), said as one sentence each in the
// question the operator is asked before a restore. Features add their note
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
// is not known) and answers the empty text when replacing the show changes
// nothing of the feature's.
using Note = std::function<QString(const ProductionState* incoming)>;

void add(const std::string& owner, Note note);
void remove(const std::string& owner);
// The sentences that apply now, in the order their owners were added.
QStringList now(const ProductionState* incoming = nullptr);

}  // namespace brv::ShowReplaceNotes
