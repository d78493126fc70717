/*
 * Masks secrets in text by two routes: a process-wide set of remembered strings, and patterns that
 * recognise URL user information and secret query items. maskUrl takes a URL apart first and then
 * passes the result through maskSecrets, as does the FFmpeg log callback with its lines. Secrets
 * must be added before the text that holds them is masked, since earlier output is not revisited.
 */
#include "outputs/enc/secrets.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>

#include "outputs/enc/protocol_log.h"
#include "state/masked_address.h"

extern "C" {
#include <libavutil/log.h>
}

namespace brv::enc {

namespace {

std::mutex& secretsMutex() {
  static std::mutex m;
  return m;
}

// Callers hold secretsMutex() for as long as they use the set.
std::set<std::string>& secrets() {
  static std::set<std::string> s;
  return s;
}

void maskingCallback(void* avcl, int level, const char* fmt, va_list args) {
  const bool shown = level <= av_log_get_level();
  // Errors go on even when the log level hides them: noteProtocolLine still gets them, though
  // stderr does not.
  if (!shown && level > AV_LOG_ERROR) return;
  char line[2048];
  int printPrefix = 1;
  av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &printPrefix);
  const std::string masked = maskSecrets(line);
  noteProtocolLine(avcl, level, masked);
  if (shown) std::fputs(masked.c_str(), stderr);
}

}  // namespace

std::string maskUrl(const std::string& url) {
  QUrl u(QString::fromStdString(url), QUrl::TolerantMode);
  if (!u.isValid() || u.scheme().isEmpty()) return maskSecrets(url);
  u.setUserInfo({});
  if (u.hasQuery()) {
    QUrlQuery q(u);
    QUrlQuery out;
    for (const auto& [name, value] : q.queryItems(QUrl::FullyEncoded))
      out.addQueryItem(name,
                       isSecretQueryItem(name.toStdString()) ? QStringLiteral("****") : value);
    u.setQuery(out);
  }
  // Catches remembered secrets outside the query, such as a stream key in the path.
  return maskSecrets(u.toString(QUrl::FullyEncoded).toStdString());
}

void addSecret(const std::string& secret) {
  if (secret.size() < 6) return;
  std::lock_guard lock(secretsMutex());
  secrets().insert(secret);
  // The percent-encoded form reaches URLs and FFmpeg's messages too.
  secrets().insert(QUrl::toPercentEncoding(QString::fromStdString(secret)).toStdString());
}

std::string maskSecrets(const std::string& text) {
  std::string out = text;
  {
    std::lock_guard lock(secretsMutex());
    for (const auto& s : secrets()) {
      // The search resumes after the four asterisks just written, so a replacement is never
      // scanned again.
      for (size_t at = out.find(s); at != std::string::npos; at = out.find(s, at + 4)) out.replace(at, s.size(), "****");
    }
  }
  // User information runs to the last "@" before the path.
  static const QRegularExpression userInfo(QStringLiteral("//[^/?#\\s]*@"));
  static const QRegularExpression item(QStringLiteral("[?&;#]([^=&;#\\s]+)=([^&;#\\s]*)"));
  QString q = QString::fromStdString(out);
  q.replace(userInfo, QStringLiteral("//"));
  QString masked;
  qsizetype from = 0;
  for (auto it = item.globalMatch(q); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // A match starting before `from` lies inside a value already masked. When streamid counts as
    // secret, "?streamid=#k=v&x=1" masks up to "&" at 14, so the match "#k=v" at 10 is skipped.
    if (m.capturedStart() < from || !isSecretQueryItem(m.captured(1).toStdString())) continue;
    qsizetype end = m.capturedEnd(2);
    // An SRT stream id may begin with "#" and hold "=": it runs to the
    // next item.
    if (m.captured(1).compare(QLatin1String("streamid"), Qt::CaseInsensitive) == 0)
      while (end < q.size() && q[end] != u'&' && q[end] != u';' && !q[end].isSpace()) ++end;
    masked += q.mid(from, m.capturedStart(2) - from) + QStringLiteral("****");
    from = end;
  }
  q = masked + q.mid(from);
  return q.toStdString();
}

void installLogMask() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(&maskingCallback); });
}

}  // namespace brv::enc
