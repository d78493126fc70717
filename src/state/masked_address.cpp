#include "state/masked_address.h"

#include <QRegularExpression>
#include <QString>

namespace brv {

std::string maskedAddress(const std::string& address) {
  static const QRegularExpression userInfo(
      QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/@?#]*@"));
  static const QRegularExpression secret(
      QStringLiteral("([?&;](?:passphrase|password|passwd|key|token|streamid)=)[^&;#]*"),
      QRegularExpression::CaseInsensitiveOption);
  // An RTMP address's last path part after the application is its stream
  // key: "rtmp://host/live/KEY".
  static const QRegularExpression streamKey(
      QStringLiteral("^(rtmp[a-z]{0,2}://[^/?#]*/[^?#]*/)[^/?#]+"),
      QRegularExpression::CaseInsensitiveOption);
  QString text = QString::fromStdString(address);
  text.replace(userInfo, QStringLiteral("\\1***@"));
  text.replace(streamKey, QStringLiteral("\\1***"));
  text.replace(secret, QStringLiteral("\\1***"));
  return text.toStdString();
}

}  // namespace brv
