// The source of a Web Browser input: an off-screen page laid out at the
// input's picture size, grabbed on the engine's frame clock after the page
// has drawn anew (every tick where its view does not tell) and published
// as frames when the picture changed, with its sound taken from the page
// (page_audio.h). It follows URL,
// size and CSS changes, restarts a page that stops answering, reloads
// crashed pages with back-off, tells of one that does not come back and
// opens it anew, and opens a document that came up without the page's
// scripts in a new page. Everything runs on the GUI thread.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/sources/source.h"
#include "engine/sources/video_frame.h"
#include "sources/browser/page_audio.h"
#include "sources/browser/page_keeper.h"

class QTimer;
class QUrl;
class QWebEngineView;
class QWidget;

namespace brv::browser {

class BrowserPage;

class WebBrowserSource : public Source {
 public:
  // `fps` is the engine's frame rate, the grab rate.
  WebBrowserSource(const InputState& input, double fps);
  ~WebBrowserSource() override;

  void start() override;
  void apply(const InputState& input) override;
  bool live() const override { return true; }

  // Lays the page out at width x height CSS pixels on the view's screen.
  void fitViewToSize();
  // A reload after `reason`, delayed by the back-off; none while one is
  // pending. The delay, when one was scheduled.
  std::optional<std::int64_t> scheduleReload(const std::string& reason);
  // How long a page whose process ended has to come back once its reload
  // ran (ComeBackWatch; tests give a short one). Before start().
  void setComeBackMs(std::int64_t ms) { comeBack_ = ComeBackWatch(ms); }
  // The watchdog's step.
  void checkAlive();
  // Runs a script in the page and prints its result as "[browser] ...".
  void evalPrint(const QString& script);
  // Loads a URL (already normalised) in the view.
  void navigate(const QString& url);
  // The view's history steps and its plain reload (the browser functions).
  void back();
  void forward();
  void reloadView();
  // Loads a URL in the view without making it the input's URL (the
  // harness's test commands).
  void loadInView(const QUrl& url);
  // Chromium's share of each grab tick, in milliseconds (engine_pump.h).
  static constexpr int kChromiumSliceMs = 8;
  // One tick of the grab clock: lets Chromium run its waiting tasks for a
  // moment, then, when the page has drawn since the last grab, grabs the
  // view and publishes a picture that differs from the last one.
  void grabFrame();
  // Grabs of the view so far, and pictures published.
  int grabs() const { return grabs_; }
  int published() const { return published_; }

  QWebEngineView* view() const { return view_; }
  BrowserPage* page() const { return page_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const QString& url() const { return url_; }
  // The identifier of the page's render process, 0 without one.
  qint64 renderPid() const;

  bool mouseEnabled = true;
  bool keyboardEnabled = false;
  // The Interact window while it holds the view: it follows the page's
  // size and closes with the source.
  QPointer<QWidget> interactWindow;
  // Lets the Interact window take input while the mouse or the keyboard is
  // enabled.
  void enableInteract();

 private:
  // Puts a new page in the view, in the operator's profile or a remote
  // caller's, in place of the one there.
  void makePage(bool remote);
  // Follows the drawing of the widget that shows the page (a new one after
  // a page process restart).
  void watchDrawing();
  // The picture the page's scene widget drew last, at its own size.
  QImage paintedPicture(QWidget* scene);
  // Publishes a premultiplied ARGB picture (BGRA bytes) as a frame unless
  // it is the last frame's picture again.
  void publishPicture(const QImage& image);
  // The page's address as messages and the log show it: its login and
  // other secrets masked.
  std::string shownUrl() const;
  void reportLoad(bool ok);
  // The page did not come back after its process ended: says so in the log
  // and on the input, and opens it in a new page.
  void pageDidNotComeBack();
  // Checks that a loaded document holds the page's scripts and tells the
  // load; one that does not is loaded again in a new page (`asked` is the
  // input's URL when the document loaded).
  void checkScripts();
  void renewPage(const QString& asked);
  void applyCss(const std::string& css);
  void reload();
  std::int64_t now() const { return clock_.elapsed(); }

  const double fps_;
  QWebEngineView* view_ = nullptr;
  BrowserPage* page_ = nullptr;
  std::unique_ptr<QTimer> grabTimer_;
  std::unique_ptr<QTimer> aliveTimer_;
  QString url_;
  std::string css_;
  int width_ = 0;
  int height_ = 0;
  double devicePixelRatio_ = 1.0;
  QElapsedTimer clock_;
  AliveWatch alive_{0};
  ReloadBackoff backoff_;
  ComeBackWatch comeBack_;
  PageAudioMixer audio_;
  // The page was made anew for a document without its scripts, and no
  // document has had them since.
  bool renewedPage_ = false;
  // The widget whose drawing is followed, whether it has drawn since the
  // last grab, and whether it ever told (until then every tick grabs).
  QPointer<QObject> watched_;
  QMetaObject::Connection drawnConnection_;
  bool drawn_ = true;
  bool drawingTold_ = false;
  bool grabbing_ = false;
  QImage painted_;
  std::shared_ptr<const VideoFrame> last_;
  int grabs_ = 0;
  int published_ = 0;
};

// The started source of the input a reference names (number, key or
// title), or null.
WebBrowserSource* findBrowserSource(const std::string& reference);
// The started sources by input key, in key order.
const std::map<std::string, WebBrowserSource*>& browserSources();

}  // namespace brv::browser
