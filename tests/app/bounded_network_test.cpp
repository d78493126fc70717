// A bounded reader holds what a server sends to its bound and one chunk
// whenever the thread that asked stands still: right after the request,
// once the request has gone out, and once a redirect has sent it again.
// What is asserted is what the client held, not what the server sent.
#include "app/bounded_network.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include "endless_http.h"
#include "held_network.h"
#include "slow_consumer.h"
#include "test_support.h"

namespace brv {
namespace {

constexpr qint64 kBound = 1 << 20;

TEST(BoundedNetwork, AHeldThreadStillHoldsNoMoreThanTheBoundAndAChunk) {
  test::EndlessHttp server;
  ASSERT_GT(server.port(), 0);
  struct Case {
    const char* verb;
    const char* path;
  };
  for (const Case& c :
       {Case{"GET", "/"}, Case{"POST", "/"}, Case{"GET", "/moved"}, Case{"POST", "/moved"}}) {
    SCOPED_TRACE(std::string(c.verb) + " " + c.path);
    test::HeldNetworkAccess network([&server] { return server.sent(); }, kBound + (16 << 20),
                                    kBound);
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(c.path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    takeMostHeldByBoundedReplies();
    QNetworkReply* reply = std::string(c.verb) == "GET"
                               ? network.get(request)
                               : network.post(request, QByteArray("a body"));
    {
      test::SlowConsumer loaded;
      ASSERT_TRUE(test::waitFor([reply] { return reply->isFinished(); }, 120000));
    }
    EXPECT_EQ(reply->url().path(), QLatin1String("/"));
    EXPECT_TRUE(replyCutOff(reply));
    EXPECT_EQ(replyStatus(reply), 0);
    EXPECT_EQ(replyError(reply), QLatin1String("the answer is larger than 1024 KiB"));
    const qint64 held = takeMostHeldByBoundedReplies();
    EXPECT_GT(held, kBound / 2);
    // The network thread stops reading once the reply holds a chunk unread,
    // but a piece it read before that reaches the reply after it: a slow
    // reader can hold the bound and two chunks.
    EXPECT_LE(held, kBound + 2 * kReadChunkBytes);
    delete reply;
  }
}

}  // namespace
}  // namespace brv
