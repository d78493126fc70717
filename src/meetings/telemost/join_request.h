// The REST join: one GET of the Telemost front's connection endpoint for a
// meeting link, read into join parameters or into a text for the operator.
#pragma once

#include <QNetworkRequest>
#include <QString>
#include <functional>

#include "meetings/telemost/links.h"

class QObject;

namespace brv {
class BoundedNetworkAccess;
}

namespace brv::telemost {

// (parameters, empty error) on success; (default parameters, the error
// text, whether the meeting's waiting room holds us) otherwise.
using JoinDone = std::function<void(JoinInfo, QString, bool)>;

// How long a join waits for the front's whole answer.
inline constexpr int kJoinTimeoutMs = 15000;

// The request of one join (a new idempotency key each time).
QNetworkRequest joinRequest(const QString& link, const QString& displayName, int timeoutMs = kJoinTimeoutMs);

// `done` runs once, in `context`'s thread, unless `context` goes first.
void requestJoin(BoundedNetworkAccess& manager, const QString& link, const QString& displayName,
                 QObject* context, JoinDone done, int timeoutMs = kJoinTimeoutMs);

// The client instance id of this program run.
const std::string& instanceId();

}  // namespace brv::telemost
