/*
 * Derives a local-socket name from the data folder and carries file paths over that socket from a
 * second start to the running one. handOverToRunningInstance has to be tried before a
 * SingleInstanceServer is made, because the constructor removes this user's socket of that name
 * even if an instance still listens on it. On the server, arriving data first calls the raise
 * handler, then passes the parsed paths to the open handler.
 */
#include "app/startup/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <unistd.h>

namespace brv {

QString instanceServerName(const QString& dataDir) {
  // The folder itself names the instance: a relative path is taken from the
  // working folder, and links and "." or ".." are resolved, so two starts
  // share an instance exactly when they share a data folder.
  const QFileInfo info(dataDir);
  const QString canonical = info.canonicalFilePath();
  // canonicalFilePath() is empty for a folder that does not exist; the cleaned absolute path then
  // stands in, with links left unresolved.
  const QString folder = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
  const QByteArray digest =
      QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex();
  return "Brivane-" + QString::fromLatin1(digest.left(16));
}

QByteArray handOverMessage(const QString& preset, const QStringList& files) {
  QStringList lines;
  if (!preset.isEmpty()) lines << preset;
  lines << files;
  // The bare newline gives the receiver something to read, so it still raises its window when
  // there are no paths.
  if (lines.isEmpty()) return "\n";
  QByteArray out;
  for (const QString& l : lines) out += l.toUtf8() + '\n';
  return out;
}

QStringList parseHandOver(const QByteArray& message) {
  QStringList paths;
  for (const QString& piece : QString::fromUtf8(message).split('\n')) {
    const QString p = piece.trimmed();
    if (!p.isEmpty()) paths << p;
  }
  return paths;
}

bool handOverToRunningInstance(const QString& name, const QByteArray& message) {
  QLocalSocket socket;
  socket.connectToServer(name, QIODevice::ReadWrite);
  if (!socket.waitForConnected(500)) return false;
  socket.write(message);
  socket.waitForBytesWritten(1000);
  socket.disconnectFromServer();
  return true;
}

void removeStaleInstanceSocket(const QString& name) {
  // Qt keeps the socket file in the temporary folder; remove it only when it
  // is ours, never another user's.
  const QString path = QDir::tempPath() + "/" + name;
  const QFileInfo info(path);
  if (info.exists() && info.ownerId() == ::getuid()) QLocalServer::removeServer(name);
}

SingleInstanceServer::SingleInstanceServer(const QString& name, std::function<void()> raise,
                                           PathsHandler open, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), raise_(std::move(raise)),
      open_(std::move(open)) {
  removeStaleInstanceSocket(name);
  // Has to come before listen(), which applies the access option when it creates the socket.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->listen(name);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstanceServer::onConnection);
}

bool SingleInstanceServer::listening() const { return server_->isListening(); }

void SingleInstanceServer::onConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // The server owns its sockets; without this, closed ones would pile up until the server is
    // destroyed.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      const QStringList paths = parseHandOver(socket->readAll());
      if (raise_) raise_();
      if (!paths.isEmpty() && open_) {
        // Runs at a later turn of the event loop, so the socket's read handler returns first;
        // destroying the server before then drops the call.
        auto open = open_;
        QTimer::singleShot(0, this, [open, paths] { open(paths); });
      }
    });
  }
}

}  // namespace brv
