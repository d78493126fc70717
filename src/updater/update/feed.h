// The update service exchange: the request body, the addresses the updater
// may use, and what one check's reply means.
#pragma once

#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace brv::updater {

// A release offered by the update service for this computer.
struct Release {
  QString version;
  QString date;
  QString page;
  nlohmann::json file = nlohmann::json::object();  // "name", "url", "size", "sha256", "signature"
  nlohmann::json changelog = nlohmann::json::array();
  // The check that found it asked a loopback address (a local test feed).
  bool fromLoopback = false;
};

// What the worker hands back: status 0 when no HTTP reply arrived, with the
// reason in `error`.
struct CheckReply {
  int status = 0;
  QByteArray body;
  QString error;
};

// How the result handler goes on.
struct CheckOutcome {
  enum class Kind { Failed, Available, NotAvailable };
  Kind kind = Kind::Failed;
  // Failed: the error box text; NotAvailable: the toast text.
  QString message;
  Release release;  // Available only
  // The reply's notes when not empty (to be saved), else an empty array.
  nlohmann::json changelog = nlohmann::json::array();
};

// {"version": appVersion, "platform": platform}, keys in this order.
QByteArray requestBody(const QString& appVersion, const QString& platform);
// The check's address: the base address without trailing "/" followed by
// "/api/v1/update"; an empty URL when the base is empty.
QUrl checkUrl(const QString& baseUrl);
// True for a loopback host (127.0.0.0/8, ::1, "localhost").
bool isLoopback(const QUrl& url);
// Addresses the updater talks to (base, download, redirects): https, or
// http on a loopback host.
bool addressAllowed(const QUrl& url);
// Reads one check's reply for a program of `appVersion` on `platform`.
CheckOutcome readCheckReply(const CheckReply& reply, const QString& appVersion,
                            const QString& platform);

}  // namespace brv::updater
