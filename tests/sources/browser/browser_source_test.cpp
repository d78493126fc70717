// A browser source on real pages under Xvfb: the page fills frames of the
// set size, CSS arrives verbatim in every document, a click lands where it
// is aimed, and a killed page process is reloaded.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QNetworkDatagram>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEngineView>
#include <chrono>
#include <thread>

#include "app/host_lookup.h"
#include "browser_test_support.h"
#include "page_server.h"
#include "sources/browser/browser_environment.h"
#include "sources/browser/browser_page.h"
#include "sources/browser/page_events.h"
#include "state/input_origin.h"

namespace brv::test {
namespace {

using BrowserSource = BrowserFixture;

constexpr const char* kGreen = "data:text/html,<body style='margin:0;background:%2300FF00'>";

// Runs a script in the page and waits for its result as text.
QString evaluate(browser::WebBrowserSource& source, const QString& script) {
  QString result;
  bool done = false;
  source.page()->runJavaScript(script, [&](const QVariant& v) {
    result = v.toString();
    done = true;
  });
  waitFor([&] { return done; }, 10000);
  return result;
}

TEST_F(BrowserSource, ThePageColourFillsFramesOfTheSetSize) {
  browser::WebBrowserSource& source = startPage("web", kGreen, 320, 180);
  ASSERT_TRUE(waitForPixel(source, 160, 90, {0, 255, 0}));
  const auto frame = source.feed->current();
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 180);
  EXPECT_EQ(pixel(source, 0, 0), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(pixel(source, 319, 179), (std::array<int, 3>{0, 255, 0}));
  ASSERT_TRUE(waitFor([&] { return !infos.empty(); }));
  EXPECT_TRUE(infos.back().clearError);
  EXPECT_EQ(infos.back().width, 320);
}

// A page is grabbed when it has drawn anew: one whose counter changes once
// a second costs a few grabs a second, not the clock's 30, and each change
// reaches the feed; an animated one is grabbed and published at the clock's
// rate.
TEST_F(BrowserSource, APageIsGrabbedWhenItHasDrawnAnew) {
  browser::WebBrowserSource& counting = startPage(
      "counting",
      "data:text/html,<body style='margin:0;background:%23000;color:%23fff;font-size:80px'>"
      "<div id=n>0</div><script>var n=0;setInterval(function(){"
      "document.getElementById('n').textContent=++n;},1000)</script>");
  browser::WebBrowserSource& animated = startPage(
      "animated",
      "data:text/html,<body style='margin:0'><script>var h=0;function f(){h=(h+8)&255;"
      "document.body.style.background='rgb('+h+',0,0)';requestAnimationFrame(f);}f();</script>");
  ASSERT_TRUE(waitFor([&] { return counting.published() > 1 && animated.published() > 1; }, 30000));
  const int grabs = counting.grabs(), published = counting.published();
  const int animatedPublished = animated.published();
  QElapsedTimer clock;
  clock.start();
  // Waited for rather than timed: a loaded machine draws the pages later.
  EXPECT_TRUE(waitFor([&] { return animated.published() - animatedPublished >= 40; }, 60000));
  EXPECT_TRUE(waitFor(
      [&] { return clock.elapsed() >= 3000 && counting.published() - published >= 2; }, 60000));
  // Grabbed at the clock's rate it would be about 30 a second.
  const double seconds = static_cast<double>(clock.elapsed()) / 1000;
  EXPECT_LE(counting.grabs() - grabs, 4 * seconds + 4) << seconds << " s";
}

// Taking a page's picture draws nothing: its scene draws Chromium's frames
// once, in software, and the grab takes what it drew. Drawn again by each
// grab on the GUI thread (and through the GPU the program draws with), the
// pages held up the production's frames.
TEST_F(BrowserSource, AGrabTakesWhatThePageDrewWithoutDrawingItAgain) {
  browser::WebBrowserSource& animated = startPage(
      "animated",
      "data:text/html,<body style='margin:0'><script>var h=0;function f(){h=(h+8)&255;"
      "document.body.style.background='rgb('+h+',0,0)';requestAnimationFrame(f);}f();</script>");
  ASSERT_TRUE(waitFor([&] { return animated.published() > 1; }, 30000));
  auto* quick = qobject_cast<QQuickWidget*>(animated.view()->focusProxy());
  ASSERT_TRUE(quick && quick->quickWindow());
  EXPECT_EQ(quick->quickWindow()->rendererInterface()->graphicsApi(),
            QSGRendererInterface::Software);
  bool grabbing = false;
  int drawnInGrab = 0;
  QObject::connect(
      quick->quickWindow(), &QQuickWindow::afterRendering, quick,
      [&] { drawnInGrab += grabbing ? 1 : 0; }, Qt::DirectConnection);
  const int before = animated.grabs();
  // The animated page draws between the ticks, so that each tick grabs.
  EXPECT_TRUE(waitFor(
      [&] {
        grabbing = true;
        animated.grabFrame();
        grabbing = false;
        return animated.grabs() - before >= 10;
      },
      30000));
  EXPECT_EQ(drawnInGrab, 0);
}

// A page without a background of its own stays see-through: its frames
// carry alpha 0 where it draws nothing, and its text where it draws.
TEST_F(BrowserSource, ATransparentPageGivesTransparentFrames) {
  browser::WebBrowserSource& source =
      startPage("clear",
                "data:text/html,<body style='margin:0'><div style='width:100px;height:100px;"
                "background:%230000FF'></div>");
  ASSERT_TRUE(waitForPixel(source, 50, 50, {0, 0, 255}));
  const auto frame = source.feed->current();
  ASSERT_TRUE(frame);
  EXPECT_EQ((*samplePixel(*frame, 50, 50))[3], 255);
  EXPECT_EQ((*samplePixel(*frame, 250, 150))[3], 0);
}

// As in the application, where the main window's monitors hold each turn of
// the event loop for a tenth of a second and more: Chromium, which gets one
// task per turn on its own, still starts the page within seconds.
TEST_F(BrowserSource, APageStartsWhileEveryTurnOfTheEventLoopIsSlow) {
  QTimer slowTurns;
  QObject::connect(&slowTurns, &QTimer::timeout,
                   [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
  slowTurns.start(0);
  browser::WebBrowserSource& source = startPage("web", kGreen, 320, 180);
  EXPECT_TRUE(waitForPixel(source, 160, 90, {0, 255, 0}, 30000));
}

// The pointer leaving the monitor a page is shown on ends the page's
// hover: the hover stayed on the page after the pointer had gone.
TEST_F(BrowserSource, ThePointerLeavingEndsThePagesHover) {
  browser::WebBrowserSource& source = startPage(
      "hover",
      "data:text/html,<body style='margin:0;height:100vh'><div id=d style='height:100vh'></div>"
      "<script>var over=0;d.onmouseover=function(){over=1};d.onmouseout=function(){over=0}"
      "</script>",
      320, 180);
  source.mouseEnabled = true;
  ASSERT_TRUE(waitForLoad(source, 30000));
  ASSERT_TRUE(waitFor([&] { return evaluate(source, "typeof over") == "number"; }, 30000));
  QMouseEvent move(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  ASSERT_TRUE(waitFor(
      [&] {
        browser::forwardInput(source, &move, QPointF(0.5, 0.5));
        return evaluate(source, "String(over)") == "1";
      },
      10000));
  QEvent leave(QEvent::Leave);
  EXPECT_TRUE(browser::forwardInput(source, &leave, QPointF(-1, -1)));
  EXPECT_TRUE(waitFor([&] { return evaluate(source, "String(over)") == "0"; }));
}

TEST_F(BrowserSource, CssArrivesVerbatimAndStaysForLaterDocuments) {
  const std::string css =
      "body{background:#0000FF!important} /* `tick` \\back\\slash ${alert(1)} </style> */";
  browser::WebBrowserSource& source = startPage("web", kGreen, 320, 180, css);
  ASSERT_TRUE(waitForPixel(source, 160, 90, {0, 0, 255}));
  ASSERT_TRUE(waitForLoad(source));
  const QString read = "document.getElementById('brv-css').textContent";
  EXPECT_EQ(evaluate(source, read).toStdString(), css);
  source.navigate("data:text/html,<body style='margin:0;background:red'><p>second</p>");
  ASSERT_TRUE(waitFor([&] { return evaluate(source, "document.body.innerText") == "second"; }));
  EXPECT_TRUE(waitFor([&] { return evaluate(source, read).toStdString() == css; }));
  EXPECT_TRUE(waitForPixel(source, 160, 90, {0, 0, 255}));
}

TEST_F(BrowserSource, AKilledPageProcessIsReloadedAfterHalfASecond) {
  browser::WebBrowserSource& source = startPage("web", kGreen);
  ASSERT_TRUE(waitForPixel(source, 10, 10, {0, 255, 0}));
  ASSERT_TRUE(waitFor([&] { return source.renderPid() > 0; }));
  // The green picture can come before the load is reported; the report must
  // not be taken for the first thing said after the kill.
  ASSERT_TRUE(waitFor([&] { return !infos.empty() && infos.back().clearError; }));
  infos.clear();
  ::kill(static_cast<pid_t>(source.renderPid()), SIGKILL);
  ASSERT_TRUE(waitFor([&] { return !infos.empty(); }));
  EXPECT_EQ(infos[0].error.value_or(""), "The page crashed - reloading");
  ASSERT_TRUE(waitFor([&] { return infos.size() > 1; }));
  EXPECT_TRUE(infos.back().clearError);
  EXPECT_TRUE(waitForPixel(source, 10, 10, {0, 255, 0}));
}

// A remote caller's page whose process ended comes back, and nothing more
// is said; one that cannot come back (its server gone) says so in the log
// and on the input, and is opened in a new page.
TEST_F(BrowserSource, ARemotePageThatCannotComeBackSaysSo) {
  setHostResolverForTests([](const QString&) { return QList<QHostAddress>{}; });
  auto lan = std::make_unique<PageServer>(Pages{{"/", "<body style='background:#00FF00'>"}});
  Store::get().settings.web.localAddresses = {"127.0.0.1:" + std::to_string(lan->port())};
  InputState& input =
      addBrowserInput("remote", "http://127.0.0.1:" + std::to_string(lan->port()) + "/");
  setInputOrigin(input.source, CallOrigin::Http);
  sources.push_back(std::make_unique<browser::WebBrowserSource>(input, 30.0));
  browser::WebBrowserSource& source = *sources.back();
  source.onInfo = [this](const SourceInfo& info) { infos.push_back(info); };
  source.setComeBackMs(1500);
  source.start();
  const WarningLog log;
  const QString notBack = "the page has not come back since its process ended";
  const auto toldOnInput = [&] {
    return std::any_of(infos.begin(), infos.end(), [](const SourceInfo& info) {
      return info.error.value_or("") ==
             "The page did not come back after its process ended - opening it anew";
    });
  };
  ASSERT_TRUE(waitFor([&] { return !infos.empty() && infos.back().clearError; }));
  ASSERT_TRUE(waitFor([&] { return source.renderPid() > 0; }));
  infos.clear();
  ::kill(static_cast<pid_t>(source.renderPid()), SIGKILL);
  ASSERT_TRUE(waitFor([&] { return !infos.empty() && infos.back().clearError; }));
  // Past the bound and a watchdog's round: it came back, so nothing is said.
  test::waitFor([] { return false; }, 1500 + 2 * browser::AliveWatch::kPeriodMs);
  EXPECT_EQ(log.count(notBack), 0);
  EXPECT_FALSE(toldOnInput());

  // Its server gone, the page's process ends (as a page that crashes its
  // process on every load would): no reload brings it back.
  lan.reset();
  infos.clear();
  const QPointer<browser::BrowserPage> ended(source.page());
  Q_EMIT source.page()->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 11);
  EXPECT_TRUE(waitFor([&] { return log.count(notBack) > 0 && toldOnInput(); }, 30000));
  EXPECT_EQ(log.count("(1 time since it last loaded)"), log.count(notBack))
      << log.all().join("\n").toStdString();
  // What it is told is what happens: the page is opened anew, not only
  // reported.
  EXPECT_TRUE(ended.isNull() || source.page() != ended.data());
  setHostResolverForTests({});
}

TEST_F(BrowserSource, AFailedLoadReportsTheUrlAndDoesNotReload) {
  browser::WebBrowserSource& source = startPage("web", "http://127.0.0.1:9/nothing");
  ASSERT_TRUE(waitFor([&] { return !infos.empty(); }));
  EXPECT_EQ(infos[0].error.value_or(""), "Unable to load http://127.0.0.1:9/nothing");
  test::waitFor([] { return false; }, 1500);
  EXPECT_EQ(infos.size(), 1u);
  (void)source;
}

// A page a remote caller gave, from an address it may open (the server
// stands in for a machine of the LAN: the settings list its port), leads
// toward a service on loopback in each way a page can: the guard refuses
// each of those requests and the service sees none, while the same page of
// the operator's reaches it.
TEST_F(BrowserSource, ARemoteCallersPageReachesNoServiceOfThisMachine) {
  setHostResolverForTests([](const QString&) { return QList<QHostAddress>{}; });
  PageServer canary(Pages{{"/", "<body style='background:#FF0000'>"}});
  const std::string to = "http://127.0.0.1:" + std::to_string(canary.port()) + "/";
  PageServer lan(Pages{
      {"/302", "-> " + to},
      {"/meta", "<meta http-equiv='refresh' content='0;url=" + to + "'>"},
      {"/location", "<script>location.href='" + to + "'</script>"},
      {"/img", "<img src='" + to + "x.png'>"},
      {"/script", "<script src='" + to + "x.js'></script>"},
      {"/iframe", "<iframe src='" + to + "'></iframe>"},
      {"/fetch", "<script>fetch('" + to +
                     "',{mode:'no-cors',method:'POST',"
                     "headers:{'Content-Type':'text/plain'},body:'FUNCTION x'})</script>"},
  });
  Store::get().settings.web.localAddresses = {"127.0.0.1:" + std::to_string(lan.port())};
  const std::string from = "http://127.0.0.1:" + std::to_string(lan.port());
  const auto start = [&](const std::string& key, const std::string& url, CallOrigin origin,
                         std::vector<QUrl>* refused) -> browser::WebBrowserSource& {
    InputState& input = addBrowserInput(key, url);
    setInputOrigin(input.source, origin);
    sources.push_back(std::make_unique<browser::WebBrowserSource>(input, 30.0));
    browser::WebBrowserSource& source = *sources.back();
    source.start();
    source.page()->guard.refused = [refused](const QUrl& url) { refused->push_back(url); };
    return source;
  };
  for (const char* path : {"/302", "/meta", "/location", "/img", "/script", "/iframe", "/fetch"}) {
    SCOPED_TRACE(path);
    std::vector<QUrl> refused;
    start(std::string("remote") + path, from + path, CallOrigin::Http, &refused);
    EXPECT_TRUE(waitFor([&] {
      return std::any_of(refused.begin(), refused.end(),
                         [&](const QUrl& url) { return url.port() == canary.port(); });
    }));
    for (const std::string& line : canary.requests())
      ADD_FAILURE() << "the service was sent: " << line;
  }
  // The operator's page: the fixture's proof.
  std::vector<QUrl> refused;
  start("operator", from + "/img", CallOrigin::Local, &refused);
  EXPECT_TRUE(waitFor([&] { return !canary.requests().empty(); }));
  EXPECT_TRUE(refused.empty());
  setHostResolverForTests({});
}

// A TCP port that counts the connections made to it, and a UDP port that
// counts the datagrams sent to it: the relay and STUN server a page names.
struct LoopbackCanary {
  LoopbackCanary() {
    tcp.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&tcp, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = tcp.nextPendingConnection()) {
        ++connections;
        s->deleteLater();
      }
    });
    udp.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&udp, &QUdpSocket::readyRead, [this] {
      while (udp.hasPendingDatagrams()) {
        udp.receiveDatagram();
        ++datagrams;
      }
    });
  }
  QTcpServer tcp;
  QUdpSocket udp;
  int connections = 0;
  int datagrams = 0;
};

// A remote caller's page on a machine of the LAN (a server the settings
// list) whose own-origin subresources that server redirects to a service on
// loopback: the page asks for each of them, every kind of request it has,
// and the service sees none, as every connection of the page goes through
// the connector, which judges the address it is taken to. The page's
// WebRTC, named a relay and a STUN server on loopback (also through the
// constructors of new frames and of one the parser made), sends neither a connection nor a datagram
// there; the operator's same page reaches both.
TEST_F(BrowserSource, ARemoteCallersSubresourcesAndWebRtcReachNoServiceOfThisMachine) {
  ASSERT_TRUE(browser::pagesUseConnector());
  setHostResolverForTests([](const QString&) { return QList<QHostAddress>{}; });
  PageServer canary(Pages{});
  LoopbackCanary ice;
  const std::string to = "-> http://127.0.0.1:" + std::to_string(canary.port());
  const std::string turn =
      "turn:127.0.0.1:" + std::to_string(ice.tcp.serverPort()) + "?transport=tcp";
  const std::string stun = "stun:127.0.0.1:" + std::to_string(ice.udp.localPort());
  const std::string servers =
      "{iceServers:[{urls:'" + turn + "',username:'u',credential:'p'},{urls:'" + stun + "'}]}";
  const std::string rtc =
      "<script>function call(P,name){var pc=new P(" + servers +
      ");pc.createDataChannel(name);"
      "pc.onicegatheringstatechange=function(){if(pc.iceGatheringState=='complete')"
      "document.title+=name;};pc.createOffer().then(function(o){return "
      "pc.setLocalDescription(o);});}"
      "call(RTCPeerConnection,'a');var "
      "f=document.createElement('iframe');document.body.appendChild(f);"
      "call(f.contentWindow.RTCPeerConnection,'b');document.body.insertAdjacentHTML('beforeend','<"
      "iframe></iframe>');"
      "call(frames[2].RTCPeerConnection,'c');call(frames[0].RTCPeerConnection,'d');</script>";
  const char* kinds[] = {"img", "script", "css", "fetch", "xhr", "video", "beacon", "events"};
  Pages pages{
      {"/kinds",
       "<body><img src='/r/img'><script src='/r/script'></script><link rel=stylesheet "
       "href='/r/css'>"
       "<video src='/r/video' autoplay muted></video><script>fetch('/r/fetch');"
       "var x=new XMLHttpRequest();x.open('GET','/r/xhr');x.send();"
       "navigator.sendBeacon('/r/beacon','x');new EventSource('/r/events');</script>"},
      {"/rtc", "<body><iframe></iframe>" + rtc},
  };
  for (const char* kind : kinds) pages["/r/" + std::string(kind)] = to + "/" + kind;
  PageServer lan(pages);
  Store::get().settings.web.localAddresses = {"127.0.0.1:" + std::to_string(lan.port())};
  const std::string from = "http://127.0.0.1:" + std::to_string(lan.port());
  const auto asked = [&lan](const std::string& path) {
    const std::vector<std::string> lines = lan.requests();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(" " + path + " ") != std::string::npos;
    });
  };
  const auto start = [&](const std::string& key, const std::string& url,
                         CallOrigin origin) -> browser::WebBrowserSource& {
    InputState& input = addBrowserInput(key, url);
    setInputOrigin(input.source, origin);
    sources.push_back(std::make_unique<browser::WebBrowserSource>(input, 30.0));
    sources.back()->start();
    return *sources.back();
  };

  start("kinds", from + "/kinds", CallOrigin::Http);
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(waitFor([&] { return asked(std::string("/r/") + kind); }));
  }
  // The page asks again after a refusal (EventSource does every few
  // seconds): by its second ask the first was long refused.
  EXPECT_TRUE(waitFor(
      [&] {
        const std::vector<std::string> lines = lan.requests();
        return std::count(lines.begin(), lines.end(), "GET /r/events HTTP/1.1") >= 2;
      },
      30000));
  for (const std::string& line : canary.requests())
    ADD_FAILURE() << "the service was sent: " << line;

  browser::WebBrowserSource& remote = start("rtc", from + "/rtc", CallOrigin::Http);
  EXPECT_TRUE(waitFor([&] { return evaluate(remote, "document.title").size() == 4; }, 30000))
      << evaluate(remote, "document.title").toStdString();
  EXPECT_EQ(ice.connections, 0);
  EXPECT_EQ(ice.datagrams, 0);

  // The operator's page: the fixture's proof.
  start("operator", from + "/kinds", CallOrigin::Local);
  start("operator-rtc", from + "/rtc", CallOrigin::Local);
  EXPECT_TRUE(waitFor([&] { return canary.requests().size() >= 4; }));
  EXPECT_TRUE(waitFor([&] { return ice.connections > 0 && ice.datagrams > 0; }));
  setHostResolverForTests({});
}

// The guard's decisions on the addresses a remote caller's page requests.
TEST(RemotePageGuard, RequestsIntoThisMachineAreRefused) {
  setHostResolverForTests([](const QString&) { return QList<QHostAddress>{}; });
  const std::pair<const char*, bool> cases[] = {
      {"http://10.0.0.5/page.html", true},
      {"https://example.com/x.js", true},
      {"data:text/html,<b>x</b>", true},
      {"about:blank", true},
      {"http://127.0.0.1:8000/", false},
      {"http://localhost:8000/", false},
      {"http://[::1]:8000/", false},
      {"http://[::ffff:0.0.0.0]:8000/", false},
      {"http://[::]/", false},
      {"http://[::127.0.0.1]:8000/", false},
      {"http://0.0.0.0:8000/", false},
      {"ws://127.0.0.1:8000/", false},
      {"http://admin:wrong@127.0.0.1:8088/api", false},
      {"file:///etc/passwd", false},
      {"qrc:/index.html", false},
  };
  for (const auto& [address, allowed] : cases)
    EXPECT_EQ(browser::remotePageMayRequest(QUrl(QString::fromLatin1(address))), allowed)
        << address;
  setHostResolverForTests({});
}

}  // namespace
}  // namespace brv::test
