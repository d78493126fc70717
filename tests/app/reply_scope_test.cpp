// The lambdas connected to a reply with its scope go on the reply's thread
// as its deleteLater comes due, while the reply still stands (not later,
// from the list the reply leaves behind, which Qt's network thread may
// empty), and with their owner when that goes first.
#include "app/reply_scope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <memory>

#include "endless_http.h"
#include "test_support.h"

namespace brv {
namespace {

// Notes the thread a lambda's captures are freed on, and whether the reply
// still stood then.
struct Freed {
  bool done = false;
  bool onThisThread = false;
  bool replyStood = false;
};

std::shared_ptr<int> watch(Freed& freed, const QPointer<QNetworkReply>& reply) {
  QThread* here = QThread::currentThread();
  return std::shared_ptr<int>(new int(0), [&freed, reply, here](int* p) {
    delete p;
    freed = {true, QThread::currentThread() == here, !reply.isNull()};
  });
}

TEST(ReplyScope, LambdasGoOnTheRepliesThreadBeforeTheReplyOrWithTheirOwner) {
  test::EndlessHttp server;
  ASSERT_GT(server.port(), 0);
  const QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port())));

  for (const bool ownerFirst : {false, true}) {
    SCOPED_TRACE(ownerFirst ? "the owner goes first" : "the reply goes first");
    // A network access of each half's own, whose end closes its connection:
    // Qt's network thread may read an aborted answer on to its end (256 MiB
    // here) before it lets the connection go, and the server answers one
    // connection at a time, so the next half's request would wait for that.
    QNetworkAccessManager network;
    // Before the owner and the reply, so a half that stops early frees the
    // lambda while what it notes into still stands.
    Freed freed;
    int ran = 0;
    auto owner = std::make_unique<QObject>();
    QPointer<QNetworkReply> reply = network.get(request);
    QObject::connect(reply, &QNetworkReply::readyRead, replyScope(reply, owner.get()),
                     [guard = watch(freed, reply), &ran] { ++ran; });
    ASSERT_TRUE(test::waitFor([&] { return ran > 0; }, 60000));
    if (ownerFirst) {
      owner.reset();
      EXPECT_TRUE(freed.done);
      const int before = ran;
      ASSERT_TRUE(test::waitFor([&] { return reply->bytesAvailable() > 0; }, 60000));
      reply->readAll();
      ASSERT_TRUE(test::waitFor([&] { return reply->bytesAvailable() > 0; }, 60000));
      EXPECT_EQ(ran, before);
    }
    reply->abort();
    reply->deleteLater();
    ASSERT_TRUE(test::waitFor(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return reply.isNull();
        },
        60000));
    EXPECT_TRUE(freed.done);
    EXPECT_TRUE(freed.onThisThread);
    EXPECT_TRUE(freed.replyStood);
  }
}

}  // namespace
}  // namespace brv
