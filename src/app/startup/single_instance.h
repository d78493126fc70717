// One running instance per data folder: a second start hands its file
// arguments to the first over a local socket and ends.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

namespace brv {

// "Brivane-" and the first 16 hex digits of the SHA-1 of the folder's
// absolute path, with links, "." and ".." resolved.
QString instanceServerName(const QString& dataDir);
// The hand-over: the preset (when given) and the files, each ended by "\n";
// a single "\n" when there is nothing.
QByteArray handOverMessage(const QString& preset, const QStringList& files);
// The paths of a received message: split at "\n", trimmed, empty ones left out.
QStringList parseHandOver(const QByteArray& message);

// Tries to reach a running instance; when connected, sends the message and
// returns true.
bool handOverToRunningInstance(const QString& name, const QByteArray& message);

// The listening side of the first instance. Only this user can connect.
class SingleInstanceServer : public QObject {
  Q_OBJECT
 public:
  using PathsHandler = std::function<void(const QStringList&)>;
  SingleInstanceServer(const QString& name, std::function<void()> raise, PathsHandler open,
                       QObject* parent = nullptr);
  bool listening() const;

 private:
  void onConnection();
  QLocalServer* server_;
  std::function<void()> raise_;
  PathsHandler open_;
};

// Removes a leftover socket of that name when it belongs to this user.
void removeStaleInstanceSocket(const QString& name);

}  // namespace brv
