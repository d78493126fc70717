// The one place the browser engine connects through: an HTTP proxy on
// loopback, on a thread of its own, that every request of a page reaches
// (CONNECT for TLS and WebSockets, absolute addresses for plain HTTP),
// redirects and subresources included. Each connection names whose it is by
// its proxy login: the operator's go where they ask, as they would without
// the proxy; a remote caller's have their host resolved once and every
// address of the answer judged by the address rule (app/remote_address.h),
// and the connection goes to an approved address, never to the name again.
// A refused one is answered 403 and logged. Only the application knows the
// login, so no other program of this machine can use the proxy.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

#include "app/remote_address.h"

namespace brv {

class RemoteConnector {
 public:
  // Whose a connection is, by the user name of its proxy login.
  static constexpr const char* kOperatorUser = "operator";
  static constexpr const char* kRemoteUser = "remote";

  // The connector, listening from the first call on. GUI thread.
  static RemoteConnector& get();

  // 0 when it could not listen.
  quint16 port() const;
  // The password of both logins, random for each run.
  const QString& password() const;

  // The rule a remote caller's connections are judged by; the GUI thread
  // gives it again when the settings may have changed.
  void setRule(const RemoteAddressRule& rule);
  // Told on the GUI thread of each refused connection: the host and port
  // asked for, and the reason.
  std::function<void(const QString& host, int port, const QString& reason)> refused;

  RemoteConnector(const RemoteConnector&) = delete;
  RemoteConnector& operator=(const RemoteConnector&) = delete;

  struct Worker;

 private:
  RemoteConnector();
  Worker* worker_ = nullptr;
  QString password_;
  quint16 port_ = 0;
};

}  // namespace brv
