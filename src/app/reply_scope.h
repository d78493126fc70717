// The context object for lambdas connected to a QNetworkReply's signals.
//
// A reply being destroyed unhooks its connections onto a list of its own,
// and whichever thread next touches the reply's connections empties that
// list and frees the lambdas on it: the reply's worker on Qt's network
// thread, going as the request ends, is one of them. A lambda freed there
// after this thread ran it is ordered only by Qt's locks, which the thread
// sanitizer cannot see. A lambda whose context object goes first is freed
// at once, by the thread that deletes the context. So the lambdas of a
// reply take replyScope(reply, owner) as their context: the scope is
// deleted on the reply's thread as the reply's deleteLater comes due, just
// before the reply goes, or with `owner` (their captures' owner) if that
// goes first.
#pragma once

class QNetworkReply;
class QObject;

namespace brv {

// A new scope on the reply's thread (the thread that calls this, and
// `owner`'s when it is given), a child of `owner`.
QObject* replyScope(QNetworkReply* reply, QObject* owner = nullptr);

}  // namespace brv
