#include "ui/inputselect/stream_history.h"

#include <QUrl>
#include <QUrlQuery>

#include "state/masked_address.h"

namespace brv {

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
    for (const auto& item : query.queryItems(QUrl::FullyEncoded)) {
      const QString name = QUrl::fromPercentEncoding(item.first.toUtf8());
      if (!isSecretQueryItem(name.toStdString())) {
        kept << item;
        continue;
      }
      changed = true;
      // An SRT stream id may begin with "#": the rest of it is what the
      // address parser took for a fragment.
      if (name.compare(QLatin1String("streamid"), Qt::CaseInsensitive) == 0 &&
          item.second.isEmpty())
        parsed.setFragment(QString());
    }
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
