// Every answer this program reads from a server over HTTP (a meeting
// client's REST and join answers, a data source, a picture, a cloud call)
// is read through a BoundedNetworkAccess: a reply whose body passes the
// manager's bound, as its server declares it or as it arrives (chunked
// without end, or without a length), is cut off at once. The body is taken
// from the reply a chunk at a time as it arrives, and the network thread
// reads no further while a chunk waits, from the moment the request
// starts (the network thread is told so itself, before it connects), so
// what a server sends takes no more memory than the bound and one chunk,
// however slow the thread that takes it and wherever it stands still; the reply ends as a failure
// that says why (replyStatus 0, replyError "the answer is larger than ..."). Read a bounded reply's
// body with replyBody only.
//
// A redirect the network stack follows itself starts its next request
// inside the stack, where the bound reaches it only in a queued call after
// that request has started: a loaded machine can let the network thread
// read far ahead in between. So a reader asks for ManualRedirectPolicy and
// follows each redirect with a request of its own (its answer's
// RedirectionTargetAttribute), bounded in the turn it is made, judged as
// the first one was and counted against its own limit of hops.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>

class QNetworkReply;

namespace brv {

// The bound of an answer to a request of this program: JSON, an SDP, a
// config page.
inline constexpr qint64 kMaxAnswerBytes = 4LL << 20;
// What the network thread reads ahead of a bounded reply's reader: at least
// kReadChunkBytes, and for a large bound a 64th of it, up to 1 MiB, so that
// a long answer takes a few dozen turns of the reader's thread, not a
// thousand.
inline constexpr qint64 kReadChunkBytes = 64LL << 10;
qint64 readChunkBytes(qint64 maxBytes);

class BoundedNetworkAccess : public QNetworkAccessManager {
 public:
  explicit BoundedNetworkAccess(QObject* parent = nullptr, qint64 maxBytes = kMaxAnswerBytes);
  qint64 maxBytes() const { return maxBytes_; }

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                               QIODevice* outgoingData) override;
  // Called between the making of a request and the reply's bound, where a
  // held thread once let the network thread read the whole answer ahead;
  // tests hold the thread here.
  virtual void requestMade(QNetworkReply*) {}

 private:
  qint64 maxBytes_;
};

// Sets the bound of a reply of a BoundedNetworkAccess (in place of the
// manager's) to `maxBytes`, in the turn the request was made. A reply of
// another manager is bounded too, but only from this call on: its network
// thread may have read ahead of it before, so readers take their replies
// from a BoundedNetworkAccess.
void boundReply(QNetworkReply* reply, qint64 maxBytes);
// Whether the bound cut `reply` off.
bool replyCutOff(const QNetworkReply* reply);
// For tests: the most body bytes one bounded reply held at once (those
// taken and those waiting to be) since the last call, on any thread.
qint64 takeMostHeldByBoundedReplies();
// What a bounded reader of its own (app/bounded_get.h) holds now, counted
// with the replies' for takeMostHeldByBoundedReplies.
void noteHeldByBoundedReader(qint64 bytes);
// The HTTP status of a finished reply: 0 when no answer came or the bound
// cut it off.
int replyStatus(const QNetworkReply* reply);
// The body of a finished reply (taken once): empty when the bound cut it off.
QByteArray replyBody(QNetworkReply* reply);
// Why a reply without a status failed: the bound, or the network's reason.
QString replyError(const QNetworkReply* reply);

}  // namespace brv
