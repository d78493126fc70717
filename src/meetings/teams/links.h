// Teams meeting links: meeting-code links (".../meet/<code>?p=<passcode>")
// and meet-up join links ("/l/meetup-join/<thread>/<message>?context=...")
// on the configured meeting hosts, their canonical text, and the first
// meeting link in a pasted text. Pure functions.
#pragma once

#include <QString>

namespace brv::teams {

struct Link {
  QString url;
  QString host;
  bool consumer = false;
  QString meetingCode;
  QString passcode;
  QString threadId;
  QString messageId;
  QString tenantId;
  QString organizerId;
};

bool parseLink(const QString& text, Link& link);
// The canonical link, or a null string when `text` is no meeting link.
QString normalizeLink(const QString& text);
QString linkFromText(const QString& text);

}  // namespace brv::teams
