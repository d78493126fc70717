// One HTTP GET over a socket of its own, for a reader that must hold its
// bound however loaded the machine: the socket is read on this thread, a
// chunk at a time, only as the answer is taken, so nothing reads ahead of
// it and what the server sends past that waits in the kernel. A reply of
// the network stack is read on the stack's own thread, which may read far
// ahead before the bound reaches it (a request on a connection kept open
// from an earlier answer is sent and answered there at once).
//
// HTTP/1.1, one request per connection, no content coding; a redirect is
// not followed: its answer carries the target, for the caller to judge and
// ask again. The request's URL names where to connect (for a pinned
// request, the approved address); its raw headers are sent as they are (a
// Host header set on it replaces the URL's), and over TLS its peer verify
// name, when set, is the name the certificate is verified against.
#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

namespace brv {

struct BoundedAnswer {
  // The HTTP status: 0 when no whole answer came or the bound cut it off.
  int status = 0;
  // A redirect's Location, as the server wrote it (to resolve against
  // where the request stands).
  QUrl location;
  // The answer's validators (ETag, Last-Modified), for a conditional
  // request of the same address later; empty when it gave none.
  QByteArray etag, lastModified;
  QByteArray body;
  // Why it failed (empty for a whole answer, whatever its status).
  QString error;
  bool cutOff = false;    // the body passed the bound
  bool timedOut = false;  // no byte came for the request's transfer timeout
};

// Sends `request` (http or https) and calls `done` once, on this thread
// from its event loop (never within this call), never after `receiver` is
// gone. A body past `maxBytes`, as declared or as
// it arrives, ends the answer at once (cutOff). A transfer timeout of 0
// waits 30 s.
void boundedGet(QObject* receiver, const QNetworkRequest& request, qint64 maxBytes,
                std::function<void(BoundedAnswer)> done);

}  // namespace brv
