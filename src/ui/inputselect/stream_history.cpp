#include "ui/inputselect/stream_history.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "state/masked_address.h"

namespace brv {

QString historyAddress(const QString& url) {
  // The login runs to the last "@" before the path: a password may hold
  // "@", which the address parser does not take.
  static const QRegularExpression login(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#]+@"));
  QString text = url;
  bool changed = false;
  if (const QRegularExpressionMatch m = login.match(text); m.hasMatch()) {
    text.replace(0, m.capturedLength(), m.captured(1));
    changed = true;
  }
  QUrl parsed(text, QUrl::TolerantMode);
  if (!parsed.isValid()) return changed ? text : url;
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
  // A fragment of items may carry a token handed over by a sign-in
  // ("#access_token=..."): it goes whole.
  if (parsed.hasFragment()) {
    for (const QString& item : parsed.fragment(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
      const qsizetype eq = item.indexOf(QLatin1Char('='));
      if (eq > 0 && isSecretQueryItem(item.left(eq).toStdString())) {
        parsed.setFragment(QString());
        changed = true;
        break;
      }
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
