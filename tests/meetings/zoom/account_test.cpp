// The Zoom account against the loopback web service and REST API: the
// browser sign-in, the tokens in the credential store only, the refresh,
// and the join credentials.
#include <QFileInfo>

#include "app/bounded_network.h"
#include "app/credentials/credential_store.h"
#include "app/paths.h"
#include "endless_http.h"
#include "meetings/zoom/account.h"
#include "web_standin.h"

namespace brv::zoom::test {
namespace {

// Gives each test a data folder of its own and a credential store kept in files. The account state
// outlives a test, so it is reset on both sides; the reset forgets what is in memory and leaves
// the files, which the restart check below relies on.
class ZoomAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(data_.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    resetAccountForTests();
  }
  void TearDown() override { resetAccountForTests(); }

  // An empty result already means success, so "none" marks that no answer has come; after a
  // timeout it is returned as it is.
  QString signIn() {
    QString result = "none";
    login([&](QString error) { result = error; });
    brv::test::waitFor([&] { return result != "none"; }, 30000);
    return result;
  }

  QTemporaryDir data_;
  UrlCatcher browser_;
};

TEST(ZoomAccountPieces, TokensChallengeExpiryAndAddresses) {
  const QString verifier = randomToken(48);
  // Base64 writes four characters for three bytes: 48 bytes give 64 characters and 24 give 32,
  // with no padding.
  EXPECT_EQ(verifier.size(), 64);
  EXPECT_EQ(randomToken(24).size(), 32);
  // The example pair of RFC 7636, which fixes the method as SHA-256 in unpadded base64url.
  EXPECT_EQ(pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // A token counts as stale 60 s before its end, and a missing or non-numeric lifetime is taken as
  // 3600: 1000 + 3600 - 60 = 4540. A lifetime of 30 gives 1000 and not 970, as the result does not
  // fall before the present.
  EXPECT_EQ(staleAt(1000, QJsonObject{}), 1000 + 3540);
  EXPECT_EQ(staleAt(1000, QJsonObject{{"expires_in", 60}}), 1000);
  EXPECT_EQ(staleAt(1000, QJsonObject{{"expires_in", 30}}), 1000);
  EXPECT_EQ(staleAt(1000, QJsonObject{{"expires_in", 7200}}), 1000 + 7140);
  EXPECT_EQ(staleAt(1000, QJsonObject{{"expires_in", "soon"}}), 1000 + 3540);
  EXPECT_TRUE(browserAddressAllowed("https://zoom.us/oauth"));
  // Plain http passes for the loopback address, where nothing leaves the machine, but not for the
  // remote host below.
  EXPECT_TRUE(browserAddressAllowed("http://127.0.0.1:9/login"));
  EXPECT_FALSE(browserAddressAllowed("http://zoom.example/oauth"));
  EXPECT_FALSE(browserAddressAllowed("file:///etc/passwd"));
  EXPECT_EQ(serverError(0, {}, ""), "Brivane server: no answer");
  EXPECT_EQ(serverError(502, {}, ""), "Brivane server: HTTP 502");
  // The server's own error text goes before the status code.
  EXPECT_EQ(serverError(400, QJsonObject{{"error", "nope"}}, ""), "nope");
}

TEST_F(ZoomAccount, SignInWaitsForThePendingAnswerAndKeepsTokensInTheStoreOnly) {
  WebStandin web({"--pending", "2"});
  EXPECT_EQ(signIn(), "");
  // The name may come in after the sign-in has been reported, hence a wait of its own.
  ASSERT_TRUE(brv::test::waitFor([] { return account().name == "Ada"; }));
  EXPECT_TRUE(account().loggedIn);
  EXPECT_EQ(account().email, "ada@example.com");
  ASSERT_EQ(browser_.urls.size(), 1);
  EXPECT_TRUE(browser_.urls[0].startsWith("https://zoom.example/oauth/authorize?state="));
  int tokenPolls = 0;
  for (const auto& r : web.requests()) tokenPolls += r["path"] == "/api/v1/zoom/token";
  // Two pending answers and then the one with the tokens: 2 + 1 = 3.
  EXPECT_EQ(tokenPolls, 3);
  const QByteArray file = brv::test::readFile(data_.filePath("zoom-account.json"));
  EXPECT_TRUE(file.contains("Ada"));
  EXPECT_FALSE(file.contains("acc-1") || file.contains("ref-1"));
  // Qt's permission flags are hex digits, not octal: 0x0070 is the group and 0x0007 the others, so
  // only the owner may have access.
  EXPECT_EQ(QFileInfo(data_.filePath("zoom-account.json")).permissions() & 0x0077, 0);
  const auto stored = CredentialStore::get().read("zoom.login");
  ASSERT_TRUE(stored);
  EXPECT_NE(stored->find("ref-1"), std::string::npos);

  // A restart reads the login back from the store.
  resetAccountForTests();
  // Only the files are left to read from here, which proves that the login was stored and not just
  // remembered.
  initAccount();
  EXPECT_TRUE(account().loggedIn);
  logout();
  EXPECT_FALSE(QFile::exists(data_.filePath("zoom-account.json")));
  EXPECT_FALSE(CredentialStore::get().read("zoom.login"));
}

TEST_F(ZoomAccount, JoinCredentialsAndMeetings) {
  WebStandin web({"--pending", "0"});
  ASSERT_EQ(signIn(), "");
  MeetingSetup host;
  host.type = "Host";
  host.hostId = "123 4567 8901";
  JoinAuth auth;
  QString error = "none";
  fetchAuth(host, [&](JoinAuth a, QString e) { auth = a, error = e; });
  ASSERT_TRUE(brv::test::waitFor([&] { return error != "none"; }));
  EXPECT_EQ(error, "");
  // The number arrives without its spaces. The jwt ends in 1 for a host and in 0 for the join
  // further down.
  EXPECT_EQ(auth.jwt, "jwt-12345678901-1");
  EXPECT_EQ(auth.zak, "zak-1");
  EXPECT_EQ(auth.recToken, "");
  MeetingSetup join;
  join.id = "987-654-321";
  // Set back before each fetch; otherwise the wait would end at once on the previous answer.
  error = "none";
  fetchAuth(join, [&](JoinAuth a, QString e) { auth = a, error = e; });
  ASSERT_TRUE(brv::test::waitFor([&] { return error != "none"; }));
  EXPECT_EQ(auth.jwt, "jwt-987654321-0");
  EXPECT_EQ(auth.recToken, "rec-987654321");
  // A refused recording token does not fail the fetch.
  join.id = "987654320";
  error = "none";
  fetchAuth(join, [&](JoinAuth a, QString e) { auth = a, error = e; });
  ASSERT_TRUE(brv::test::waitFor([&] { return error != "none"; }));
  EXPECT_EQ(error, "");
  // The callback replaces auth as a whole, so the token of the earlier fetch cannot linger here.
  EXPECT_EQ(auth.recToken, "");
  std::vector<HostedMeeting> meetings;
  error = "none";
  listMeetings([&](std::vector<HostedMeeting> m, QString e) { meetings = m, error = e; });
  ASSERT_TRUE(brv::test::waitFor([&] { return error != "none"; }));
  ASSERT_EQ(meetings.size(), 1u);
  EXPECT_EQ(meetings[0].id, "12345678901");
  EXPECT_EQ(meetings[0].topic, "Standup");
}

TEST_F(ZoomAccount, ARefusedRefreshSignsOut) {
  WebStandin web({"--pending", "0", "--refresh-status", "401"});
  ASSERT_EQ(signIn(), "");
  ASSERT_TRUE(brv::test::waitFor([] { return account().name == "Ada"; }));
  // The stored access token counts as stale from now on.
  QFile file(data_.filePath("zoom-account.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(R"({"expiresAt": 1, "name": "Ada"})");
  file.close();
  resetAccountForTests();
  QString error = "none";
  std::vector<HostedMeeting> meetings;
  // No initAccount() here: the call finds the stored login by itself.
  listMeetings([&](std::vector<HostedMeeting> m, QString e) { meetings = m, error = e; });
  ASSERT_TRUE(brv::test::waitFor([&] { return error != "none"; }));
  // The caller gets the server's text, while account().error holds the sentence for the user.
  EXPECT_EQ(error, "refresh refused");
  EXPECT_FALSE(account().loggedIn);
  EXPECT_EQ(account().error, "The Zoom login expired: log in again");
  EXPECT_FALSE(QFile::exists(data_.filePath("zoom-account.json")));
  // Signed out, the list answers at once.
  error = "none";
  listMeetings([&](std::vector<HostedMeeting>, QString e) { error = e; });
  EXPECT_EQ(error, "Not logged in to Zoom");
}

TEST_F(ZoomAccount, LogoutCancelsASignInAndABadServerAddressIsReported) {
  // Far more pending answers than the test waits for, so the sign-in is still open when logout()
  // comes.
  WebStandin web({"--pending", "1000"});
  QString result = "none";
  login([&](QString e) { result = e; });
  ASSERT_TRUE(brv::test::waitFor([&] { return !browser_.urls.isEmpty(); }));
  logout();
  // Checked without a wait: logout() has to call the waiting callback before it returns. A
  // cancelled sign-in leaves no account error.
  EXPECT_EQ(result, "Zoom login cancelled");
  EXPECT_EQ(account().error, "");
  setSettingsExt("updater", {{"baseUrl", "http://brivane.example"}});
  EXPECT_NE(signIn(), "");
  // The one address is from the first sign-in.
  EXPECT_EQ(browser_.urls.size(), 1) << "nothing opened for a remote http server";
}

TEST_F(ZoomAccount, AnHttpSignInPageOnAnotherHostIsNotOpened) {
  WebStandin web({"--login-url", "http://zoom.example/oauth?state="});
  EXPECT_EQ(signIn(), "The Zoom login address must begin with https://");
  EXPECT_TRUE(browser_.urls.isEmpty());
  // The refusal also ends the sign-in, so it is not left pending.
  EXPECT_FALSE(account().pending);
}

// The Brivane web service answers a call with 200 and a body without end:
// the call ends at its bound as a failure that says why, the client
// holding no more than the bound and two chunks.
TEST_F(ZoomAccount, AnEndlessServerAnswerEndsAtItsBound) {
  brv::test::EndlessHttp server;
  ASSERT_GT(server.port(), 0);
  setSettingsExt("updater", {{"baseUrl", "http://127.0.0.1:" + std::to_string(server.port())}});
  // The result is dropped: the call clears the maximum left by earlier replies, so the value read
  // below belongs to this one.
  takeMostHeldByBoundedReplies();
  // -1 marks no answer yet, because 0 is the status expected in the end.
  int status = -1;
  QString transport;
  serverCall("/api/v1/zoom/token", QJsonObject{{"state", "s"}}, [&](int s, QJsonObject, QString t) {
    status = s;
    transport = t;
  });
  ASSERT_TRUE(brv::test::waitFor([&] { return status != -1; }, 60000));
  // The 200 does not reach the caller: an answer cut off at the bound is reported with status 0,
  // like no answer at all.
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(transport.startsWith("the answer is larger")) << transport.toStdString();
  EXPECT_LE(takeMostHeldByBoundedReplies(), kMaxAnswerBytes + 2 * kReadChunkBytes);
  // The client must also hang up, not just stop reading, and the server sees that as an ended
  // connection.
  EXPECT_TRUE(brv::test::waitFor([&] { return server.ended() > 0; }, 30000));
}

}  // namespace
}  // namespace brv::zoom::test
