/*
 * Checks how meeting links are recognised, split into a Link record, rewritten in normal form and
 * found inside free text, and how the host settings behind this are read. The accepted hosts live
 * in state shared by the whole process: readHosts replaces it, and hosts(), the link functions and
 * trustedUrl read it. Tests that depend on particular hosts therefore call readHosts first and do
 * not rely on what an earlier test left behind.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "meetings/teams/hosts.h"
#include "meetings/teams/links.h"

namespace brv::teams {
namespace {

// The cloud host is given with a port, yet a link to it without a port must still match, as the
// table shows.
void brvHosts() {
  readHosts(nlohmann::json{{"consumerMeeting", "teams.live.brv.test"},
                           {"enterpriseMeeting", "teams.brv.test"},
                           {"cloudMeeting", "cloud.brv.test:8443"}});
}

TEST(TeamsLinks, Table) {
  brvHosts();
  // The host is lower-cased and matches itself or a subdomain: "eu.teams.brv.test" passes, while
  // "xteams" and "x-teams" fail for want of a dot before the name. A /meet/ link may have leading
  // path segments and comes out as https with just the code and `p`, so "/x/y/meet/5?q=1&p=pw"
  // becomes "/meet/5?p=pw". A meetup-join link keeps its scheme, here http.
  struct Case {
    const char* text;
    const char* normal;  // "" = not a meeting link
  } cases[] = {
      {"  https://teams.live.brv.test/meet/9391?p=abc \n",
       "https://teams.live.brv.test/meet/9391?p=abc"},
      {"teams.live.brv.test/meet/9391", ""},
      {"https://TEAMS.Live.BRV.test/meet/9391", "https://teams.live.brv.test/meet/9391"},
      {"https://eu.teams.brv.test/meet/77", "https://eu.teams.brv.test/meet/77"},
      {"https://xteams.brv.test/meet/77", ""},
      {"https://x-teams.brv.test/meet/77", ""},
      {"https://teams.brv.test/meet/77/", "https://teams.brv.test/meet/77"},
      {"https://teams.brv.test/meet", ""},
      {"https://teams.brv.test/meet/", ""},
      {"https://teams.brv.test/", ""},
      {"http://teams.brv.test/x/y/meet/5?q=1&p=pw", "https://teams.brv.test/meet/5?p=pw"},
      {"https://cloud.brv.test/meet/5", "https://cloud.brv.test/meet/5"},
      {"https://other.test/meet/5", ""},
      {"http://teams.brv.test/l/meetup-join/19%3ameeting_x%40thread.v2/0",
       "http://teams.brv.test/l/meetup-join/19%3Ameeting_x%40thread.v2/0"},
      {"https://teams.brv.test/l/meetup-join", ""},
      {"https://teams.brv.test/l/other/19:x/0", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalizeLink(QString::fromUtf8(c.text)), QString::fromUtf8(c.normal)) << c.text;
}

TEST(TeamsLinks, Records) {
  brvHosts();
  Link code;
  ASSERT_TRUE(parseLink(QStringLiteral("https://teams.live.brv.test/meet/9391?p=a%20b"), code));
  EXPECT_TRUE(code.consumer);
  EXPECT_EQ(code.meetingCode, QStringLiteral("9391"));
  EXPECT_EQ(code.passcode, QStringLiteral("a b"));
  // The record's url holds the passcode decoded, with a plain space for %20.
  EXPECT_EQ(code.url, QStringLiteral("https://teams.live.brv.test/meet/9391?p=a b"));
  EXPECT_TRUE(code.threadId.isEmpty());

  Link join;
  // The thread is encoded twice: %253a becomes %3a and then ":", %2540 becomes "@". The context
  // decodes to {"Tid":"t-1","Oid":"o-2"}, and the extra `x` is ignored.
  ASSERT_TRUE(parseLink(
      QStringLiteral("https://Teams.brv.test/l/meetup-join/19%253ameeting_x%2540thread.v2/"
                     "1700?context=%7b%22Tid%22%3a%22t-1%22%2c%22Oid%22%3a%22o-2%22%7d&x=1"),
      join));
  EXPECT_FALSE(join.consumer);
  EXPECT_EQ(join.host, QStringLiteral("teams.brv.test"));
  EXPECT_EQ(join.threadId, QStringLiteral("19:meeting_x@thread.v2"));
  EXPECT_EQ(join.messageId, QStringLiteral("1700"));
  EXPECT_EQ(join.tenantId, QStringLiteral("t-1"));
  EXPECT_EQ(join.organizerId, QStringLiteral("o-2"));
  EXPECT_TRUE(join.meetingCode.isEmpty());

  // Three segments give message "0"; a context that is no JSON object, or
  // names of the wrong type, leave the ids empty.
  for (const char* context : {"", "?context=nope", "?context=%5B1%5D",
                              "?context=%7B%22Tid%22%3A5%2C%22Oid%22%3Anull%7D"}) {
    // The last two contexts decode to [1] and to {"Tid":5,"Oid":null}; the link itself still
    // parses.
    Link l;
    ASSERT_TRUE(parseLink(
        QStringLiteral("https://teams.brv.test/l/meetup-join/19%3Ax") + QLatin1String(context), l))
        << context;
    EXPECT_EQ(l.messageId, QStringLiteral("0"));
    EXPECT_TRUE(l.tenantId.isEmpty());
    EXPECT_TRUE(l.organizerId.isEmpty());
  }

  // A refused path leaves only the host and the kind in the record.
  Link other;
  // The stale code shows that an accepted host resets the record before the path is judged,
  // whereas an unknown host below leaves the record as it was.
  other.meetingCode = QStringLiteral("old");
  EXPECT_FALSE(parseLink(QStringLiteral("https://teams.live.brv.test/meet"), other));
  EXPECT_EQ(other.host, QStringLiteral("teams.live.brv.test"));
  EXPECT_TRUE(other.meetingCode.isEmpty());
  Link untouched;
  untouched.meetingCode = QStringLiteral("old");
  EXPECT_FALSE(parseLink(QStringLiteral("https://elsewhere.test/meet/1"), untouched));
  EXPECT_EQ(untouched.meetingCode, QStringLiteral("old"));
}

TEST(TeamsLinks, FromText) {
  brvHosts();
  // The first URL has a foreign host and is passed over; the link found ends at the space before
  // "today."
  EXPECT_EQ(linkFromText(QStringLiteral("Join: https://example.org/help.html\n"
                                        "or https://teams.brv.test/meet/42?p=x today.")),
            QStringLiteral("https://teams.brv.test/meet/42?p=x"));
  EXPECT_TRUE(linkFromText(QStringLiteral("no link in https://example.org/a.b here")).isEmpty());
  EXPECT_TRUE(linkFromText(QString()).isEmpty());
}

TEST(TeamsHosts, SettingsAndTrustedUrls) {
  readHosts(nlohmann::json{{"push", "push.brv.test:9443"},
                           {"serviceDomain", "brv.test"},
                           {"probe", 5},
                           {"enterpriseToken", nullptr}});
  EXPECT_EQ(hosts().push, QStringLiteral("push.brv.test:9443"));
  // A number or null where a string is expected leaves the default in place.
  EXPECT_EQ(hosts().probe, Hosts{}.probe);
  EXPECT_EQ(hosts().enterpriseToken, Hosts{}.enterpriseToken);
  EXPECT_EQ(hostPart(hosts().push), QStringLiteral("push.brv.test"));
  EXPECT_EQ(hostPart(QStringLiteral("[::1]:80")), QStringLiteral("::1"));
  EXPECT_EQ(serviceUrl(hosts().push, QStringLiteral("/v4/c")).port(), 9443);
  EXPECT_TRUE(trustedUrl(QUrl(QStringLiteral("https://push.brv.test/x"))));
  EXPECT_TRUE(trustedUrl(QUrl(QStringLiteral("https://api.conv.brv.test/x"))));
  EXPECT_FALSE(trustedUrl(QUrl(QStringLiteral("http://api.conv.brv.test/x"))));
  // The name ends in "brv.test" but has no dot before it, so it is no subdomain of the service
  // domain. Plain http and a user name in the URL are refused too.
  EXPECT_FALSE(trustedUrl(QUrl(QStringLiteral("https://evilbrv.test/x"))));
  EXPECT_FALSE(trustedUrl(QUrl(QStringLiteral("https://u@push.brv.test/x"))));
  // Settings that are no object bring back the defaults instead of keeping the earlier values.
  readHosts(nlohmann::json::array());
  EXPECT_EQ(hosts().push, Hosts{}.push);
}

}  // namespace
}  // namespace brv::teams
