// A remote caller's meeting link that leads to this machine is refused, and
// the answer and the log line show it without its login or tokens.
#include <gtest/gtest.h>

#include "app/remote_address.h"
#include "app/store.h"
#include "meetings/kit/meeting_functions.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::meet {
namespace {

TEST(MeetKitRemoteLink, ARefusedLinkIsAnsweredAndLoggedMasked) {
  Store::get().settings.web = WebSettings{};
  test::WarningLog log;
  const QString link =
      "https://u:pa@ss-secret-81@127.0.0.1:1/"
      "room?jwt=secret-82&access_token=secret-83#sig=secret-84";
  std::string answer;
  try {
    checkRemoteLink("JoinMeetingProbe", link);
  } catch (const ApiError& e) {
    answer = e.what();
  }
  EXPECT_EQ(
      answer,
      std::string("Unable to open https://***@127.0.0.1:1/room?jwt=***&access_token=***#sig=***") +
          kRemoteAddressRule);
  EXPECT_EQ(log.count("https://***@127.0.0.1:1/room?"), 1) << log.all().join('\n').toStdString();
  for (const char* secret : {"secret-81", "secret-82", "secret-83", "secret-84"}) {
    EXPECT_EQ(answer.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log.count(secret), 0) << secret;
  }
}

}  // namespace
}  // namespace brv::meet
