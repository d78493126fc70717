// What replacing the show on air stops or changes besides the outputs
// (a running rundown), said as one sentence each in the question the
// operator is asked before a restore. Features add their note at start and
// take it away at stop; GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace brv::ShowReplaceNotes {

// `note` answers the empty text when replacing the show changes nothing
// of the feature's.
void add(const std::string& owner, std::function<QString()> note);
void remove(const std::string& owner);
// The sentences that apply now, in the order their owners were added.
QStringList now();

}  // namespace brv::ShowReplaceNotes
