// Looking a host name up without holding the caller for long: the system's
// resolver runs on a worker of its own and the caller waits a bounded time
// for it. Answers are kept a few seconds, so a lookup that ends after its
// caller gave up still serves the next one. Any thread.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace brv {

// How long a caller waits for a name's answer: long enough for a resolver on
// this machine or the LAN, short enough that a check made on the GUI thread
// holds a frame up only briefly when a name server does not answer.
inline constexpr int kHostLookupWaitMs = 250;

// The addresses `name` resolves to: empty when it does not resolve, nullopt
// when the answer has not come within `waitMs` of the lookup's start (or
// while that lookup still runs).
std::optional<QList<QHostAddress>> lookUpHost(const QString& name, int waitMs = kHostLookupWaitMs);

// Replaces the system's resolver (which runs on the worker, and answers
// with the addresses, empty when the name does not resolve), for tests; an
// empty function restores it. Either way the kept answers are forgotten.
using HostResolver = std::function<QList<QHostAddress>(const QString& name)>;
void setHostResolverForTests(HostResolver resolver);

}  // namespace brv
