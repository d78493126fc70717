/*
 * Checks the string work behind a join, without any network: links are normalised and split into
 * host and room, hosts are matched against the service domain, and values are read out of
 * config.js text. The last test puts these together and compares the complete JoinInfo made from a
 * host, a room and a config. Most cases are rows of a table, with the input printed when a row
 * fails.
 */
#include <gtest/gtest.h>

#include "meetings/jitsi/links.h"

namespace brv::jitsi {
namespace {

TEST(JitsiLinks, Grammar) {
  // Normalising sets https, puts the host in lower case, drops port, query and fragment, and keeps
  // the case of the room. A room needs three characters, "ab" failing and "abc" passing, and must
  // be the whole path, without even a closing slash. Reserved names are compared whole and without
  // regard to case, so Login is refused and loginroom is not.
  struct Case {
    const char* link;
    const char* normal;  // "" = not a meeting link
  } cases[] = {
      {"meet.jit.si/MyRoom", "https://meet.jit.si/MyRoom"},
      {"  HTTPS://Meet.Example.ORG:8443/MyRoom?x=1#frag ", "https://meet.example.org/MyRoom"},
      {"http://meet.example.org/abc", "https://meet.example.org/abc"},
      {"https://meet.example.org/ab", ""},
      {"https://meet.example.org/room/second", ""},
      {"https://meet.example.org/room/", ""},
      {"https://localhost/room", ""},
      {"https://10.0.0.1/room", ""},
      {"https://meet.example.org/CONFIG.JS", ""},
      {"https://meet.example.org/Login", ""},
      {"https://meet.example.org/loginroom", "https://meet.example.org/loginroom"},
      {"https://user:pw@meet.example.org/room", ""},
      {"https://user@meet.example.org/room", ""},
      {"javascript:alert(1)//meet.example.org/room", ""},
      {"javascript://meet.example.org/room", ""},
      {"https://meet.example.org/ro om", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalizeLink(QString::fromUtf8(c.link)), QString::fromUtf8(c.normal)) << c.link;
  QString host, room;
  ASSERT_TRUE(parseLink(QStringLiteral("https://Meet.Example.org/MyRoom"), host, room));
  EXPECT_EQ(host, QStringLiteral("meet.example.org"));
  EXPECT_EQ(room, QStringLiteral("MyRoom"));
}

TEST(JitsiLinks, KonturTalkHosts) {
  // A host matches when it is the domain itself or ends in a dot and the domain, in any case.
  // "notktalk.ru" ends in the same letters but lacks the dot.
  konturSettings().serviceDomain = QStringLiteral("ktalk.ru");
  EXPECT_TRUE(isKonturTalk(QStringLiteral("ktalk.ru")));
  EXPECT_TRUE(isKonturTalk(QStringLiteral("SPACE.KTALK.RU")));
  EXPECT_FALSE(isKonturTalk(QStringLiteral("ktalk.ru.example.org")));
  EXPECT_FALSE(isKonturTalk(QStringLiteral("notktalk.ru")));
}

TEST(JitsiLinks, ConfigValues) {
  const QString text = QStringLiteral(
      "var config = {\n"
      "    hosts: {\n"
      "        domain: 'meet.example.org',\n"
      "        muc: 'conference.' + subdomain + 'meet.example.org', // 'ignored'\n"
      "    },\n"
      "    websocket: \"wss://meet.example.org/xmpp-websocket\",\n"
      "};\n");
  EXPECT_EQ(configValue(text, QStringLiteral("domain")), QStringLiteral("meet.example.org"));
  // The quoted pieces of the line are joined and the bare name subdomain is skipped:
  // "conference.", "meet.example.org" and "ignored".
  EXPECT_EQ(configValue(text, QStringLiteral("muc")),
            QStringLiteral("conference.meet.example.orgignored"));
  // A key that does not occur reads as an empty string.
  EXPECT_EQ(configValue(text, QStringLiteral("focus")), QString());
  EXPECT_EQ(configValue(text, QStringLiteral("websocket")),
            QStringLiteral("wss://meet.example.org/xmpp-websocket"));
}

TEST(JitsiLinks, JoinFromConfig) {
  // An empty hosts block falls back to names built from the link's host. An anonymousdomain
  // replaces the domain, while muc and focus still derive from d.org. A websocket path is taken
  // relative to the link's host, "//other.org/xws" brings its own host, and the room is added with
  // "&" where a query already exists.
  struct Case {
    const char* config;
    const char* domain;
    const char* muc;
    const char* focus;
    const char* url;
  } cases[] = {
      {"hosts: {}", "m.example.org", "conference.m.example.org", "focus.m.example.org",
       "wss://m.example.org/xmpp-websocket?room=r%C3%BCm"},
      {"hosts: {\n domain: 'd.org',\n anonymousdomain: 'guest.d.org',\n}", "guest.d.org",
       "conference.d.org", "focus.d.org", "wss://m.example.org/xmpp-websocket?room=r%C3%BCm"},
      {"hosts: {\n  // domain: 'commented.org',\n}\nwebsocket: '/ws?x=1'", "m.example.org",
       "conference.m.example.org", "focus.m.example.org",
       "wss://m.example.org/ws?x=1&room=r%C3%BCm"},
      {"hosts: {focus: 'f.org'}\nwebsocket: '//other.org/xws'", "m.example.org",
       "conference.m.example.org", "f.org", "wss://other.org/xws?room=r%C3%BCm"},
  };
  for (const Case& c : cases) {
    // Lower case applies beyond ASCII: RÜm becomes rüm, and its ü is the two bytes C3 BC in the
    // encoded URL.
    const JoinInfo info = joinFromConfig(QStringLiteral("m.example.org"), QStringLiteral("RÜm"),
                                         QString::fromUtf8(c.config));
    EXPECT_EQ(info.domain, QString::fromUtf8(c.domain)) << c.config;
    EXPECT_EQ(info.muc, QString::fromUtf8(c.muc)) << c.config;
    EXPECT_EQ(info.focus, QString::fromUtf8(c.focus)) << c.config;
    EXPECT_EQ(info.conference, QStringLiteral("rüm"));
    EXPECT_EQ(info.url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.url)) << c.config;
    EXPECT_FALSE(info.ktalk);
  }
  // "focus" after "{" is a key of its own.
  EXPECT_EQ(joinFromConfig(QStringLiteral("m.org"), QStringLiteral("abc"),
                           QStringLiteral("hosts: {focus: 'f.org'}"))
                .focus,
            QStringLiteral("f.org"));
}

}  // namespace
}  // namespace brv::jitsi
