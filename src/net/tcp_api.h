// The TCP API: the line protocol that controllers written for zAro speak.
// Clients run named functions, read the XML state document or one value of
// it, read tally and subscribe to tally and activator pushes. Everything runs
// on the GUI thread.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <map>

class QTcpSocket;

namespace brv::net {

class TcpApi : public QObject {
  Q_OBJECT

 public:
  // Longest unfinished line kept for a client; one byte more drops it.
  static constexpr qsizetype kMaxLineBytes = 1 << 20;
  // Unsent output past which a client counts as not reading.
  static constexpr qint64 kMaxUnsentBytes = 32 << 20;

  explicit TcpApi(QObject* parent = nullptr);
  ~TcpApi() override;

  // Listens on every IPv4 interface at `port` (1-65535), after dropping any
  // earlier server and connections. With `lanOnly`, peers outside the LAN
  // are refused. On failure `error` receives "Unable to listen on port
  // <port>: <reason>". Tests pass the loopback address to listen on.
  bool start(int port, bool lanOnly, QString* error,
             const QHostAddress& address = QHostAddress(QHostAddress::AnyIPv4));
  // Stops listening and drops every connection without a reply.
  void stop();

  bool isListening() const { return server_.isListening(); }
  quint16 port() const { return server_.serverPort(); }

 private:
  struct Client {
    QPointer<QTcpSocket> socket;
    QByteArray pending;  // bytes after the last line feed
    bool tally = false;  // subscribed to tally pushes
    bool acts = false;   // subscribed to activator pushes
    bool dropping = false;  // dropped for not reading; nothing more is sent
  };

  void onConnection();
  void onReadyRead(QTcpSocket* socket);
  void handleLine(QTcpSocket* socket, const QString& line);
  void onTally(const QString& tally);
  void onActs(const QString& name, int index, const QString& value);
  void send(QTcpSocket* socket, const QByteArray& data);
  void reply(QTcpSocket* socket, const QByteArray& line);

  QTcpServer server_;
  std::map<QTcpSocket*, Client> clients_;
  bool lanOnly_ = true;
};

}  // namespace brv::net
