#include "state/masked_address.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace brv {

namespace {

QString secretItemPattern() {
  QStringList names;
  for (std::string_view name : kSecretQueryItems)
    if (name != "streamid")
      names << QString::fromLatin1(name.data(), static_cast<int>(name.size()));
  return names.join(QLatin1Char('|'));
}

}  // namespace

bool isSecretQueryItem(std::string_view name) {
  const std::string lowered =
      QString::fromUtf8(name.data(), static_cast<int>(name.size())).toLower().toStdString();
  for (std::string_view item : kSecretQueryItems)
    if (item == lowered) return true;
  return false;
}

std::string maskedAddress(const std::string& address) {
  static const QRegularExpression userInfo(
      QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/@?#]*@"));
  static const QRegularExpression secret(
      QStringLiteral("([?&;](?:%1)=)[^&;#]*").arg(secretItemPattern()),
      QRegularExpression::CaseInsensitiveOption);
  // An SRT stream id may begin with "#!::" and hold "," and "=": all of it
  // up to the next item is the secret.
  static const QRegularExpression streamId(QStringLiteral("([?&;]streamid=)[^&;]*"),
                                           QRegularExpression::CaseInsensitiveOption);
  // An RTMP address's last path part after the application is its stream
  // key: "rtmp://host/live/KEY".
  static const QRegularExpression streamKey(
      QStringLiteral("^(rtmp[a-z]{0,2}://[^/?#]*/[^?#]*/)[^/?#]+"),
      QRegularExpression::CaseInsensitiveOption);
  QString text = QString::fromStdString(address);
  text.replace(userInfo, QStringLiteral("\\1***@"));
  text.replace(streamKey, QStringLiteral("\\1***"));
  text.replace(streamId, QStringLiteral("\\1***"));
  text.replace(secret, QStringLiteral("\\1***"));
  return text.toStdString();
}

std::string maskedAddresses(const std::string& text) {
  static const QRegularExpression address(
      QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s|\"'<>]*"));
  const QString whole = QString::fromStdString(text);
  QString out;
  qsizetype from = 0;
  for (auto it = address.globalMatch(whole); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += whole.mid(from, m.capturedStart() - from);
    out += QString::fromStdString(maskedAddress(m.captured().toStdString()));
    from = m.capturedEnd();
  }
  if (from == 0) return text;
  out += whole.mid(from);
  return out.toStdString();
}

}  // namespace brv
