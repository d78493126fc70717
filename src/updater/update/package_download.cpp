/*
 * Downloads one package into a ".part" file and gives it its final name only after checkPackage
 * approves it. start opens the file and the request, readyRead feeds take, and the reply's
 * finished signal leads to finish, which ends in one done signal either directly or through fail.
 * Cancelling, an oversized body and a refused redirect only leave a flag behind; finish turns
 * these flags into the message. When start returns false, done is not emitted.
 */
#include "updater/update/package_download.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "updater/update/package_check.h"
#include "updater/update/updater_request.h"

namespace brv::updater {

namespace {

QString damagedText() {
  return QStringLiteral("The downloaded file is damaged (size / SHA-256 do not match). Try again.");
}

}  // namespace

// name_ is computed from release_, not from the moved-from parameter; this relies on release_
// being declared before name_.
PackageDownload::PackageDownload(Release release, QString folder, int timeoutMs, QObject* parent)
    : QObject(parent), release_(std::move(release)), folder_(std::move(folder)),
      name_(downloadName(release_.file)), timeoutMs_(timeoutMs) {}

PackageDownload::~PackageDownload() {
  if (reply_) {
    // Disconnecting comes first because abort() emits finished, which would otherwise run finish
    // on an object being destroyed.
    reply_->disconnect(this);
    reply_->abort();
  }
  // After a successful rename file_ refers to the final path, so without the ended_ test this
  // would delete the verified package.
  if (file_ && !ended_) {
    file_->close();
    file_->remove();
  }
}

QString PackageDownload::partPath() const { return finalPath() + ".part"; }
QString PackageDownload::finalPath() const { return folder_ + "/" + name_; }

bool PackageDownload::start(QString* error) {
  if (name_.isEmpty()) {
    *error = QStringLiteral("The update package's file name is not usable; nothing was downloaded.");
    return false;
  }
  const QUrl url(QString::fromStdString(release_.file.value("url", std::string())));
  if (!addressAllowed(url)) {
    *error = "The update package's address must begin with https://: " + url.toString();
    return false;
  }
  QDir().mkpath(folder_);
  file_ = std::make_unique<QFile>(partPath());
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    *error = "Unable to write " + partPath();
    file_.reset();
    return false;
  }
  // Must exist before the first bytes arrive, since take uses it unconditionally.
  digest_ = std::make_unique<PackageDigest>(entrySize(release_.file));
  manager_ = new QNetworkAccessManager(this);
  QNetworkReply* reply = manager_->get(updaterRequest(url, timeoutMs_));
  reply_ = reply;
  // Small reads keep every hand-over on the GUI thread short.
  reply->setReadBufferSize(256 << 10);
  guardRedirects(reply, [this] { redirectRefused_ = true; });
  connect(reply, &QNetworkReply::readyRead, this, [this] {
    if (reply_) take(reply_);
  });
  connect(reply, &QNetworkReply::downloadProgress, this, &PackageDownload::progress);
  connect(reply, &QNetworkReply::finished, this, &PackageDownload::finish);
  return true;
}

void PackageDownload::abort() {
  cancelled_ = true;
  if (reply_) reply_->abort();
}

void PackageDownload::take(QNetworkReply* reply) {
  if (digest_->oversize()) return;
  const QByteArray bytes = reply->readAll();
  if (bytes.isEmpty()) return;
  // add refuses the block before it is written; the abort below leads into finish, which finds
  // oversize() set.
  if (!digest_->add(bytes.constData(), bytes.size())) {
    // Past the announced size: nothing more is taken.
    reply->abort();
    return;
  }
  if (file_->write(bytes) != bytes.size()) writeFailed_ = true;
}

void PackageDownload::finish() {
  if (ended_ || !reply_) return;
  QNetworkReply* reply = reply_;
  // Clearing reply_ first makes a repeated finished signal harmless; the take that follows
  // collects bytes still in the buffer.
  reply_.clear();
  take(reply);
  reply->deleteLater();
  // Closing flushes the file, so the size read from disk below is the full one.
  file_->close();
  // These flags are tested before the reply's error because an aborted reply reports
  // OperationCanceledError, which would otherwise be worded as a timeout.
  if (digest_->oversize()) return fail(damagedText());
  if (redirectRefused_)
    return fail(QStringLiteral("Download failed: redirected to an address that is not https"));
  if (cancelled_) return fail(QStringLiteral("Download cancelled."));
  if (reply->error() == QNetworkReply::OperationCanceledError ||
      reply->error() == QNetworkReply::TimeoutError)
    return fail(QString("Download failed: no data arrived for %1 s").arg(timeoutMs_ / 1000.0));
  if (reply->error() != QNetworkReply::NoError)
    return fail("Download failed: " + reply->errorString());
  if (writeFailed_) return fail("Unable to write " + partPath());
  const QString digest = digest_->finish();
  // The loopback key needs both the feed and the address that finally served the package, after
  // redirects, to be loopback.
  const bool loopback = release_.fromLoopback && isLoopback(reply->url());
  switch (checkPackage(release_.file, name_, QFileInfo(*file_).size(), digest,
                       trustedKeys(loopback))) {
    case PackageVerdict::Damaged:
      return fail(damagedText());
    case PackageVerdict::Unsigned:
      return fail(QStringLiteral(
          "The downloaded file is not signed by Brivane's release key; it was not installed."));
    case PackageVerdict::Good:
      break;
  }
  // QFile::rename does not overwrite, so an earlier package of the same name has to go first.
  if (QFile::exists(finalPath())) QFile::remove(finalPath());
  if (!file_->rename(finalPath())) return fail("Unable to save " + finalPath());
  ended_ = true;
  Q_EMIT done(true, QString());
}

void PackageDownload::fail(const QString& message) {
  ended_ = true;
  if (file_) file_->remove();
  Q_EMIT done(false, message);
}

}  // namespace brv::updater
