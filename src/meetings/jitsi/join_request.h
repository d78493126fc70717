// The join request: a meeting link turned into join parameters, through a
// Jitsi Meet server's config.js or Kontur Talk's guest REST interface.
#pragma once

#include <QNetworkRequest>
#include <QString>
#include <functional>
#include <nlohmann/json_fwd.hpp>

#include "meetings/jitsi/links.h"

class QNetworkReply;
class QObject;

namespace brv {
class BoundedNetworkAccess;
}

namespace brv::jitsi {

using JoinDone = std::function<void(JoinInfo, QString)>;

QNetworkRequest makeRequest(const QString& host, const QString& path, const QString& session = {});

// Status (0 without an HTTP answer), the network error text (only then)
// and the body as JSON; a body that does not parse is not an object.
int readReply(QNetworkReply* reply, QString& error, nlohmann::json& body);

void requestJoin(BoundedNetworkAccess& manager, const QString& link, const QString& name,
                 QObject* context, JoinDone done);

// The process's Kontur Talk guest secret (15 of A-Z, 0-9), made on first use.
QString guestSecret();

}  // namespace brv::jitsi
