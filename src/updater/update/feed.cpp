/*
 * Builds the request for an update check, decides which addresses may be contacted and turns a
 * finished reply into a CheckOutcome. Nothing is sent from here: requestBody and checkUrl supply
 * what goes out, and readCheckReply interprets what came back. The functions share no state, so
 * their order of use is set by the caller.
 */
#include "updater/update/feed.h"
#include "state/json_reader.h"


#include "net/addresses.h"
#include "updater/update/version.h"

namespace brv::updater {

namespace {

QString text(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

}  // namespace

QByteArray requestBody(const QString& appVersion, const QString& platform) {
  // ordered_json keeps insertion order; plain nlohmann::json would sort the keys and put
  // "platform" first.
  nlohmann::ordered_json body;
  body["version"] = appVersion.toStdString();
  body["platform"] = platform.toStdString();
  return QByteArray::fromStdString(body.dump());
}

QUrl checkUrl(const QString& baseUrl) {
  QString base = baseUrl.trimmed();
  while (base.endsWith('/')) base.chop(1);
  // A base of only blanks or slashes has shrunk to nothing by now; the empty URL returned for it
  // is refused by addressAllowed.
  if (base.isEmpty()) return {};
  return QUrl(base + "/api/v1/update");
}

bool isLoopback(const QUrl& url) {
  const QString host = url.host();
  if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  return net::isLoopbackAddress(host);
}

bool addressAllowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == "https" || (scheme == "http" && isLoopback(url));
}

CheckOutcome readCheckReply(const CheckReply& reply, const QString& appVersion,
                            const QString& platform) {
  CheckOutcome out;
  if (reply.status != 200) {
    out.message = reply.status != 0 ? QStringLiteral("No update information is available.")
                                    : "Unable to check for updates: " + reply.error;
    return out;
  }
  nlohmann::json doc = brv::readJson(reply.body.toStdString());
  // A body that is not a JSON object counts as {}: the entry below then stays empty, has no "url",
  // and the outcome is NotAvailable rather than Failed.
  if (!doc.is_object()) doc = nlohmann::json::object();
  if (doc.contains("changelog") && doc["changelog"].is_array() && !doc["changelog"].empty())
    out.changelog = doc["changelog"];

  const QString version = text(doc, "version");
  nlohmann::json entry = nlohmann::json::object();
  if (doc.contains("files") && doc["files"].is_object()) {
    const auto it = doc["files"].find(platform.toStdString());
    if (it != doc["files"].end() && it->is_object()) entry = *it;
  }
  const bool newer = isNewer(version, appVersion);
  // A newer version without a usable "url" for this platform falls through to NotAvailable, where
  // `newer` picks the wording. release.fromLoopback keeps its default of false here.
  if (newer && !text(entry, "url").isEmpty()) {
    out.kind = CheckOutcome::Kind::Available;
    out.release.version = version;
    out.release.date = text(doc, "date");
    out.release.page = text(doc, "page");
    out.release.file = entry;
    out.release.changelog = out.changelog;
    return out;
  }
  out.kind = CheckOutcome::Kind::NotAvailable;
  out.message = newer ? "Brivane " + version + " has no package for this computer yet"
                      : QString("Brivane %1 is up to date").arg(appVersion);
  return out;
}

}  // namespace brv::updater
