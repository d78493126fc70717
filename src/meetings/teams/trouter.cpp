#include <zlib.h>
#include "state/json_reader.h"
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUrlQuery>

#include "meetings/media/clock.h"
#include "meetings/media/ws_client.h"
#include "meetings/kit/test_hosts.h"
#include "meetings/teams/hosts.h"
#include "meetings/teams/json_read.h"
#include "meetings/teams/teams.h"

namespace brv::teams {
namespace {

// Callback bodies unpack to at most this much.
constexpr qint64 kMaxBody = 16 << 20;

std::string lowered(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

QByteArray gunzip(const QByteArray& data, qint64 limit) {
  const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
  const qint64 n = data.size();
  if (n <= 17 || b[0] != 0x1F || b[1] != 0x8B || b[2] != 0x08) return {};
  const unsigned flags = b[3];
  qint64 at = 10;
  if (flags & 0x04) at = 12 + (b[10] | (b[11] << 8));
  const auto skipText = [&] {
    while (at < n && b[at] != 0) ++at;
    ++at;
  };
  if (flags & 0x08) skipText();
  if (flags & 0x10) skipText();
  if (flags & 0x02) at += 2;
  if (at >= n - 8) return {};
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(b + at);
  z.avail_in = uInt(n - 8 - at);
  QByteArray out;
  char chunk[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    const qint64 got = qint64(sizeof chunk - z.avail_out);
    if (out.size() + got > limit) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.append(chunk, got);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : QByteArray();
}

void Teams::openTrouter() {
  trouter_ = new media::WsClient(this);
  trouter_->proxy = proxy_;
  const std::uint64_t gen = generation_;
  trouter_->onText = [this, gen](const QByteArray& text) {
    if (gen == generation_) onTrouter(text);
  };
  trouter_->onClosed = [this, gen](const QString& reason) {
    if (gen == generation_) fail("The connection to Teams was lost (" + reason.toStdString() + ")");
  };
  const json tc = {
      {"cv", "2026.42.01.1"}, {"hr", ""}, {"ua", "SkypeSpaces"}, {"v", "1415/26110101442"}};
  QUrl url = serviceUrl(hosts().push, QStringLiteral("/v4/c"));
  url.setScheme(QStringLiteral("wss"));
  const QByteArray query =
      "tc=" + QUrl::toPercentEncoding(QString::fromStdString(compact(tc))) +
      "&timeout=40&epid=" + QUrl::toPercentEncoding(QString::fromStdString(endpointId_)) +
      "&ccid=&dom=" + QUrl::toPercentEncoding(link_.host) +
      "&cor_id=" + QUrl::toPercentEncoding(QString::fromStdString(newUuid())) +
      "&con_num=" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "_1";
  url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  trouter_->open(meet::testRedirect(url), {{"Origin", ("https://" + link_.host).toUtf8()}});
}

void Teams::emitEvent(const std::string& name, const json& args, bool ack) {
  if (!trouter_) return;
  std::string frame = "5:";
  if (ack) frame += std::to_string(eventSeq_++) + "+";
  frame += "::" + compact(json{{"args", args}, {"name", name}});
  if (traceLevel() > 0)
    qInfo().noquote() << "Teams:" << (media::nowUs() - startUs_) / 1000 << "ms trouter >"
                      << redact(QString::fromStdString(frame.substr(0, 60)));
  trouter_->sendText(QByteArray::fromStdString(frame));
}

void Teams::onTrouter(const QByteArray& frame) {
  const int colon = frame.indexOf(':');
  if (frame.isEmpty() || colon < 0) return;
  bool ok = false;
  int type = frame.left(colon).toInt(&ok);
  if (!ok) type = 0;
  int at = colon;
  for (int i = 0; i < 2 && at >= 0; ++i) at = frame.indexOf(':', at + 1);
  const QByteArray data = at >= 0 ? frame.mid(at + 1) : QByteArray();
  if (traceLevel() > 0 && type != 6)
    qInfo().noquote() << "Teams:" << (media::nowUs() - startUs_) / 1000 << "ms trouter <"
                      << redact(QString::fromUtf8(frame.left(traceLevel())));
  switch (type) {
    case 0:
      fail("Teams closed the push channel");
      break;
    case 1:
      emitEvent(
          "user.authenticate",
          json::array({{{"headers", {{"X-Skypetoken", skypeToken_}, {"X-MS-Migration", "True"}}},
                        {"connectparams", json::object()}}}),
          false);
      break;
    case 2:
      if (trouter_) trouter_->sendText("2::");
      break;
    case 3: {
      const json request = brv::readJson(data.toStdString());
      if (request.is_object()) onServerRequest(request);
      break;
    }
    case 5: {
      const json event = brv::readJson(data.toStdString());
      if (!event.is_object() || textOf(event, "name") != "trouter.connected" ||
          !trouterUrl_.isEmpty())
        break;
      const json& args = arrayOf(event, "args");
      if (!args.empty()) trouterUrl_ = QString::fromStdString(textOf(args[0], "surl"));
      if (trouterUrl_.isEmpty()) {
        fail("Teams' push channel gave no address");
        break;
      }
      if (!trouterUrl_.endsWith(QLatin1Char('/'))) trouterUrl_ += QLatin1Char('/');
      pingTimer_.start();
      startCall();
      break;
    }
    default:
      break;
  }
}

void Teams::onServerRequest(const json& request) {
  json replyHeaders = json::object();
  const json& headers = objectOf(request, "headers");
  bool gzip = false;
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    const std::string name = lowered(it.key());
    if (name == "trouter-request") replyHeaders["trouter-request"] = it.value();
    if (name == "x-microsoft-skype-content-encoding" && it.value().is_string() &&
        it.value().get<std::string>() == "gzip")
      gzip = true;
  }
  if (trouter_) {
    const json id = member(request, "id");
    const std::string reply =
        "3:::" +
        compact(json{{"body", ""}, {"headers", replyHeaders}, {"id", id}, {"status", 200}});
    trouter_->sendText(QByteArray::fromStdString(reply));
  }
  const QStringList parts =
      QString::fromStdString(textOf(request, "url")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const int agent = parts.indexOf(QStringLiteral("callAgent"));
  if (agent < 0 || parts.size() - agent - 1 < 3) return;
  if (parts[agent + 1].toStdString() != callAgentId_) {
    // Only the callbacks of this join's own callback URLs are acted on.
    qWarning().noquote() << "Teams: a callback for another call agent was ignored";
    return;
  }
  const QString kind = parts.mid(agent + 3).join(QLatin1Char('/'));
  json body;
  const json& rawBody = member(request, "body");
  if (rawBody.is_string()) {
    QByteArray bytes = QByteArray::fromStdString(rawBody.get<std::string>());
    if (gzip) {
      bytes = gunzip(QByteArray::fromBase64(bytes), kMaxBody);
      if (bytes.isEmpty())
        qWarning().noquote() << "Teams: a packed callback body could not be read (limit" << kMaxBody
                             << "bytes)";
    }
    body = brv::readJson(bytes.toStdString());
  }
  if (const QByteArray dump = qgetenv("BRV_TEAMS_DUMP"); !dump.isEmpty()) {
    static int counter = 0;
    QString name = kind;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QFile file(QStringLiteral("%1/cb-%2-%3.json")
                   .arg(QString::fromLocal8Bit(dump))
                   .arg(++counter, 3, 10, QLatin1Char('0'))
                   .arg(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      file.write(
          QByteArray::fromStdString(body.dump(1, ' ', false, json::error_handler_t::replace)));
  }
  if (traceLevel() > 0)
    qInfo().noquote() << "Teams: callback" << kind
                      << redact(QString::fromStdString(compact(body)).left(traceLevel()));
  onCallback(kind.toStdString(), body);
}

}  // namespace brv::teams
