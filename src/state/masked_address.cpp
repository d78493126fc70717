#include "state/masked_address.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace brv {

namespace {

// Words distinctive enough to mark a secret wherever they stand in a word.
constexpr const char* kSecretWordParts[] = {"token",    "secret",    "session",      "credential",
                                            "password", "signature", "authorization"};
// Short words: a secret as the whole word, its plural, or its end.
constexpr const char* kSecretWordEnds[] = {"key", "sig", "auth"};

bool secretWord(const QString& word) {
  if (word.isEmpty()) return false;
  for (const char* part : kSecretWordParts)
    if (word.contains(QLatin1String(part))) return true;
  for (const char* end : kSecretWordEnds) {
    const QLatin1String e(end);
    if (word.endsWith(e) || word == e + QLatin1Char('s')) return true;
  }
  // Meeting links carry their password as "pwd" and their token as "jwt".
  return word.startsWith(QLatin1String("pass")) || word == QLatin1String("pwd") ||
         word == QLatin1String("jwt");
}

bool isStreamId(const QString& name) {
  return name.compare(QLatin1String("streamid"), Qt::CaseInsensitive) == 0;
}

// Everything up to the last "@" of the authority: the part after
// "scheme://" up to its first "/", "?" or "#", as FFmpeg's own address
// parser reads it.
void maskUserInfo(QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  const QRegularExpressionMatch m = scheme.match(text);
  if (!m.hasMatch()) return;
  const qsizetype start = m.capturedEnd();
  qsizetype end = start;
  while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#') ++end;
  const qsizetype at = end > start ? text.lastIndexOf(QLatin1Char('@'), end - 1) : -1;
  if (at < start) return;
  text.replace(start, at - start, QStringLiteral("***"));
}

// The values of the secret items of the query and of the fragment.
void maskItems(QString& text) {
  qsizetype i = text.indexOf(QLatin1Char('?'));
  const qsizetype hash = text.indexOf(QLatin1Char('#'));
  if (i < 0 || (hash >= 0 && hash < i)) i = hash;
  if (i < 0) return;
  ++i;
  while (i < text.size()) {
    qsizetype nameEnd = i;
    while (nameEnd < text.size() && !QStringView(u"=&;#").contains(text[nameEnd])) ++nameEnd;
    qsizetype next = nameEnd;
    if (nameEnd < text.size() && text[nameEnd] == u'=') {
      const QString name = text.mid(i, nameEnd - i);
      // A stream id may begin with "#!::" and hold "," and "=": all of it
      // up to the next item is the secret.
      const bool streamId = isStreamId(QUrl::fromPercentEncoding(name.toUtf8()));
      const QStringView stops = streamId ? QStringView(u"&;") : QStringView(u"&;#");
      qsizetype valueEnd = nameEnd + 1;
      while (valueEnd < text.size() && !stops.contains(text[valueEnd])) ++valueEnd;
      if (isSecretQueryItem(name.toStdString())) {
        text.replace(nameEnd + 1, valueEnd - nameEnd - 1, QStringLiteral("***"));
        valueEnd = nameEnd + 4;
      }
      next = valueEnd;
    }
    i = next + 1;
  }
}

}  // namespace

bool isSecretQueryItem(std::string_view name) {
  const QString decoded =
      QUrl::fromPercentEncoding(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
  if (isStreamId(decoded)) return true;
  QString word;
  QChar previous;
  for (const QChar c : decoded) {
    if (!c.isLetterOrNumber()) {
      if (secretWord(word)) return true;
      word.clear();
    } else {
      if (c.isUpper() && previous.isLower()) {
        if (secretWord(word)) return true;
        word.clear();
      }
      word += c.toLower();
    }
    previous = c;
  }
  return secretWord(word);
}

std::string maskedAddress(const std::string& address) {
  // An RTMP address's last path part after the application is its stream
  // key: "rtmp://host/live/KEY".
  static const QRegularExpression streamKey(
      QStringLiteral("^(rtmp[a-z]{0,2}://[^/?#]*/[^?#]*/)[^/?#]+"),
      QRegularExpression::CaseInsensitiveOption);
  QString text = QString::fromStdString(address);
  maskUserInfo(text);
  text.replace(streamKey, QStringLiteral("\\1***"));
  maskItems(text);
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
