/*
 * Checks the pure parts of joining: turning typed links and numbers into one canonical link,
 * reading host names from the settings, parsing the REST answers and making UUIDs. No network is
 * used. Link handling depends on the shared hosts() configuration, so tests that rely on it or
 * change it put the defaults in place themselves.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "meetings/telemost/hosts.h"
#include "meetings/telemost/links.h"

namespace brv::telemost {
namespace {

TEST(TelemostLinks, NormalisesLinksAndNumbers) {
  // The configuration is shared by the whole process, and another test may have left its own hosts
  // in it.
  hosts() = Hosts{};
  struct Row {
    const char* in;
    const char* out;
  };
  // Scheme and host are lowered, http becomes https, and the query, the fragment and further path
  // parts are dropped. Numbers of 6 and 20 digits pass, those of 5 and 21 do not. A bare number
  // may hold spaces and dashes; letters after the digits reject a link instead of being cut off.
  const Row rows[] = {
      {"  HTTPS://Telemost.Yandex.RU/j/1234567890?utm=x#frag ", "https://telemost.yandex.ru/j/1234567890"},
      {"telemost.yandex.com/j/123456", "https://telemost.yandex.com/j/123456"},
      {"http://telemost.360.yandex.ru/j/12345678901234567890/more", "https://telemost.360.yandex.ru/j/12345678901234567890"},
      {"https://telemost.yandex.ru/j/123456789012345678901", ""},  // 21 digits
      {"12345", ""},
      {"123 456-78 90", "https://telemost.yandex.ru/j/1234567890"},
      {"https://telemost.yandex.ru/j/12345678abc", ""},
      {"https://evil.example/j/1234567890", ""},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(normalizeLink(QString::fromUtf8(r.in)).toStdString(), r.out) << r.in;
  EXPECT_EQ(meetingNumber("https://telemost.yandex.ru/j/1234567890").toStdString(), "1234567890");
  EXPECT_TRUE(meetingNumber("https://telemost.yandex.ru/x").isEmpty());
}

TEST(TelemostLinks, ConfiguredHostsTakeHostAndPort) {
  loadHosts({{"linkHosts", {"Telemost.brv.test"}}, {"linkHost", "telemost.brv.test"}, {"restFront", "api.brv.test:8443"},
             {"webHost", 7}});
  EXPECT_EQ(hosts().restFront.toStdString(), "api.brv.test:8443");
  EXPECT_EQ(hosts().webHost.toStdString(), "telemost.yandex.ru");  // a number is no host
  EXPECT_EQ(normalizeLink("https://telemost.brv.test/j/12345678901234").toStdString(), "https://telemost.brv.test/j/12345678901234");
  // The configured link hosts replace the built-in ones rather than adding to them, so the usual
  // host is now refused.
  EXPECT_EQ(normalizeLink("https://telemost.yandex.ru/j/12345678901234").toStdString(), "");
  // A bare number is placed on linkHost, the single host, not on one picked from the built-in
  // list.
  EXPECT_EQ(normalizeLink("98765432").toStdString(), "https://telemost.brv.test/j/98765432");
  hosts() = Hosts{};
}

TEST(TelemostLinks, ReadsTheRestAnswers) {
  using nlohmann::json;
  struct Row {
    json answer;
    bool ok;
    const char* error;
  };
  const json config = {{"media_server_url", "wss://m/x"}};
  // Fields of the wrong type count as absent, so a configuration given as text ends in the same
  // error as an empty one. An error may be a plain text or an object with a name, and both forms
  // of "not found" give one message.
  const Row rows[] = {
      {{{"room_id", "r"}, {"peer_id", "p"}, {"client_configuration", config}}, true, ""},
      {{{"room_id", "r"}, {"peer_id", "p"}, {"client_configuration", json::object()}}, false,
       "Telemost's answer has no media server"},
      {{{"room_id", 5}, {"peer_id", json::array()}, {"client_configuration", "x"}}, false,
       "Telemost's answer has no media server"},
      {{{"room_id", "r"}, {"connection_type", "WAITING_ROOM"}}, false, "Waiting for the organiser to let Brivane in"},
      {{{"room_id", "r"}, {"connection_type", "BROADCAST"}}, false, "Telemost answered with BROADCAST"},
      {{{"room_id", "r"}, {"media_platform", "OTHER"}}, false,
       "This meeting runs on a media platform Brivane does not speak (OTHER)"},
      {{{"error", {{"name", "Forbidden"}, {"message", "Closed"}}}}, false, "Telemost refused: Forbidden (Closed)"},
      {{{"error", "NotFound"}}, false, "There is no such Telemost meeting"},
      {{{"error", {{"name", "ConferenceNotFound"}}}}, false, "There is no such Telemost meeting"},
      {{{"error", json::object()}}, false, "Telemost refused: unknown error"},
      {{{"error", "Busy"}, {"description", "later"}}, false, "Telemost refused: Busy (later)"},
      {json::array(), false, "Telemost did not answer"},
  };
  for (const Row& r : rows) {
    // Fresh for each row, so that no error or field from the previous answer can make a row pass.
    JoinInfo info;
    QString error;
    EXPECT_EQ(parseJoinInfo(r.answer, info, error), r.ok) << r.answer.dump();
    EXPECT_EQ(error.toStdString(), r.error) << r.answer.dump();
  }
  JoinInfo info;
  QString error;
  ASSERT_TRUE(parseJoinInfo(rows[0].answer, info, error));
  // The first row has neither field: missing credentials are left empty, while the service name
  // falls back to "telemost".
  EXPECT_EQ(info.credentials, "");
  EXPECT_EQ(info.serviceName, "telemost");
  EXPECT_EQ(info.mediaServerUrl, "wss://m/x");
}

TEST(TelemostLinks, UuidsAreLowerCaseWithoutBraces) {
  const std::string a = newUuid(), b = newUuid();
  // 32 hexadecimal digits and four dashes.
  EXPECT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_of("{}ABCDEF"), std::string::npos);
}

}  // namespace
}  // namespace brv::telemost
