// The update window: the release and its notes, the verified download and
// the hand-over to the install script.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/paths.h"
#include "app/presets.h"
#include "app/store.h"
#include "ui/kit/button.h"
#include "ui/kit/preset_actions.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "updater/update/install_plan.h"
#include "updater/update/package_download.h"
#include "updater/update/release_notes.h"
#include "updater/update/updater_state.h"
#include "updater/update/version.h"
#include "updater/update/ui/updater_windows.h"
#include "updater/updater.h"

namespace brv::updater {

namespace {

// One active output is enough. The fixed flags are tested first, then each streaming slot.
bool outputsRunning() {
  const OutputStatus& o = Store::get().production.outputStatus;
  if (o.recording || o.external || o.ziredAvazoz) return true;
  for (bool on : o.streaming)
    if (on) return true;
  return false;
}

// Takes one release from offer to restart: startDownload() fetches the package, its done signal
// leads to install(), and install() starts a detached script and quits the program. Any failure on
// the way leaves the window open with its update button enabled for another attempt.
class UpdateWindow : public Window {
 public:
  explicit UpdateWindow(Release release)
      : Window("Brivane Update", 600, 540, MainWindow::instance(), true),
        release_(std::move(release)) {
    // Closing deletes the window, which clears the QPointer in windows().updateWindow, so the next
    // showWindow() builds a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    QString released;
    if (!release_.date.isEmpty()) released = " \u00b7 released " + release_.date.toHtmlEscaped();
    auto* header = new QLabel(
        QString("<span style='font-size:16px;font-weight:700'>Brivane %1 is available</span><br>"
                "<span style='color:#9AA3AD'>You have %2%3. Update installs it and restarts "
                "Brivane with the current production.</span>")
            .arg(release_.version.toHtmlEscaped(), appVersion().toHtmlEscaped(), released),
        this);
    header->setWordWrap(true);
    auto* notes = new QTextBrowser(this);
    notes->setOpenExternalLinks(true);
    notes->setHtml(updateNotesHtml(release_.changelog, appVersion(), notesLanguage()));
    progress_ = new QProgressBar(this);
    // The bar counts thousandths of the package, because byte counts are 64-bit while a progress
    // bar takes int.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    progress_->hide();
    status_ = new QLabel(this);
    status_->setObjectName("updateStatus");
    status_->setStyleSheet("color:#9AA3AD;");
    // Messages from the download are shown literally; markup in them is not interpreted.
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->hide();
    bodyLayout->addWidget(header);
    bodyLayout->addWidget(notes, 1);
    bodyLayout->addWidget(progress_);
    bodyLayout->addWidget(status_);
    update_ = addFooterButton("Update and Restart", true);
    second_ = addFooterButton("Later");
    // The same button reads "Later", "Cancel" or "Close" as the state changes, but its action
    // stays the same: abort a download if one exists, then close.
    connect(second_, &QPushButton::clicked, this, [this] {
      if (download_) download_->abort();
      close();
    });
    connect(update_, &QPushButton::clicked, this, [this] { startDownload(); });
  }

 private:
  void startDownload() {
    if (outputsRunning() &&
        !askYesNo("Recording / streaming / External is running and stops when Brivane restarts. "
                  "Update now?",
                  "Brivane"))
      return;
    // Drops the object of an earlier failed attempt, which is kept after its done signal. On the
    // first attempt the pointer is null and the delete has no effect.
    delete download_;
    download_ = new PackageDownload(release_, updatesDir(), state().transferTimeoutMs, this);
    QString error;
    if (!download_->start(&error)) {
      // Deleting the object also clears the QPointer, so the second button will not try to abort
      // it. The buttons have not been changed yet and need no reset.
      delete download_;
      showError(error, "Brivane");
      return;
    }
    const QString name = download_->name();
    // The update button stays disabled while the download runs, so a second click cannot delete
    // and restart it.
    update_->setEnabled(false);
    second_->setText("Cancel");
    progress_->show();
    status_->show();
    status_->setText("Downloading " + name + QString::fromUtf8(" \u2026"));
    connect(download_, &PackageDownload::progress, this, [this, name](qint64 got, qint64 total) {
      // With 5 of 20 MB received this gives 5 * 1000 / 20 = 250, a quarter of the bar. Without a
      // known total the bar stays where it is, which also avoids a division by zero, and the text
      // shows 0.0 as the total.
      if (total > 0) progress_->setValue(static_cast<int>(got * 1000 / total));
      status_->setText(QString::fromUtf8("Downloading %1 \u2026 %2 / %3 MB")
                           .arg(name)
                           .arg(got / 1048576.0, 0, 'f', 1)
                           .arg(total > 0 ? total / 1048576.0 : 0.0, 0, 'f', 1));
    });
    connect(download_, &PackageDownload::done, this, [this](bool ok, const QString& message) {
      if (!ok) {
        update_->setEnabled(true);
        second_->setText("Later");
        status_->setText(message);
        return;
      }
      install(download_->finalPath());
    });
  }

  // Everything that can fail is tried before the window closes: the folder check, writing the
  // script, starting it. Each failure shows its reason and returns through notStarted(), so the
  // program quits only once the script has been started.
  void install(const QString& package) {
    status_->setText(QString::fromUtf8("Installing \u2026 Brivane restarts in a moment."));
    const qint64 pid = QCoreApplication::applicationPid();
    Presets::get().flushLast();
    const QString dir = installDir();
    // An empty reason means the folder can be replaced. Otherwise the user gets the folder with
    // the package opened and has to unpack it by hand.
    const QString reason = cannotReplaceReason(dir);
    if (!reason.isEmpty()) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(package).absolutePath()));
      showError("Brivane cannot replace itself in " + QFileInfo(dir).absolutePath() + " (" +
                    reason + "). The folder with the new version's package is opened: unpack it "
                    "where you keep Brivane.",
                "Brivane");
      return notStarted();
    }
    const QString script = QFileInfo(package).absolutePath() + "/" + kScriptName;
    QFile file(script);
    // Truncate removes the text of an earlier script, whose tail could otherwise remain behind a
    // shorter new one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(installScript(state().scriptWaitRounds).toUtf8()) < 0) {
      showError("Unable to write " + script, "Brivane");
      return notStarted();
    }
    // Closing flushes the buffered text, so bash reads the whole script when it starts below.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The script receives this process's id and the arguments for the restart. The data folder is
    // passed on only when it was overridden; otherwise an empty text stands for the default.
    const QStringList args =
        scriptArguments(script, pid, package, dir,
                        restartArguments(Store::get().editRevision(),
                                         Paths::dataDirOverridden() ? Paths::dataDir() : QString()));
    // The script has to outlive this process, so it is started detached and not as a child that
    // ends with the program.
    if (!QProcess::startDetached("/bin/bash", args)) {
      showError("Unable to start /bin/bash for the install script " + script, "Brivane");
      return notStarted();
    }
    // Closing schedules this window's deletion. The timer is therefore tied to qApp and its lambda
    // captures nothing, so the quit still happens when the window is gone.
    close();
    QTimer::singleShot(200, qApp, [] { quitWithoutPrompt(); });
  }

  // Makes another attempt possible after a failed hand-over; it goes through startDownload()
  // again, not straight to install().
  void notStarted() {
    update_->setEnabled(true);
    second_->setText("Close");
  }

  Release release_;
  QProgressBar* progress_;
  QLabel* status_;
  Btn* update_;
  Btn* second_;
  // Not an owning pointer: the window is the download's QObject parent. It turns null when the
  // object is deleted, so the button handler can test it.
  QPointer<PackageDownload> download_;
};

}  // namespace

void showWindow() {
  UpdaterState& s = state();
  if (!s.release) {
    // Without a stored release there is nothing to show, so the request becomes an interactive
    // check, which reports its outcome to the user.
    check(true);
    return;
  }
  QPointer<QWidget>& open = windows().updateWindow;
  if (open) {
    open->raise();
    open->activateWindow();
    return;
  }
  // The window receives its own copy of the release, so a later check that changes the stored one
  // does not alter what this window shows and downloads.
  auto* window = new UpdateWindow(*s.release);
  open = window;
  window->show();
}

}  // namespace brv::updater
