#include "sources/browser/web_browser_source.h"

#include <unistd.h>
#include <QAuthenticator>
#include <QImage>
#include <QPixmap>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSysInfo>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/remote_address.h"
#include "app/remote_connector.h"
#include "app/store.h"
#include "engine/mix/audio_types.h"
#include "engine/sources/video_frame.h"
#include "sources/browser/browser_environment.h"
#include "sources/browser/browser_page.h"
#include "sources/browser/browser_url.h"
#include "sources/browser/capture_script.h"
#include "sources/browser/engine_pump.h"
#include "sources/browser/proxy_settings.h"
#include "sources/browser/rtc_guard.h"
#include "sources/browser/same_picture.h"
#include "state/address_secret.h"
#include "state/input_origin.h"
#include "state/masked_address.h"

namespace brv::browser {

namespace {

std::map<std::string, WebBrowserSource*>& registry() {
  static std::map<std::string, WebBrowserSource*> sources;
  return sources;
}

// The snippet that puts the CSS into the document's "brv-css" style
// element. The text enters as a JSON string, so nothing in it is code.
QString cssSnippet(const std::string& css) {
  const std::string literal =
      nlohmann::json(css).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return QStringLiteral(
             "(function(){var e=document.getElementById('brv-css');if(!e){"
             "e=document.createElement('style');e.id='brv-css';"
             "(document.head||document.documentElement).appendChild(e);}"
             "e.textContent=%1;})();")
      .arg(QString::fromStdString(literal));
}

// The connector's login names whose page asks; another proxy gets the
// operator's login for it.
void answerProxy(QAuthenticator* auth, const QString& proxyHost, bool remote) {
  if (pagesUseConnector() && proxyHost == QLatin1String("127.0.0.1")) {
    auth->setUser(QString::fromLatin1(remote ? RemoteConnector::kRemoteUser
                                             : RemoteConnector::kOperatorUser));
    auth->setPassword(RemoteConnector::get().password());
    return;
  }
  const ProxyLogin login = proxyLogin();
  auth->setUser(QString::fromStdString(login.user));
  auth->setPassword(QString::fromStdString(login.password));
}

}  // namespace

WebBrowserSource* findBrowserSource(const std::string& reference) {
  const InputState* input = std::as_const(Store::get()).resolve(reference);
  if (!input) return nullptr;
  const auto it = registry().find(input->key);
  return it == registry().end() ? nullptr : it->second;
}

const std::map<std::string, WebBrowserSource*>& browserSources() { return registry(); }

WebBrowserSource::WebBrowserSource(const InputState& input, double fps)
    : Source(input), fps_(fps), audio_(input.key) {
  if (!audioRing.load()) ensureAudioRing(2, 48000);
  clock_.start();
}

WebBrowserSource::~WebBrowserSource() {
  const auto it = registry().find(key);
  if (it != registry().end() && it->second == this) registry().erase(it);
  if (page_) {
    page_->disconnect();
    page_->consoleHandler = nullptr;
  }
  grabTimer_.reset();
  aliveTimer_.reset();
  if (interactWindow) {
    interactWindow->disconnect();
    if (view_) view_->setParent(nullptr);
    interactWindow->close();
  }
  delete view_;
}

qint64 WebBrowserSource::renderPid() const { return page_ ? page_->renderProcessPid() : 0; }

void WebBrowserSource::start() {
  registry()[key] = this;

  view_ = new QWebEngineView();
  const InputState* input = std::as_const(Store::get()).input(key);
  makePage(input && inputOrigin(input->source).remote());

  view_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  view_->setAttribute(Qt::WA_ContentsMarginsRespectsSafeArea, false);
  view_->setAttribute(Qt::WA_DontShowOnScreen, true);
  view_->setAttribute(Qt::WA_TranslucentBackground, true);
  view_->setStyleSheet(QStringLiteral("background: transparent;"));

  grabTimer_ = std::make_unique<QTimer>();
  QObject::connect(grabTimer_.get(), &QTimer::timeout, [this] { grabFrame(); });
  if (input) apply(*input);
  view_->show();
  grabTimer_->start(static_cast<int>(std::lround(1000.0 / std::max(fps_, 1.0))));

  aliveTimer_ = std::make_unique<QTimer>();
  QObject::connect(aliveTimer_.get(), &QTimer::timeout, [this] { checkAlive(); });
  aliveTimer_->start(static_cast<int>(AliveWatch::kPeriodMs));
  alive_.alive(now());
}

void WebBrowserSource::makePage(bool remote) {
  BrowserPage* old = page_;
  if (old) {
    old->disconnect();
    old->consoleHandler = nullptr;
  }
  // A remote caller's page lives in a profile of its own: what it stores is
  // not the operator's, and its connections are judged by the connector.
  page_ = new BrowserPage(remote ? remoteProfile() : sharedProfile(), view_);
  page_->guard.active = remote;
  QObject::connect(page_, &QWebEnginePage::proxyAuthenticationRequired, page_,
                   [remote](const QUrl&, QAuthenticator* auth, const QString& proxyHost) {
                     answerProxy(auth, proxyHost, remote);
                   });
  page_->consoleHandler = [this](QStringView message) {
    audio_.handle(message, now(), audioRing.load().get());
  };

  // A mark in the application's own world, which the page cannot see or
  // set: a document that lacks it came up without this page's scripts.
  QWebEngineScript mark;
  mark.setName(QStringLiteral("brv-mark"));
  mark.setInjectionPoint(QWebEngineScript::DocumentCreation);
  mark.setWorldId(QWebEngineScript::ApplicationWorld);
  mark.setRunsOnSubFrames(false);
  mark.setSourceCode(QStringLiteral("window.__brvScripts = true;"));
  page_->scripts().insert(mark);

  QWebEngineScript script;
  script.setName(QStringLiteral("brv-audio"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  script.setSourceCode(captureScript(page_->audioTag()));
  page_->scripts().insert(script);
  if (remote) {
    QWebEngineScript rtc;
    rtc.setName(QStringLiteral("brv-rtc"));
    rtc.setInjectionPoint(QWebEngineScript::DocumentCreation);
    rtc.setWorldId(QWebEngineScript::MainWorld);
    rtc.setRunsOnSubFrames(true);
    rtc.setSourceCode(relayOnlyRtcScript());
    page_->scripts().insert(rtc);
  }
  if (!css_.empty()) {
    const std::string css = css_;
    css_.clear();
    applyCss(css);
  }
  view_->setPage(page_);
  delete old;

  page_->setBackgroundColor(Qt::transparent);
  page_->setAudioMuted(true);
  QWebEngineSettings* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, remote);
  if (width_ > 0) fitViewToSize();

  QObject::connect(page_, &QWebEnginePage::loadFinished, page_, [this](bool ok) {
    // The CSS script is injected when each document is ready; a document
    // that came up without it (seen in a page process started while the
    // profile's last one had just been killed) gets it once it has loaded.
    if (ok && !css_.empty())
      page_->runJavaScript(cssSnippet(css_), QWebEngineScript::ApplicationWorld);
    // A loaded document is told once it is known to hold the page's
    // scripts: one without them is opened anew and told then.
    if (ok)
      checkScripts();
    else
      reportLoad(false);
  });
  QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, page_,
                   [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                     qWarning(
                         "Web Browser %s %s - page process ended, status %d code %d - reloading",
                         key.c_str(), shownUrl().c_str(), static_cast<int>(status), code);
                     comeBack_.ended(now(), scheduleReload("The page crashed"));
                   });
  url_.clear();
}

void WebBrowserSource::apply(const InputState& input) {
  if (!view_) return;
  const PageLayout layout = pageLayoutOf(input);
  if (layout.width != width_ || layout.height != height_) {
    width_ = layout.width;
    height_ = layout.height;
    fitViewToSize();
    if (interactWindow) interactWindow->resize(std::min(width_, 1600), std::min(height_, 900) + 4);
  }
  if (layout.css != css_) applyCss(layout.css);
  // A page changes hands before it loads: its first request is judged by
  // the new owner's rule.
  const bool remote = inputOrigin(input.source).remote();
  if (remote != page_->guard.active) makePage(remote);
  if (remote) RemoteConnector::get().setRule(currentRemoteAddressRule());
  navigate(normaliseBrowserUrl(connectAddress(input.source)));
}

std::string WebBrowserSource::shownUrl() const { return maskedAddress(url_.toStdString()); }

void WebBrowserSource::navigate(const QString& url) {
  if (!view_ || url == url_) return;
  url_ = url;
  view_->setUrl(QUrl(url_));
}

void WebBrowserSource::enableInteract() {
  if (interactWindow) interactWindow->setEnabled(mouseEnabled || keyboardEnabled);
}

void WebBrowserSource::back() {
  if (view_) view_->back();
}

void WebBrowserSource::forward() {
  if (view_) view_->forward();
}

void WebBrowserSource::reloadView() {
  if (view_) view_->reload();
}

void WebBrowserSource::loadInView(const QUrl& url) {
  if (view_) view_->setUrl(url);
}

void WebBrowserSource::applyCss(const std::string& css) {
  css_ = css;
  QWebEngineScriptCollection& scripts = page_->scripts();
  for (const QWebEngineScript& s : scripts.find(QStringLiteral("brv-css"))) scripts.remove(s);
  if (css.empty()) return;
  const QString snippet = cssSnippet(css);
  QWebEngineScript script;
  script.setName(QStringLiteral("brv-css"));
  script.setInjectionPoint(QWebEngineScript::DocumentReady);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(snippet);
  scripts.insert(script);
  page_->runJavaScript(snippet, QWebEngineScript::ApplicationWorld);
}

void WebBrowserSource::fitViewToSize() {
  if (!view_ || interactWindow) return;
  const double ratio = std::max(view_->devicePixelRatioF(), 1.0);
  devicePixelRatio_ = ratio;
  view_->resize(static_cast<int>(std::lround(width_ / ratio)),
                static_cast<int>(std::lround(height_ / ratio)));
  page_->setZoomFactor(1.0 / ratio);
}

void WebBrowserSource::watchDrawing() {
  QWidget* proxy = view_->focusProxy();
  if (proxy == watched_) return;
  QObject::disconnect(drawnConnection_);
  watched_ = proxy;
  drawn_ = true;
  drawingTold_ = false;
  // The page's widget draws Chromium's frames through a Qt Quick scene: a
  // frame it draws that our own grab did not ask for is a new picture.
  auto* quick = qobject_cast<QQuickWidget*>(proxy);
  if (!quick || !quick->quickWindow()) return;
  drawnConnection_ = QObject::connect(
      quick->quickWindow(), &QQuickWindow::afterRendering, view_,
      [this] {
        if (grabbing_) return;
        drawn_ = true;
        drawingTold_ = true;
      },
      Qt::DirectConnection);
}

void WebBrowserSource::grabFrame() {
  if (!view_ || view_->width() <= 0) return;
  runChromiumTasks(kChromiumSliceMs);
  if (!view_) return;
  if (!interactWindow && std::fabs(view_->devicePixelRatioF() - devicePixelRatio_) > 0.01) {
    fitViewToSize();
    drawn_ = true;
  }
  watchDrawing();
  // A page that has not drawn since the last grab shows what was grabbed
  // then: a page that changes once a second costs a grab a second.
  if (drawingTold_ && !drawn_) return;
  drawn_ = false;
  grabbing_ = true;
  auto* quick = qobject_cast<QQuickWidget*>(view_->focusProxy());
  QImage image = quick ? paintedPicture(quick) : view_->grab().toImage();
  grabbing_ = false;
  ++grabs_;
  if (image.isNull()) return;
  if (qEnvironmentVariableIsSet("BRV_BROWSER_DEBUG")) {
    static int grabs = 0;
    if (grabs++ % 60 == 0) {
      const QWidget* proxy = view_->focusProxy();
      std::fprintf(stderr, "[browser-grab] view %dx%d img %dx%d dpr %.2f proxy %dx%d at %d,%d\n",
                   view_->width(), view_->height(), image.width(), image.height(),
                   image.devicePixelRatio(), proxy ? proxy->width() : -1,
                   proxy ? proxy->height() : -1, proxy ? proxy->x() : -1, proxy ? proxy->y() : -1);
    }
  }
  // Only when it differs: setting it on a shared picture copies it.
  if (image.devicePixelRatio() != 1.0) image.setDevicePixelRatio(1.0);
  if (image.width() != width_ || image.height() != height_)
    image = image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Premultiplied BGRA rows (ARGB words in memory) go out as they are,
  // without a conversion of every pixel on this thread.
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
  if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
    publishImage(image);
    return;
  }
  publishPicture(image);
}

QImage WebBrowserSource::paintedPicture(QWidget* scene) {
  // The scene keeps the picture it drew last, drawn in software: painting
  // the widget hands that over and draws nothing again (its own grab draws
  // the whole scene anew). The picture's memory is kept from grab to grab.
  const qreal ratio = scene->devicePixelRatioF();
  const QSize size(static_cast<int>(std::lround(scene->width() * ratio)),
                   static_cast<int>(std::lround(scene->height() * ratio)));
  if (painted_.size() != size) painted_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  painted_.setDevicePixelRatio(ratio);
  painted_.fill(Qt::transparent);
  scene->render(&painted_);
  painted_.setDevicePixelRatio(1.0);
  return painted_;
}

void WebBrowserSource::publishPicture(const QImage& image) {
  const std::size_t row = std::size_t(image.width()) * 4;
  const int height = image.height();
  // The same picture again (a repaint that changed nothing, or a view that
  // never tells when it draws) is not a new frame for the compositor. The
  // last frame is what it is compared with: keeping the grabbed picture
  // would make the scene copy its own on its next drawing.
  if (last_ && samePicture(*last_, image)) return;
  std::shared_ptr<VideoFrame> frame =
      VideoFrame::allocate(PixFmt::BgraPremultiplied, image.width(), height);
  if (!frame) return;
  // One copy into the frame.
  for (int y = 0; y < height; ++y)
    std::memcpy(frame->data[0] + std::size_t(y) * std::size_t(frame->stride[0]),
                image.constScanLine(y), row);
  last_ = frame;
  ++published_;
  publish(std::move(frame));
}

void WebBrowserSource::reportLoad(bool ok) {
  if (ok) comeBack_.back();
  if (!onInfo) return;
  SourceInfo info;
  info.width = width_;
  info.height = height_;
  info.fps = fps_;
  info.hasAudio = true;
  if (ok)
    info.clearError = true;
  else
    info.error = "Unable to load " + shownUrl();
  onInfo(info);
}

void WebBrowserSource::pageDidNotComeBack() {
  qWarning(
      "Web Browser %s %s - the page has not come back since its process ended (%d %s since it "
      "last loaded): opening it in a new page",
      key.c_str(), shownUrl().c_str(), comeBack_.ends(), comeBack_.ends() == 1 ? "time" : "times");
  if (onInfo) {
    SourceInfo info;
    info.width = width_;
    info.height = height_;
    info.error = "The page did not come back after its process ended - opening it anew";
    onInfo(info);
  }
  // Whatever reload was waiting is overtaken by the new page.
  backoff_.done();
  alive_.alive(now());
  renewPage(QString());
}

void WebBrowserSource::checkScripts() {
  QPointer<BrowserPage> page = page_;
  const QString asked = url_;
  page_->runJavaScript(
      QStringLiteral("window.__brvScripts === true"), QWebEngineScript::ApplicationWorld,
      [this, page, asked](const QVariant& marked) {
        // No answer (a page going away or whose process ended): nothing to
        // judge. Asked first: a page going away answers from its own
        // destructor, where the pointer to it must not be read.
        if (!marked.isValid() || !page || page != page_) return;
        if (marked.toBool()) {
          renewedPage_ = false;
          reportLoad(true);
          return;
        }
        // The page's scripts never reached this document (seen now and
        // then: in the first page process started after another page's was
        // killed, in one of two pages opened at once; reloading in that page
        // does not bring them back): it has no sound, and a remote caller's
        // page lacks its connection rules. A new page receives them. Once
        // in a row, so a page that never gets them does not start over
        // forever.
        if (renewedPage_) {
          qWarning("Web Browser %s %s - the page came up without its scripts again (no sound)",
                   key.c_str(), shownUrl().c_str());
          reportLoad(true);
          return;
        }
        renewedPage_ = true;
        qWarning("Web Browser %s %s - the page came up without its scripts, opening it anew",
                 key.c_str(), shownUrl().c_str());
        // Out of the page's own call: the old page is deleted on the way.
        QTimer::singleShot(0, view_, [this, page, asked] {
          if (page && page == page_) renewPage(asked);
        });
      });
}

void WebBrowserSource::renewPage(const QString& asked) {
  // The document the page shows, unless the input was sent elsewhere since.
  const QUrl shown = url_ == asked ? page_->url() : QUrl(url_);
  const QString inputUrl = url_;
  const bool interactive = page_->interactive;
  auto refused = page_->guard.refused;
  makePage(page_->guard.active);
  page_->interactive = interactive;
  page_->guard.refused = std::move(refused);
  url_ = inputUrl;
  view_->setUrl(shown.isEmpty() ? QUrl(url_) : shown);
}

void WebBrowserSource::checkAlive() {
  if (!view_) return;
  const std::int64_t t = now();
  // Asked first: a reload that never ran keeps the back-off pending.
  if (comeBack_.overdue(t)) {
    pageDidNotComeBack();
    return;
  }
  if (backoff_.pending()) return;
  if (alive_.check(t) == AliveWatch::Step::Ping) {
    QPointer<BrowserPage> page = page_;
    page_->runJavaScript(QStringLiteral("1"), QWebEngineScript::ApplicationWorld,
                         [this, page](const QVariant&) {
                           if (page) alive_.alive(now());
                         });
    return;
  }
  const qint64 pid = renderPid();
  qWarning("Web Browser %s %s - page not responding for 15 s, restarting its process %lld",
           key.c_str(), shownUrl().c_str(), static_cast<long long>(pid));
  if (pid < 1 || pid == static_cast<qint64>(::getpid()))
    scheduleReload("The page stopped responding");
  else
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

std::optional<std::int64_t> WebBrowserSource::scheduleReload(const std::string& reason) {
  if (!view_) return std::nullopt;
  const std::optional<std::int64_t> delay = backoff_.request(now());
  if (!delay) return delay;
  if (onInfo) {
    SourceInfo info;
    info.width = width_;
    info.height = height_;
    info.error = reason + " - reloading";
    onInfo(info);
  }
  QTimer::singleShot(static_cast<int>(*delay), view_, [this] { reload(); });
  return delay;
}

void WebBrowserSource::reload() {
  backoff_.done();
  alive_.alive(now());
  const QUrl current = page_->url();
  if (!current.isEmpty() && current.scheme() != QLatin1String("chrome"))
    view_->reload();
  else
    view_->setUrl(QUrl(url_));
}

void WebBrowserSource::evalPrint(const QString& script) {
  if (!page_) return;
  page_->runJavaScript(script, QWebEngineScript::MainWorld, [](const QVariant& result) {
    std::printf("[browser] %s\n", result.toString().toUtf8().constData());
    std::fflush(stdout);
  });
}

}  // namespace brv::browser
