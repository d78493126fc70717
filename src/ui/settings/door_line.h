// A control door's state under its settings, as the door tells it: grey
// while it listens, red with the log's reason while it could not open,
// hidden while it is off. Follows the door as it opens and closes.
#pragma once

#include <QString>

class QLabel;

namespace brv {

QLabel* doorLine(const QString& door, const QString& objectName);

}  // namespace brv
