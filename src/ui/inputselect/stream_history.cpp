#include "ui/inputselect/stream_history.h"

#include <QUrl>
#include <QUrlQuery>

namespace brv {

namespace {

bool secretName(const QString& name) {
  static const QStringList names = {"key", "passphrase", "streamid", "token", "password"};
  return names.contains(name.toLower());
}

}  // namespace

QString historyAddress(const QString& url) {
  QUrl parsed(url, QUrl::TolerantMode);
  if (!parsed.isValid()) return url;
  bool changed = false;
  if (!parsed.userInfo().isEmpty()) {
    parsed.setUserInfo(QString());
    changed = true;
  }
  if (parsed.hasQuery()) {
    QUrlQuery query(parsed);
    QList<QPair<QString, QString>> kept;
    for (const auto& item : query.queryItems(QUrl::FullyEncoded))
      if (secretName(QUrl::fromPercentEncoding(item.first.toUtf8())))
        changed = true;
      else
        kept << item;
    if (changed) {
      QUrlQuery rebuilt;
      rebuilt.setQueryItems(kept);
      if (kept.isEmpty())
        parsed.setQuery(QString());
      else
        parsed.setQuery(rebuilt.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
  }
  if (!changed) return url;
  return parsed.toString(QUrl::FullyEncoded);
}

QStringList withAddress(QStringList history, const QString& url) {
  const QString kept = historyAddress(url);
  history.removeAll(kept);
  history.prepend(kept);
  while (history.size() > 20) history.removeLast();
  return history;
}

}  // namespace brv
