// Meeting links of Jitsi Meet deployments and Kontur Talk, and the join
// parameters a link resolves to.
#pragma once

#include <QString>
#include <QUrl>

namespace brv::jitsi {

struct JoinInfo {
  QString host;
  QString room;
  QUrl url;
  QString domain;
  QString muc;
  QString focus;
  QString conference;
  QString anonymousId;
  bool ktalk = false;
};

// The Kontur Talk service and its deployment's fixed XMPP names (settings;
// the chat-room domain and focus default to "muc." and "focus." + domain).
struct KonturSettings {
  QString serviceDomain = QStringLiteral("ktalk.ru");
  QString xmppDomain = QStringLiteral("meet.jitsi");
  QString muc() const { return QStringLiteral("muc.") + xmppDomain; }
  QString focus() const { return QStringLiteral("focus.") + xmppDomain; }
};
KonturSettings& konturSettings();

bool parseLink(const QString& link, QString& host, QString& room);
QString normalizeLink(const QString& link);
bool isKonturTalk(const QString& host);

// One key of a Jitsi Meet config.js text: every quoted string on the rest
// of the key's line, joined.
QString configValue(const QString& text, const QString& key);
// The join parameters of a Jitsi Meet room from its server's config.js
// (line comments already removed or not).
JoinInfo joinFromConfig(const QString& host, const QString& room, const QString& configText);

inline constexpr int kMaxConfigBytes = 1 << 20;

}  // namespace brv::jitsi
