// The plug-in installer window: the offer, Download and Install (streamed
// to the plug-in folder's parent while its size and SHA-256 are counted),
// and Install from File. Every ZIP passes the package checks before
// anything is unpacked or moved.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/paths.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/zoom/plugin_offer.h"
#include "meetings/zoom/ui/zoom_windows.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "updater/update/package_check.h"
#include "updater/update/updater_request.h"

namespace brv::zoom {

namespace {

// Shows the installer window and runs an installation from a download or a chosen file. Both ways
// set busy, hand a ZIP to install() and end in finish(), which shows the result and enables the
// buttons again. One Installer object, shared by the slots and callbacks, carries the widgets and
// the running reply. refresh() derives the texts and button states from the plug-in's capabilities
// and the current offer. This pointer clears itself when the window is destroyed, which is how
// late callbacks notice.
QPointer<Window> g_installer;

// The shared pointer keeps this struct alive, not the widgets: those belong to the window. reply
// is set only while a download runs, which tells Close whether there is something to abort.
struct Installer {
  Window* window = nullptr;
  QLabel* status = nullptr;
  QLabel* info = nullptr;
  QProgressBar* bar = nullptr;
  Btn* first = nullptr;
  Btn* fromFile = nullptr;
  bool busy = false;
  QNetworkReply* reply = nullptr;
};

// Called after each step and once a second, so it only reads state and can be repeated freely.
void refresh(Installer& in) {
  const PluginCaps caps = pluginCaps();
  const PluginOffer offer = pluginOffer();
  QString text = caps.installed ? QString("Installed: Zoom Plugin %1 \u00B7 Zoom Meeting SDK %2")
                                      .arg(QString::fromStdString(caps.plugin),
                                           caps.sdk.empty() ? QString("none (simulator only)")
                                                            : QString::fromStdString(caps.sdk))
                                : QString("Not installed");
  const bool update = pluginUpdateAvailable();
  if (!offer.version.empty()) {
    // Whole mebibytes, rounded down: 314572800 bytes show as 300 MB.
    const QString mb = QString::number(offer.size / 1048576);
    const QString v = QString::fromStdString(offer.version);
    if (caps.installed)
      text += update ? QString(" \u00B7 update available: %1 (%2 MB)").arg(v, mb)
                     : QString(" \u00B7 up to date");
    else
      text += QString(" \u00B7 available: %1 (%2 MB)").arg(v, mb);
  }
  in.status->setText(text);
  in.first->setText(!caps.installed ? "Download and Install" : update ? "Update" : "Reinstall");
  // A download needs an address from the offer; installing from a file doesn't, so that button
  // depends on busy alone.
  in.first->setEnabled(!in.busy && !offer.url.empty());
  in.fromFile->setEnabled(!in.busy);
  // Held back while busy, or the timer would write over the progress text each second.
  if (!offer.error.empty() && !in.busy) in.info->setText(QString::fromStdString(offer.error));
}

// An empty error means success. busy is cleared before refresh(), which would otherwise leave the
// buttons disabled.
void finish(std::shared_ptr<Installer> in, const QString& error) {
  in->busy = false;
  in->bar->hide();
  if (error.isEmpty()) {
    in->info->setStyleSheet("color:#39C46A;");
    in->info->setText("The Zoom Plugin is installed: Zoom inputs can join meetings now.");
  } else {
    in->info->setStyleSheet("color:#FF6B6B;");
    in->info->setText(error);
  }
  refresh(*in);
}

// Streams the package to disk in blocks rather than holding it in memory. The slots share the file
// and the digest, so both outlive this function.
void download(std::shared_ptr<Installer> in) {
  const PluginOffer offer = pluginOffer();
  if (offer.url.empty()) return;
  // Disables both buttons before anything else starts, so a second run can't write to the same
  // file.
  in->busy = true;
  refresh(*in);
  QDir().mkpath(Paths::dataDir() + "/plugins");
  const QString name =
      offer.name.empty() ? QString("Brivane-Zoom-Plugin.zip") : QString::fromStdString(offer.name);
  const QString path = Paths::dataDir() + "/plugins/" + name;
  auto file = std::make_shared<QFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    finish(in, "Cannot write " + QDir::toNativeSeparators(path));
    return;
  }
  in->bar->setValue(0);
  in->bar->show();
  in->info->setStyleSheet("color:#AEB4BA;");
  in->info->setText("Downloading " + QString::fromStdString(offer.name) + "\u2026");
  // The manager is a child of the window and owns its replies, so destroying the window ends the
  // transfer too.
  auto* manager = new QNetworkAccessManager(in->window);
  QNetworkReply* reply =
      manager->get(updater::updaterRequest(QUrl(QString::fromStdString(offer.url)), 600000));
  updater::guardRedirects(reply);
  in->reply = reply;
  // An offer without a size passes -1, so that zero isn't handed over as the expected size.
  auto digest = std::make_shared<updater::PackageDigest>(offer.size > 0 ? offer.size : -1);
  auto take = [reply, file, digest] {
    const QByteArray block = reply->readAll();
    // The digest sees each block before the file does; a refused block stops the transfer and
    // isn't written.
    if (!digest->add(block.constData(), block.size())) {
      reply->abort();
      return;
    }
    file->write(block);
  };
  QObject::connect(reply, &QNetworkReply::readyRead, in->window, take);
  QObject::connect(reply, &QNetworkReply::downloadProgress, in->window,
                   [in, offer](qint64 received, qint64 total) {
                     // The total is -1 when the server gives no length; the offer's size stands
                     // in. If that is unknown too, the bar stays put, which also avoids a division
                     // by zero. At 75 of 300 MB the bar is set to 250 of 1000.
                     const qint64 whole = total > 0 ? total : offer.size;
                     if (whole >= 1) in->bar->setValue(int(received * 1000 / whole));
                     in->info->setText(QString("Downloading %1 \u2014 %2 of %3 MB")
                                           .arg(QString::fromStdString(offer.name))
                                           .arg(received / 1048576)
                                           .arg(whole / 1048576));
                   });
  QObject::connect(
      reply, &QNetworkReply::finished, in->window, [in, reply, file, digest, path, offer, take] {
        // Deleted later because this code runs inside a signal of the reply itself.
        reply->deleteLater();
        in->reply = nullptr;
        // Picks up bytes that arrived after the last readyRead.
        if (reply->error() == QNetworkReply::NoError) take();
        // Closing flushes the buffered data, so install() reads the complete file, and releases it
        // so it can be removed.
        file->close();
        // oversize() is tested as well as the error, since the last block may be refused after the
        // transfer ended without one. It also comes first in the message: the abort from a refused
        // block would otherwise read as "Download cancelled".
        if (reply->error() != QNetworkReply::NoError || digest->oversize()) {
          QFile::remove(path);
          finish(in, digest->oversize()
                         ? QString("The download is damaged (size or SHA-256 differs): try again.")
                     : reply->error() == QNetworkReply::OperationCanceledError
                         ? QString("Download cancelled.")
                         : "Download failed: " + reply->errorString());
          return;
        }
        in->info->setText("Installing\u2026");
        in->bar->setValue(1000);
        // The result arrives through the callback. The downloaded ZIP is removed on success and on
        // failure alike, so a retry fetches it again.
        install(path, offer, in->window, [in, path](QString error) {
          QFile::remove(path);
          finish(in, error);
        });
      });
}

// Works like the end of a download, but the ZIP belongs to the user and is left in place.
// Cancelling the file dialog changes nothing.
void fromFile(std::shared_ptr<Installer> in) {
  const QString path =
      chooseOpenFile(in->window, "Zoom Plugin ZIP", QDir::homePath() + "/Downloads",
                     "Zoom Plugin (Brivane-Zoom-Plugin-*.zip);;ZIP (*.zip)");
  if (path.isEmpty()) return;
  in->busy = true;
  refresh(*in);
  in->info->setStyleSheet("color:#AEB4BA;");
  in->info->setText("Installing " + QFileInfo(path).fileName() + "\u2026");
  install(path, pluginOffer(), in->window, [in](QString error) { finish(in, error); });
}

// Uses the main window as parent when no window is active, for example when the program is in the
// background.
Window* buildInstaller() {
  QWidget* parent = QApplication::activeWindow();
  if (!parent) parent = MainWindow::instance();
  auto* window = new Window("Zoom Plugin for Brivane", 560, 330, parent, true);
  auto in = std::make_shared<Installer>();
  in->window = window;
  auto* logo = new QLabel("zoom");
  logo->setStyleSheet("font-size:30px;font-weight:800;color:#2D8CFF;");
  window->bodyLayout->addWidget(logo);
  auto* about = new QLabel(
      "Zoom inputs need the Zoom Plugin for Brivane. It carries the Zoom Meeting SDK (about 300 "
      "MB), so it is downloaded separately \u2014 once, and again only when a newer plug-in comes "
      "out. Also on <a style=\"color:#7FA7D9\" href=\"https://brivane.com/brivane/download\">"
      "brivane.com/brivane/download</a>: a ZIP from there installs with Install from File\u2026");
  about->setWordWrap(true);
  about->setOpenExternalLinks(true);
  about->setStyleSheet("color:#D8DADD;");
  window->bodyLayout->addWidget(about);
  in->status = new QLabel;
  in->status->setWordWrap(true);
  in->status->setStyleSheet("color:#FFFFFF;font-size:14px;font-weight:600;");
  window->bodyLayout->addWidget(in->status);
  in->bar = new QProgressBar;
  in->bar->setRange(0, 1000);
  in->bar->hide();
  window->bodyLayout->addWidget(in->bar);
  in->info = new QLabel;
  in->info->setWordWrap(true);
  in->info->setStyleSheet("color:#AEB4BA;");
  window->bodyLayout->addWidget(in->info);
  in->first = window->addFooterButton("Download and Install", true);
  in->fromFile = window->addFooterButton("Install from File\u2026");
  Btn* close = window->addFooterButton("Close");
  QObject::connect(in->first, &QPushButton::clicked, window, [in] { download(in); });
  QObject::connect(in->fromFile, &QPushButton::clicked, window, [in] { fromFile(in); });
  // Aborting makes the reply finish with an error, and its handler then removes the partial file.
  // Once installing has begun there is no reply left, so Close only closes the window.
  QObject::connect(close, &QPushButton::clicked, window, [in, window] {
    if (in->reply) in->reply->abort();
    window->close();
  });
  refresh(*in);
  // Asks the server only when no offer is known yet; otherwise the window opens with the known
  // one.
  if (pluginOffer().version.empty()) {
    in->info->setText("Asking the Brivane server for the Zoom Plugin\u2026");
    QPointer<Window> guard(window);
    fetchPluginOffer([guard, in](PluginOffer) {
      // The answer may come after the window has gone or another has taken its place. The widget
      // pointers in the struct would then be dangling, so the check must precede their use.
      if (!guard || guard != g_installer) return;
      in->info->clear();
      refresh(*in);
    });
  }
  // Picks up changes to the plug-in or the offer made elsewhere. As a child of the window, the
  // timer stops with it.
  auto* timer = new QTimer(window);
  QObject::connect(timer, &QTimer::timeout, window, [in] { refresh(*in); });
  timer->start(1000);
  return window;
}

}  // namespace

void openPluginInstaller() {
  meet::showOnce<Window>(g_installer, [] { return buildInstaller(); });
}

// Null while no installer window exists.
QWidget* installerWindow() { return g_installer; }

}  // namespace brv::zoom
