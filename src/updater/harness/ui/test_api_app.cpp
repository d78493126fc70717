// Application control: opening files, the status readout, the updater,
// the Tools menu, caught web addresses, the main window's size and screen
// pictures.
#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "state/test_hooks.h"
#include "ui/kit/open_files.h"
#include "updater/harness/test_api.h"
#include "updater/harness/ui/widgets.h"

namespace brv {

namespace {

QList<QMainWindow*> mainWindows() {
  QList<QMainWindow*> out;
  // Hidden main windows are included, as visibility is not checked.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMainWindow*>(w)) out << m;
  return out;
}

}  // namespace

int TestApi::openFiles(const QString& pathsJoined) {
  // The qualifier is needed: a plain openFiles would find this method itself. A path that contains
  // '|' would be split in two.
  return brv::openFiles(pathsJoined.split('|'));
}

QString TestApi::statusText() {
  QStringList texts;
  for (QMainWindow* window : mainWindows())
    for (QLabel* label : harness::descendants<QLabel>(window))
      if (label->text().contains("CPU")) texts << label->text();
  return texts.join('\n');
}

QString TestApi::updateAvailable() {
  return subsystem("updateAvailable", {}, QString()).toString();
}

void TestApi::checkUpdate() { subsystem("checkUpdate", {}, {}); }

void TestApi::openUpdate() {
  // Runs from the event loop after this call has returned, so the script is not held by whatever
  // opens. The operation is looked up only then; if none is registered, nothing happens.
  QTimer::singleShot(0, qApp, [] {
    if (const auto* op = TestOperations::find("openUpdate")) (*op)({});
  });
}

void TestApi::openToolsMenu() {
  QTimer::singleShot(0, qApp, [] {
    if (const auto* op = TestOperations::find("openToolsMenu")) (*op)({QPoint(400, 900)});
  });
}

void TestApi::captureUrls() {
  // Qt calls the slot by this name when the program opens an address of one of these schemes, so
  // urlOpened must keep its name and its single QUrl parameter.
  QDesktopServices::setUrlHandler("https", this, "urlOpened");
  QDesktopServices::setUrlHandler("http", this, "urlOpened");
  QDesktopServices::setUrlHandler("file", this, "urlOpened");
  capturingUrls_ = true;
}

// Full encoding leaves no raw line break in an address, so openedUrls can join them by line.
void TestApi::urlOpened(const QUrl& u) { openedUrls_ << u.toString(QUrl::FullyEncoded); }

QString TestApi::openedUrls() { return openedUrls_.join('\n'); }

QString TestApi::resizeMain(int w, int h) {
  const QList<QMainWindow*> windows = mainWindows();
  if (windows.isEmpty()) return {};
  QMainWindow* window = windows.first();
  // Leaves the maximized or minimized state first, so that the size applies to the normal window.
  // The answer is the size reached, not the one asked: 100x100 with a minimum of 640x480 gives
  // "640x480".
  window->setWindowState(Qt::WindowNoState);
  window->resize(w, h);
  QCoreApplication::processEvents();
  return QString("%1x%2").arg(window->width()).arg(window->height());
}

void TestApi::minimizeMain(bool on) {
  // Switching off also ends a maximized or full-screen state, not only a minimized one.
  for (QMainWindow* window : mainWindows())
    window->setWindowState(on ? Qt::WindowMinimized : Qt::WindowNoState);
}

bool TestApi::grabScreen(int x, int y, int w, int h, const QString& png) {
  QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  // The script gives desktop coordinates while the grab counts from the screen's own corner: on a
  // screen that starts at x 1920, x 2000 becomes 80.
  const QPoint origin = screen->geometry().topLeft();
  const QPixmap picture = screen->grabWindow(0, x - origin.x(), y - origin.y(), w, h);
  return !picture.isNull() && picture.save(png);
}

bool TestApi::holdCloseButton(const QString&, int) { return false; }

}  // namespace brv
