// The title image cache: local files (SVG rasters per size, re-checks,
// hostile paths) and web images from a loopback server started here.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/host_lookup.h"
#include "app/remote_requests.h"
#include "app/store.h"
#include "engine/engine_clock.h"
#include "support/test_support.h"
#include "titles/image_cache.h"
#include "titles/title_clock.h"

namespace brv::titles {
namespace {

const char* kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50"><rect width="100" height="50" fill="#f00"/></svg>)";

QByteArray pngBytes() {
  QImage img(4, 3, QImage::Format_ARGB32);
  img.fill(Qt::green);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>(1000000);
    setTitleClockSource(clock_);
  }
  void TearDown() override { setTitleClockSource(nullptr); }
  std::shared_ptr<ManualClock> clock_;
  QTemporaryDir dir_;
};

TEST_F(ImageCacheTest, LocalFilesAndSvgRasters) {
  const QString svg = dir_.filePath("logo.svg");
  ASSERT_TRUE(test::writeFile(svg, kSvg));
  const QImage a = loadImage("logo.svg", dir_.path(), QSize(200, 100));
  const QImage b = loadImage("logo.svg", dir_.path(), QSize(400, 200));
  EXPECT_EQ(a.size(), QSize(200, 100));
  EXPECT_EQ(b.size(), QSize(400, 200));
  EXPECT_EQ(loadImage(svg, "", QSize(0, 0)).size(), QSize(512, 256));
  EXPECT_EQ(loadImage(svg, "", QSize(9000, 9000)).size(), QSize(4096, 2048));
  EXPECT_EQ(loadImage("file://" + svg, "", QSize(200, 100)).pixel(100, 50), qRgb(255, 0, 0));

  // A changed file is seen at the next check, at most once a second.
  const int gen = imageGeneration();
  QFile f(svg);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(100), QFileDevice::FileModificationTime));
  f.close();
  loadImage(svg, "", QSize(200, 100));
  EXPECT_EQ(imageGeneration(), gen);
  clock_->advance(1001);
  loadImage(svg, "", QSize(200, 100));
  EXPECT_EQ(imageGeneration(), gen + 1);

  const QString png = dir_.filePath("p.png");
  ASSERT_TRUE(test::writeFile(png, pngBytes()));
  EXPECT_EQ(loadImage(png, "", {}).size(), QSize(4, 3));
}

TEST_F(ImageCacheTest, HostileLocalPaths) {
  const QString fifo = dir_.filePath("fifo.png");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  struct Case {
    QString ref;
  } cases[] = {{fifo}, {"/dev/zero"}, {QString("/etc/pass") + QChar(0) + "wd"}, {dir_.filePath("none.png")}, {""}};
  for (const Case& c : cases) EXPECT_TRUE(loadImage(c.ref, "", QSize(10, 10)).isNull());
}

class ImageServer {
 public:
  ImageServer() {
    server_.Get("/a.png", [this](const httplib::Request&, httplib::Response& r) {
      count("/a.png");
      const QByteArray b = pngBytes();
      r.set_content(b.toStdString(), "image/png");
    });
    server_.Get("/named.png", [this](const httplib::Request& q, httplib::Response& r) {
      count("/named.png");
      {
        std::lock_guard<std::mutex> lock(mutex_);
        hosts_.push_back(q.get_header_value("Host"));
      }
      r.set_content(pngBytes().toStdString(), "image/png");
    });
    server_.Get("/hop.png", [this](const httplib::Request& q, httplib::Response& r) {
      count("/hop.png");
      r.set_redirect(q.get_param_value("to"));
    });
    server_.Get("/d", [this](const httplib::Request&, httplib::Response& r) {
      count("/d");
      r.set_content(kSvg, "image/svg+xml");
    });
    server_.Get("/missing.png", [this](const httplib::Request&, httplib::Response& r) {
      count("/missing.png");
      r.status = 404;
      r.set_content(pngBytes().toStdString(), "image/png");  // a picture, but an error
    });
    server_.Get("/big.png", [this](const httplib::Request&, httplib::Response& r) {
      count("/big.png");
      r.set_content(std::string(40 * 1024 * 1024, 'x'), "image/png");
    });
    server_.Get("/redirect.png", [this](const httplib::Request&, httplib::Response& r) {
      count("/redirect.png");
      r.set_redirect("file:///etc/passwd");
    });
    server_.Get("/stall.png", [this](const httplib::Request&, httplib::Response& r) {
      count("/stall.png");
      std::unique_lock<std::mutex> lock(mutex_);
      release_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
      r.set_content("", "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ImageServer() {
    release();
    server_.stop();
    thread_.join();
  }
  // The stalled replies are given (empty).
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    release_.notify_all();
  }
  QString url(const char* path) const { return QString("http://127.0.0.1:%1%2").arg(port_).arg(path); }
  int requests(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[path];
  }
  int port() const { return port_; }
  std::vector<std::string> hosts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hosts_;
  }

 private:
  void count(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[path];
  }
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable release_;
  bool released_ = false;
  std::map<std::string, int> counts_;
  std::vector<std::string> hosts_;
};

TEST_F(ImageCacheTest, WebImages) {
  ImageServer server;
  // Not from a worker thread.
  std::thread worker([&] { EXPECT_TRUE(loadImage(server.url("/a.png"), "", {}).isNull()); });
  worker.join();
  test::processPending();
  EXPECT_EQ(server.requests("/a.png"), 0);

  const int gen = imageGeneration();
  EXPECT_TRUE(loadImage(server.url("/a.png"), "", {}).isNull());  // pending
  ASSERT_TRUE(test::waitFor([&] { return !loadImage(server.url("/a.png"), "", {}).isNull(); }));
  EXPECT_EQ(loadImage(server.url("/a.png"), "", {}).size(), QSize(4, 3));
  EXPECT_EQ(server.requests("/a.png"), 1);
  EXPECT_GT(imageGeneration(), gen);
  // An SVG body is found by its content, at two sizes.
  ASSERT_TRUE(test::waitFor([&] { return !loadImage(server.url("/d"), "", QSize(200, 100)).isNull(); }));
  EXPECT_EQ(loadImage(server.url("/d"), "", QSize(400, 200)).size(), QSize(400, 200));
  const QString upper = server.url("/d").replace("http://", "HTTP://");
  ASSERT_TRUE(test::waitFor([&] { return !loadImage(upper, "", QSize(20, 10)).isNull(); }));

  // Failures: asked once per back-off, the generation unchanged.
  for (const char* path : {"/missing.png", "/big.png", "/redirect.png"}) {
    const QString url = server.url(path);
    test::WarningLog log;
    loadImage(url, "", {});
    ASSERT_TRUE(test::waitFor([&] { return log.count(url + " not downloaded") == 1; })) << path;
    const int before = imageGeneration();
    for (int i = 0; i < 20; ++i) {
      EXPECT_TRUE(loadImage(url, "", {}).isNull()) << path;
      test::waitFor([] { return false; }, 10);
    }
    EXPECT_EQ(server.requests(path), 1) << path;
    EXPECT_EQ(imageGeneration(), before) << path;
    clock_->advance(30001);
    ASSERT_TRUE(test::waitFor([&] {
      loadImage(url, "", {});
      return server.requests(path) == 2;
    })) << path;
    test::waitFor([] { return false; }, 100);
  }
  // A stalled reply blocks nothing and is not asked again meanwhile.
  loadImage(server.url("/stall.png"), "", {});
  ASSERT_TRUE(test::waitFor([&] { return server.requests("/stall.png") == 1; }));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(loadImage(server.url("/stall.png"), "", {}).isNull());
  EXPECT_EQ(server.requests("/stall.png"), 1);
  // Ended here, the stalled download holds none of the places the next
  // test's downloads count.
  test::WarningLog log;
  server.release();
  EXPECT_TRUE(test::waitFor([&] { return log.count("stall.png not downloaded") == 1; }));
}

// Whatever pictures a caller names, the cache holds no more than its bound:
// the least recently used are dropped, a picture asked for at every paint
// stays, and a dropped one is read again when next asked for.
TEST_F(ImageCacheTest, HeldBytesStayWithinTheBound) {
  struct Bound {
    qint64 before;
    explicit Bound(qint64 bytes) : before(setHeldImageBound(bytes)) {}
    ~Bound() { setHeldImageBound(before); }
  } bound(1024 * 1024);
  auto picture = [&](const QString& name, QRgb colour) {
    QImage img(64, 64, QImage::Format_ARGB32);  // 16 KB decoded
    img.fill(colour);
    return img.save(dir_.filePath(name), "PNG");
  };
  ASSERT_TRUE(picture("shown.png", qRgb(0, 0, 255)));
  ASSERT_TRUE(test::writeFile(dir_.filePath("shown.svg"), kSvg));
  ASSERT_TRUE(picture("first.png", qRgb(0, 255, 0)));
  const QString shown = dir_.filePath("shown.png");
  const QString shownSvg = dir_.filePath("shown.svg");
  ASSERT_FALSE(loadImage(dir_.filePath("first.png"), "", {}).isNull());
  ASSERT_FALSE(loadImage(shown, "", {}).isNull());
  // The shown picture's file goes; it is not looked at again within the
  // second, so it stays on screen only while its entry is kept.
  ASSERT_TRUE(QFile::remove(shown));
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(picture(QString("p%1.png").arg(i), qRgb(i, 0, 0)));
    EXPECT_EQ(loadImage(QString("p%1.png").arg(i), dir_.path(), {}).pixel(0, 0), qRgb(i, 0, 0));
    loadImage(dir_.filePath(QString("none%1-%2.png").arg(i).arg(QString(200, 'x'))), "", {});
    EXPECT_EQ(loadImage(shownSvg, "", QSize(200 + i, 100)).width(), 200);  // a raster per size
    EXPECT_EQ(loadImage(shown, "", {}).pixel(0, 0), qRgb(0, 0, 255)) << i;
    ASSERT_LE(heldImageBytes(), 1024 * 1024) << i;
  }
  EXPECT_GT(heldImageBytes(), 0);
  const int gen = imageGeneration();
  EXPECT_EQ(loadImage(dir_.filePath("first.png"), "", {}).pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_GT(imageGeneration(), gen);  // read again

  // Web pictures count the same; a lower bound drops what lies past it.
  ImageServer server;
  for (int i = 0; i < 40; ++i) {
    const QString url = server.url("/a.png") + QString("?n=%1").arg(i);
    ASSERT_TRUE(test::waitFor([&] { return !loadImage(url, "", {}).isNull(); })) << i;
  }
  setHeldImageBound(64 * 1024);
  EXPECT_LE(heldImageBytes(), 64 * 1024);
}

// However many web pictures are asked for at once, at most eight are in
// flight, each bounded; the rest start as those end.
TEST_F(ImageCacheTest, AtMostEightDownloadsAreInFlight) {
  {
    ImageServer server;
    for (int i = 0; i < 20; ++i)
      loadImage(server.url("/stall.png") + QString("?n=%1").arg(i), "", {});
    ASSERT_TRUE(test::waitFor([&] { return server.requests("/stall.png") == 8; }));
    test::waitFor([] { return false; }, 200);
    for (int i = 0; i < 20; ++i)
      loadImage(server.url("/stall.png") + QString("?n=%1").arg(i), "", {});
    test::waitFor([] { return false; }, 200);
    EXPECT_EQ(server.requests("/stall.png"), 8);
  }
  // Once they ended, others start.
  ImageServer server;
  ASSERT_TRUE(
      test::waitFor([&] { return !loadImage(server.url("/a.png?after"), "", {}).isNull(); }));
}

// A picture a remote caller named connects to the address the rule
// approved for its name as the request is made, whatever the network stack
// would look up (here the name is known only to the application's
// resolver, which answers the listed server standing for the LAN), and
// its redirects are followed one by one, never into this machine.
TEST_F(ImageCacheTest, APictureARemoteCallerNamedGoesWhereTheRuleApproved) {
  ImageServer server;
  setHostResolverForTests([](const QString& name) -> QList<QHostAddress> {
    return name == "pic.example" ? QList<QHostAddress>{QHostAddress::LocalHost}
                                 : QList<QHostAddress>{};
  });
  Store::get().settings.web.localAddresses = {"127.0.0.1:" + std::to_string(server.port())};
  const QString named = QString("http://pic.example:%1/named.png").arg(server.port());
  noteRemoteCallersAddress(named);
  ASSERT_TRUE(test::waitFor([&] { return !loadImage(named, "", {}).isNull(); }));
  EXPECT_EQ(server.hosts(),
            std::vector<std::string>{"pic.example:" + std::to_string(server.port())});

  const QString hop = QString("http://pic.example:%1/hop.png?to=%2").arg(server.port());
  const QString followed = hop.arg(named + "%3Fagain");
  noteRemoteCallersAddress(followed);
  ASSERT_TRUE(test::waitFor([&] { return !loadImage(followed, "", {}).isNull(); }));
  EXPECT_EQ(server.hosts().size(), 2u);
  const QString inward = hop.arg("http://127.0.0.1:1/x.png");
  noteRemoteCallersAddress(inward);
  test::WarningLog log;
  loadImage(inward, "", {});
  ASSERT_TRUE(
      test::waitFor([&] { return log.count("redirected to an address of this machine") == 1; }));
  Store::get().settings.web.localAddresses.clear();
  setHostResolverForTests({});
}

}  // namespace
}  // namespace brv::titles
