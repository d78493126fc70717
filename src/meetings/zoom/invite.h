// Reading a pasted Zoom invitation (a mail, a chat message or a bare join
// link): the meeting number and the passcode it holds.
#pragma once

#include <QString>

namespace brv::zoom {

struct Invite {
  QString meetingId;  // digits only; empty when none was found
  QString passcode;   // empty when none was found
};

// A join link's number wins over a "Meeting ID" line, a written passcode
// over the link's "pwd" query. Never fails.
Invite inviteFromText(const QString& text);

}  // namespace brv::zoom
