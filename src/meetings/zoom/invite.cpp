/*
 * Picks the meeting number and the passcode out of free text with two independent searches, each
 * trying a preferred pattern and then a fallback.
 */
#include "meetings/zoom/invite.h"

#include <QRegularExpression>

namespace brv::zoom {

Invite inviteFromText(const QString& text) {
  static const QRegularExpression link(R"(zoom\.us/(?:j|w|s|wc/join)/(\d{9,11}))");
  // Spaces count towards the 9 to 15 characters: "123 4567 8901" is 13 long and becomes
  // 12345678901 once they are removed below.
  static const QRegularExpression idLine(R"(Meeting ID[:\s]*([\d ]{9,15}))",
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression written(R"((?:Passcode|Password)[:\s]*(\S+))",
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression query(R"([?&]pwd=([A-Za-z0-9._-]+))");
  Invite invite;
  if (auto m = link.match(text); m.hasMatch()) {
    invite.meetingId = m.captured(1);
  } else if (auto m2 = idLine.match(text); m2.hasMatch()) {
    invite.meetingId = m2.captured(1).remove(' ');
  }
  // Searched even when no number was found, so either field can be filled alone.
  if (auto m = written.match(text); m.hasMatch()) {
    invite.passcode = m.captured(1);
  } else if (auto m2 = query.match(text); m2.hasMatch()) {
    invite.passcode = m2.captured(1);
  }
  return invite;
}

}  // namespace brv::zoom
