// The meeting setup's JSON form and the invitation parser.
#include <gtest/gtest.h>

#include "meetings/zoom/invite.h"
#include "meetings/zoom/meeting_setup.h"

namespace brv::zoom {
namespace {

// Feeds plain values to the setup's JSON reader and writer, to the functions that derive a
// meeting's key, number and sound message, and to the invitation parser, and compares what comes
// back. No service, plug-in or window is started. The tests share no state, so each can run alone.
TEST(ZoomSetup, DefaultsAndRoundTrip) {
  MeetingSetup fromEmpty;
  from_json(nlohmann::json::object(), fromEmpty);
  EXPECT_EQ(fromEmpty, MeetingSetup{});
  EXPECT_EQ(fromEmpty.type, "Join");
  EXPECT_EQ(fromEmpty.name, "Brivane");
  EXPECT_TRUE(fromEmpty.originalSound && fromEmpty.stereo && !fromEmpty.simulate);

  MeetingSetup s;
  s.type = "Host";
  s.hostId = "12345678901";
  s.password = "p,w";
  s.blackCards = true;
  nlohmann::json j = s;
  // A field added to or dropped from the JSON form changes this count, so the number has to move
  // with it.
  EXPECT_EQ(j.size(), 16u);
  EXPECT_EQ(j.get<MeetingSetup>(), s);

  // Values of other types keep their defaults; a non-object changes nothing.
  MeetingSetup odd;
  from_json(nlohmann::json{{"id", 123456789}, {"stereo", "no"}, {"name", "Cam"}}, odd);
  EXPECT_EQ(odd.id, "");
  EXPECT_TRUE(odd.stereo);
  EXPECT_EQ(odd.name, "Cam");
  // odd still holds "Cam" here, so a reader that reset the setup before looking at the JSON type
  // would fail the next check.
  from_json(nlohmann::json::array(), odd);
  EXPECT_EQ(odd.name, "Cam");
}

TEST(ZoomSetup, MeetingKeyAndNumber) {
  MeetingSetup a;
  a.id = "123 456-789";
  MeetingSetup b = a;
  b.name = "Other";
  b.capture = "Streaming";
  EXPECT_EQ(meetingKey(a), meetingKey(b));
  b.password = "x";
  EXPECT_NE(meetingKey(a), meetingKey(b));
  // b goes back to a's values first, so that simulate is the only difference and the password
  // cannot account for the new key.
  b = a;
  b.simulate = true;
  EXPECT_NE(meetingKey(a), meetingKey(b));
  EXPECT_EQ(meetingNumber(a), "123456789");
  // For a host the number comes from hostId, although id is still filled in.
  a.type = "Host";
  a.hostId = "98 76 54 32 1";
  EXPECT_EQ(meetingNumber(a), "987654321");
  EXPECT_EQ(soundMessage(a).dump(),
            R"({"echo":false,"hifi":false,"original":true,"stereo":true,"t":"sound"})");
}

// A passcode line wins over the link's pwd, "4711x" over "query". Of twelve digits the first
// eleven are taken, while eight are too few and give no ID.
TEST(ZoomInvite, Cases) {
  struct Case {
    QString text, id, passcode;
  } cases[] = {
      {"https://us02web.zoom.us/j/85012345678?pwd=AbC.d-1", "85012345678", "AbC.d-1"},
      {"Join: https://zoom.us/j/85012345678?pwd=query\nPasscode: 4711x", "85012345678", "4711x"},
      {"meeting id: 850 1234 5678\n", "85012345678", ""},
      {"Meeting ID: 850 1234 5678\nPassword: abc", "85012345678", "abc"},
      {"https://zoom.us/wc/join/123456789012", "12345678901", ""},
      {"https://zoom.us/j/12345678", "", ""},
      {"Password: only", "", "only"},
      {"https://ZOOM.US/j/123456789", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const Invite invite = inviteFromText(c.text);
    EXPECT_EQ(invite.meetingId, c.id) << c.text.toStdString();
    EXPECT_EQ(invite.passcode, c.passcode) << c.text.toStdString();
  }
  // A megabyte without digits gives nothing, in one pass.
  const Invite big = inviteFromText(QString(1 << 20, 'x'));
  EXPECT_TRUE(big.meetingId.isEmpty() && big.passcode.isEmpty());
}

}  // namespace
}  // namespace brv::zoom
