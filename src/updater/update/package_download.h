// One download of an update package on the GUI thread's event loop: the
// bytes go to "<name>.part" in the updates folder while their size and
// SHA-256 are counted; at the end size, hash and signature are checked and
// only a good package is moved to its own name. Anything else removes the
// partial file.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "updater/update/feed.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace brv::updater {

class PackageDigest;

class PackageDownload : public QObject {
  Q_OBJECT
 public:
  PackageDownload(Release release, QString folder, int timeoutMs, QObject* parent = nullptr);
  ~PackageDownload() override;

  // The name the package is saved under; empty when the entry's name is
  // not usable.
  QString name() const { return name_; }
  QString partPath() const;
  QString finalPath() const;
  // Opens the partial file and sends the request. False with `error` set
  // when the name is not usable or the file cannot be opened.
  bool start(QString* error);
  void abort();

 Q_SIGNALS:
  void progress(qint64 received, qint64 total);
  // ok: the verified package is at `finalPath()`; otherwise `message` says
  // why and the partial file is gone.
  void done(bool ok, const QString& message);

 private:
  void take(QNetworkReply* reply);
  void finish();
  void fail(const QString& message);

  Release release_;
  QString folder_;
  QString name_;
  int timeoutMs_;
  QNetworkAccessManager* manager_ = nullptr;
  QPointer<QNetworkReply> reply_;
  std::unique_ptr<QFile> file_;
  std::unique_ptr<PackageDigest> digest_;
  bool ended_ = false;
  bool redirectRefused_ = false;
  bool cancelled_ = false;
  bool writeFailed_ = false;
};

}  // namespace brv::updater
