// A data source a remote caller brought in (a preset it opened) reads only
// the files a remote caller may read and no address of this machine; the
// operator's own sources read anything.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <thread>

#include "app/bounded_network.h"
#include "app/host_lookup.h"
#include "app/paths.h"
#include "app/store.h"
#include "endless_http.h"
#include "path_flipper.h"
#include "slow_consumer.h"
#include "state/call_origin.h"
#include "test_support.h"
#include "titles/datasources/data_loader.h"

namespace brv::datasources {
namespace {

class RemoteDataSources : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    savedHome = qgetenv("HOME");
    savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(root.path() + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + "/home/.config"));
    Paths::setDataDirOverride(root.path() + "/data");
    for (const char* folder : {"/home/Documents", "/data", "/outside"})
      ASSERT_TRUE(QDir().mkpath(root.path() + folder));
    for (const char* file :
         {"/home/Documents/teams.csv", "/outside/teams.csv", "/data/credentials.csv"})
      ASSERT_TRUE(test::writeFile(root.path() + file, "Name\nEagles\nBears\n"));
  }
  void TearDown() override {
    Paths::setDataDirOverride({});
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
  }

  // What a load answers: its error, or "loaded" with its rows, or "waiting"
  // while a request is under way. A remote caller's file, read off this
  // thread, is waited for.
  std::string loadOf(const std::string& url, bool remote) {
    DataSource source;
    source.id = "s";
    source.name = "Teams";
    source.type = "Excel/CSV";
    source.url = url;
    if (remote) source.origin = CallOrigin::Remote;
    std::string answer = "waiting";
    loadDataSource(
        &receiver, source, [&answer](std::vector<DataTable> tables, const QString& error) {
          answer = !error.isEmpty()
                       ? error.toStdString()
                       : "loaded " + std::to_string(tables.empty() ? 0 : tables[0].rows.size());
        });
    if (remote && url.rfind("http", 0) != 0) {
      EXPECT_TRUE(test::waitFor([&] { return answer != "waiting"; }));
    }
    return answer;
  }

  // A remote caller's source at `url`, loaded to its end: as loadOf says.
  std::string remoteLoad(const std::string& url) {
    DataSource source;
    source.id = "s";
    source.type = "Excel/CSV";
    source.url = url;
    source.origin = CallOrigin::Remote;
    std::string answer = "waiting";
    loadDataSource(&receiver, source,
                   [&answer](std::vector<DataTable> tables, const QString& error) {
                     answer = !error.isEmpty() ? error.toStdString()
                                               : "loaded " + std::to_string(tables[0].rows.size());
                   });
    EXPECT_TRUE(test::waitFor([&] { return answer != "waiting"; }));
    return answer;
  }

  QTemporaryDir root;
  QByteArray savedHome, savedConfig;
  QObject receiver;
};

TEST_F(RemoteDataSources, ReadOnlyWhatARemoteCallerMayRead) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  const std::string own = root.path().toStdString();
  const std::string local =
      "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/teams.csv";
  struct Case {
    std::string url;
    std::string remote;  // what a remote caller's source answers at once
  } cases[] = {
      {own + "/home/Documents/teams.csv", "loaded 2"},
      {"file://" + own + "/home/Documents/teams.csv", "loaded 2"},
      {own + "/outside/teams.csv", own + "/outside/teams.csv: not a file a remote caller may read"},
      {own + "/data/credentials.csv",
       own + "/data/credentials.csv: not a file a remote caller may read"},
      {own + "/home/Documents/../../outside/teams.csv",
       own + "/home/Documents/../../outside/teams.csv: not a file a remote caller may read"},
      {local, local + ": not an address a remote caller may open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(loadOf(c.url, true), c.remote);
    // The operator's own source reads it.
    if (c.url != local) {
      EXPECT_EQ(loadOf(c.url, false), "loaded 2");
    }
  }
  // Nothing asked the address.
  EXPECT_FALSE(server.hasPendingConnections());
}

// A remote caller's file is read and parsed off this thread: its load
// answers later, from the event loop, and never once its receiver is gone;
// the operator's answers at once.
TEST_F(RemoteDataSources, ARemoteCallersFileIsParsedOffThisThread) {
  DataSource source;
  source.id = "s";
  source.type = "Excel/CSV";
  source.url = root.path().toStdString() + "/home/Documents/teams.csv";
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote" : "operator");
    source.origin = remote ? CallOrigin::Remote : CallOrigin::Local;
    std::string answer = "waiting";
    std::thread::id parsedOn;
    loadDataSource(&receiver, source, [&](std::vector<DataTable> tables, const QString& error) {
      parsedOn = std::this_thread::get_id();
      answer =
          error.isEmpty() ? "loaded " + std::to_string(tables[0].rows.size()) : error.toStdString();
    });
    EXPECT_EQ(answer, remote ? "waiting" : "loaded 2");
    EXPECT_TRUE(test::waitFor([&] { return answer != "waiting"; }));
    EXPECT_EQ(answer, "loaded 2");
    EXPECT_EQ(parsedOn, std::this_thread::get_id()) << "answered on this thread";
  }
  bool heard = false;
  {
    QObject gone;
    loadDataSource(&gone, source,
                   [&heard](std::vector<DataTable>, const QString&) { heard = true; });
  }
  std::string later = "waiting";
  loadDataSource(&receiver, source,
                 [&later](std::vector<DataTable>, const QString&) { later = "done"; });
  EXPECT_TRUE(test::waitFor([&] { return later != "waiting"; }));
  EXPECT_FALSE(heard) << "a receiver gone hears nothing";
}

// A remote caller's file is the file read: while a local program swaps its
// name (or its folder) between the file and a link to one outside, each
// load reads the file inside (one row) or nothing, never the two rows of
// the file outside.
TEST_F(RemoteDataSources, AFileSwappedForALinkNeverLoadsWhatTheLinkLeadsTo) {
  const QString documents = root.path() + "/home/Documents";
  using Kind = test::PathFlipper::Kind;
  struct Case {
    const char* what;
    Kind kind;
    QString named, opened, target;
  } cases[] = {
      {"the file", Kind::File, documents + "/flip.csv", documents + "/flip.csv",
       root.path() + "/outside/teams.csv"},
      {"its folder", Kind::Folder, documents + "/deck", documents + "/deck/teams.csv",
       root.path() + "/outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int inside = 0, leaked = 0;
    {
      test::PathFlipper flip(c.kind, c.named, "Name\nEagles\n", c.target, "teams.csv");
      for (int i = 0; flip.more(i, 300, 100, inside > 0); ++i) {
        const std::string answer = loadOf(c.opened.toStdString(), true);
        inside += answer == "loaded 1";
        leaked += answer == "loaded 2";
      }
    }
    EXPECT_EQ(leaked, 0) << inside << " loads of the file inside";
    EXPECT_GT(inside, 0);
  }
}

// A server elsewhere may not send the request into this machine: here the
// listed address stands for elsewhere, and its redirect to an unlisted
// port of this machine is not followed.
TEST_F(RemoteDataSources, ARedirectIntoThisMachineIsNotFollowed) {
  QTcpServer inside, redirecting;
  ASSERT_TRUE(inside.listen(QHostAddress::LocalHost));
  ASSERT_TRUE(redirecting.listen(QHostAddress::LocalHost));
  const QByteArray to =
      "http://127.0.0.1:" + QByteArray::number(inside.serverPort()) + "/teams.csv";
  QObject::connect(&redirecting, &QTcpServer::newConnection, [&redirecting, to] {
    QTcpSocket* socket = redirecting.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, to] {
      socket->readAll();
      socket->write("HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n");
      socket->flush();
    });
  });
  Store::get().settings.web.localAddresses = {"127.0.0.1:" +
                                              std::to_string(redirecting.serverPort())};
  for (const bool remote : {true, false}) {
    DataSource source;
    source.id = "s";
    source.type = "Excel/CSV";
    source.url = "http://127.0.0.1:" + std::to_string(redirecting.serverPort()) + "/teams.csv";
    if (remote) source.origin = CallOrigin::Remote;
    QString error = "waiting";
    loadDataSource(&receiver, source,
                   [&error](std::vector<DataTable>, const QString& e) { error = e; });
    ASSERT_TRUE(test::waitFor([&] { return error != "waiting"; }));
    EXPECT_EQ(error.toStdString(), source.url + ": redirected to an address of this machine");
  }
  EXPECT_FALSE(inside.hasPendingConnections());
  Store::get().settings.web.localAddresses.clear();
}

// A server that answers a data source with 200 and a body without end: the
// load fails at the source's bound (for a CSV the most a text within a
// source's 8 MB of cells takes, not the 64 MiB of a workbook or markup),
// for the operator's source and a remote caller's alike, directly or behind a redirect, and however
// slowly this thread takes what arrives, even held still right after the request, the client holds
// no more than the bound and two chunks of it, whether the redirect's connection closed or was kept
// open for the next request.
TEST_F(RemoteDataSources, AnEndlessAnswerEndsAtTheBound) {
  test::EndlessHttp server;
  ASSERT_GT(server.port(), 0);
  Store::get().settings.web.localAddresses = {"127.0.0.1:" + std::to_string(server.port())};
  struct Case {
    bool remote;
    const char* path;
  };
  for (const Case& c : {Case{false, "/teams.csv"}, Case{true, "/teams.csv"}, Case{false, "/moved"},
                        Case{true, "/moved"}, Case{false, "/kept"}, Case{true, "/kept"}}) {
    SCOPED_TRACE(std::string(c.remote ? "remote " : "operator ") + c.path);
    const int ended = server.ended();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + c.path;
    DataSource source;
    source.id = "s";
    source.type = "Excel/CSV";
    source.url = url;
    if (c.remote) source.origin = CallOrigin::Remote;
    QString error = "waiting";
    takeMostHeldByBoundedReplies();
    {
      test::SlowConsumer loaded(1);
      loadDataSource(&receiver, source,
                     [&error](std::vector<DataTable>, const QString& e) { error = e; });
      // This thread stands still right after the request, until the server
      // has sent 16 MiB past the bound or a second has passed.
      const std::int64_t from = server.sent();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (server.sent() - from < kMaxTextContentBytes + (16 << 20) &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_TRUE(test::waitFor([&] { return error != "waiting"; }, 120000));
    }
    EXPECT_EQ(error.toStdString(), "Content larger than 20 MiB");
    const qint64 most = takeMostHeldByBoundedReplies();
    EXPECT_GT(most, kMaxTextContentBytes / 2);
    EXPECT_LE(most, kMaxTextContentBytes + 2 * readChunkBytes(kMaxTextContentBytes));
    EXPECT_TRUE(test::waitFor([&] { return server.ended() > ended; }, 30000));
  }
  Store::get().settings.web.localAddresses.clear();
}

// A source refused for its size is not read again while it stands so: a
// feed whose server says it is unchanged is refused at once with none of
// its body sent again, and the operator's file of the same size and time is
// not read; once either changes it is read, and loads.
TEST_F(RemoteDataSources, ASourceRefusedForItsSizeIsNotFetchedAgainUntilItChanges) {
  // 40,000 rows of 230 characters: 9.2 MB of text, past a source's 8 MB.
  QByteArray big = "Name\n";
  for (int r = 0; r < 40000; ++r) big += QByteArray(230, 'a' + r % 26) + '\n';
  const QByteArray small = "Name\nEagles\n";
  const std::string refusal = "The data source has more than 8 MB of text";

  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QByteArray etag = "\"v1\"", body = big;
  int bodies = 0, unchanged = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = server.nextPendingConnection();
    auto request = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, request] {
      *request += socket->readAll();
      if (!request->contains("\r\n\r\n")) return;
      if (request->contains("If-None-Match: " + etag + "\r\n")) {
        ++unchanged;
        socket->write("HTTP/1.1 304 Not Modified\r\nETag: " + etag +
                      "\r\nConnection: close\r\n\r\n");
      } else {
        ++bodies;
        socket->write("HTTP/1.1 200 OK\r\nETag: " + etag + "\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
      }
      socket->disconnectFromHost();
    });
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/feed.csv";
  const auto fetched = [&] {
    std::string answer = loadOf(url, false);
    EXPECT_TRUE(test::waitFor([&] { return answer != "waiting"; }, 60000));
    return answer;
  };
  EXPECT_EQ(fetched(), refusal);
  EXPECT_EQ(bodies, 1);
  EXPECT_EQ(fetched(), refusal) << "refused again, unread";
  EXPECT_EQ(fetched(), refusal);
  EXPECT_EQ(bodies, 1);
  EXPECT_EQ(unchanged, 2);
  etag = "\"v2\"";
  body = small;
  EXPECT_EQ(fetched(), "loaded 1");
  EXPECT_EQ(bodies, 2);

  // The operator's file: refused, then written over with blank lines of
  // the same size at the same time, which would load if it were read.
  const QString path = root.path() + "/home/Documents/big.csv";
  ASSERT_TRUE(test::writeFile(path, big));
  EXPECT_EQ(loadOf(path.toStdString(), false), refusal);
  const QDateTime written = QFileInfo(path).lastModified();
  ASSERT_TRUE(test::writeFile(path, "Name\n" + QByteArray(big.size() - 5, '\n')));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(written, QFileDevice::FileModificationTime));
  }
  EXPECT_EQ(loadOf(path.toStdString(), false), refusal) << "refused again, unread";
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(written.addSecs(1), QFileDevice::FileModificationTime));
  }
  EXPECT_EQ(loadOf(path.toStdString(), false), "loaded 0");
}

// A remote caller's source connects to the address the check approved for
// its name, whatever the network stack would look up: here the name is
// known only to the application's resolver, which answers the listed
// server that stands for the LAN. The server sees the name in the Host
// header; a redirect to a name that answers loopback is not followed.
TEST_F(RemoteDataSources, TheConnectionGoesWhereTheCheckLooked) {
  QTcpServer lan, inside;
  ASSERT_TRUE(lan.listen(QHostAddress::LocalHost));
  ASSERT_TRUE(inside.listen(QHostAddress::LocalHost));
  setHostResolverForTests([](const QString& name) -> QList<QHostAddress> {
    if (name == "feed.example") return {QHostAddress::LocalHost};
    if (name == "moved.example") return {QHostAddress("::1")};
    return {};
  });
  const QByteArray port = QByteArray::number(lan.serverPort());
  QByteArrayList hosts;
  QObject::connect(&lan, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = lan.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
      const QByteArray request = socket->readAll();
      const int at = request.indexOf("\r\nHost: ");
      hosts << request.mid(at + 8, request.indexOf("\r\n", at + 2) - at - 8);
      if (request.startsWith("GET /moved"))
        socket->write("HTTP/1.1 302 Found\r\nLocation: http://moved.example:" +
                      QByteArray::number(inside.serverPort()) +
                      "/teams.csv\r\nContent-Length: 0\r\n\r\n");
      else
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Length: 18\r\nConnection: "
            "close\r\n\r\nName\nEagles\nBears\n");
      socket->flush();
    });
  });
  Store::get().settings.web.localAddresses = {"127.0.0.1:" + port.toStdString()};
  auto load = [&](const std::string& path) {
    return remoteLoad("http://feed.example:" + port.toStdString() + path);
  };
  EXPECT_EQ(load("/teams.csv"), "loaded 2");
  EXPECT_EQ(hosts, QByteArrayList{"feed.example:" + port});
  EXPECT_EQ(load("/moved.csv"), "http://feed.example:" + port.toStdString() +
                                    "/moved.csv: redirected to an address of this machine");
  EXPECT_EQ(hosts.size(), 2);
  EXPECT_FALSE(inside.hasPendingConnections());
  Store::get().settings.web.localAddresses.clear();
  setHostResolverForTests({});
}

// Over TLS the pinned request asks for the name and verifies the server's
// certificate against it, not against the address it connects to.
TEST_F(RemoteDataSources, APinnedTlsRequestVerifiesTheName) {
  QTemporaryDir keys;
  const QString keyFile = keys.filePath("key.pem"), certFile = keys.filePath("cert.pem");
  QProcess openssl;
  openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile,
                            "-out", certFile, "-days", "2", "-subj", "/CN=feed.example", "-addext",
                            "subjectAltName=DNS:feed.example"});
  if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) GTEST_SKIP() << "no openssl";
  QFile certText(certFile), keyText(keyFile);
  ASSERT_TRUE(certText.open(QIODevice::ReadOnly) && keyText.open(QIODevice::ReadOnly));
  const QSslCertificate certificate(certText.readAll());
  QSslConfiguration served = QSslConfiguration::defaultConfiguration();
  served.setLocalCertificate(certificate);
  served.setPrivateKey(QSslKey(keyText.readAll(), QSsl::Rsa));
  QSslServer server;
  server.setSslConfiguration(served);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&server] {
    QTcpSocket* socket = server.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
      socket->readAll();
      socket->write(
          "HTTP/1.1 200 OK\r\nContent-Length: 18\r\nConnection: "
          "close\r\n\r\nName\nEagles\nBears\n");
      socket->flush();
    });
  });
  // The application trusts the test's certificate, made for the name only.
  const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
  QSslConfiguration trusting = saved;
  trusting.addCaCertificate(certificate);
  QSslConfiguration::setDefaultConfiguration(trusting);
  setHostResolverForTests([](const QString& name) -> QList<QHostAddress> {
    return name == "feed.example" ? QList<QHostAddress>{QHostAddress::LocalHost}
                                  : QList<QHostAddress>{};
  });
  const std::string port = std::to_string(server.serverPort());
  Store::get().settings.web.localAddresses = {"127.0.0.1:" + port};
  EXPECT_EQ(remoteLoad("https://feed.example:" + port + "/teams.csv"), "loaded 2");
  QSslConfiguration::setDefaultConfiguration(saved);
  Store::get().settings.web.localAddresses.clear();
  setHostResolverForTests({});
}

}  // namespace
}  // namespace brv::datasources
