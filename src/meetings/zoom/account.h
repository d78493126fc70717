// The Zoom account: the browser sign-in relayed by the Brivane web service
// (a random state and a PKCE pair bind the exchange), the tokens in the
// credential store, the profile and expiry in "zoom-account.json" (no
// secret there), and what the account reads from the Zoom REST API: the
// upcoming meetings and the join credentials. Results come later, on the
// GUI thread, as (result, error text); an empty error text is success.
// GUI thread only.
#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "meetings/zoom/meeting_setup.h"

namespace brv::zoom {

struct Account {
  bool loggedIn = false;
  QString name;
  QString email;
  QString userId;
  QString error;
  bool pending = false;
};

struct HostedMeeting {
  std::string id;
  std::string topic;
  std::string startTime;
};

struct JoinAuth {
  QString jwt;
  QString zak;
  QString recToken;
};

void initAccount();
Account account();
void login(std::function<void(QString)> done);
void logout();

void listMeetings(std::function<void(std::vector<HostedMeeting>, QString)> done);
void fetchAuth(const MeetingSetup& setup, std::function<void(JoinAuth, QString)> done);
void accountTokens(const std::string& meetingId, const QString& jwt,
                   std::function<void(JoinAuth, QString)> done);

// ---- shared with the plug-in offer ----
// POSTs `body` to the Brivane web service (the updater's base address) on a
// worker thread; `done` gets (status, answer, transport error) later on the
// GUI thread. Status 0 when no HTTP answer came.
void serverCall(const QString& path, const QJsonObject& body,
                std::function<void(int, QJsonObject, QString)> done);
QString serverError(int status, const QJsonObject& answer, const QString& transportError);

// ---- for tests ----
// n random bytes in unpadded base64url.
QString randomToken(int n);
// The PKCE S256 challenge of a verifier.
QString pkceChallenge(const QString& verifier);
// Where an access token of `expiresIn` seconds (absent: 3600) counts as stale.
std::int64_t staleAt(std::int64_t now, const QJsonObject& answer);
// Whether the account code may open this sign-in address in the browser:
// https, or http on loopback.
bool browserAddressAllowed(const QString& url);
// Forgets everything in memory so the next initAccount reads the files again.
void resetAccountForTests();

}  // namespace brv::zoom
