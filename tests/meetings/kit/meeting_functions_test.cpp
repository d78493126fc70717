// A meeting client's leave, mute and unmute: what finds nothing to do is
// answered so and leaves the client alone; what does act still reaches it.
#include <gtest/gtest.h>

#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "meetings/kit/meeting_functions.h"
#include "state/function_call.h"
#include "test_support.h"

namespace brv::meet {
namespace {

struct ProbeClient {
  QString state = "idle";
  bool muted = false;
  int leaves = 0;
  int mutes = 0;
};

// The callbacks given to the registered functions reach this one object for as long as the process
// runs, so it is a static and not a local of the test.
ProbeClient& client() {
  static ProbeClient c;
  return c;
}

void registerProbe() {
  // Registration happens once per process: with the test repeated in one run, a second call
  // returns here before it adds the same functions again.
  static bool done = false;
  if (done) return;
  done = true;
  MeetingFunctionsConfig config;
  config.prefix = "Probe";
  config.owner = "probe";
  config.client = "Probe";
  config.leave = [] {
    ++client().leaves;
    client().state = "idle";
  };
  config.muteSelf = [](bool mute) {
    ++client().mutes;
    client().muted = mute;
  };
  // Every state but "idle" counts as in a meeting, "failed" included, which is why leaving after a
  // failure still reaches the client.
  config.inMeeting = [] { return client().state != "idle"; };
  config.mutedSelf = [] { return client().muted; };
  registerFunctions("Input", meetingFunctions(config));
}

TEST(MeetKitFunctions, LeaveAndMuteSayWhenTheyFindNothingToDo) {
  registerProbe();
  Engine engine;
  struct Row {
    const char* state;
    bool muted;
    const char* function;
    const char* answer;  // empty: the client is called
  } rows[] = {
      {"idle", false, "ProbeLeaveMeeting", "Nothing changed: no Probe meeting is joined"},
      {"connected", false, "ProbeLeaveMeeting", ""},
      {"reconnecting", false, "ProbeLeaveMeeting", ""},
      {"failed", false, "ProbeLeaveMeeting", ""},  // clears the failure shown
      {"idle", false, "ProbeMuteSelf", ""},        // kept for the next meeting
      {"idle", true, "ProbeMuteSelf",
       "Nothing changed: Brivane's microphone is already muted in the Probe meeting"},
      {"connected", true, "ProbeUnMuteSelf", ""},
      {"connected", false, "ProbeUnMuteSelf",
       "Nothing changed: Brivane's microphone is not muted in the Probe meeting"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.function) + " " + r.state);
    // A fresh client per row also puts both counters back to 0, so the sum below counts this row's
    // calls alone.
    client() = ProbeClient{r.state, r.muted};
    const std::string answer = engine.functions().execute(makeCall(r.function));
    EXPECT_EQ(answer, r.answer);
    // The first character is zero just when the expected answer is empty, so nothingMatched() must
    // be true for the refused rows and false again after one that acts.
    EXPECT_EQ(engine.functions().nothingMatched(), *r.answer != 0);
    // One call exactly, so a callback run twice fails too.
    EXPECT_EQ(client().leaves + client().mutes, *r.answer ? 0 : 1);
  }
}

}  // namespace
}  // namespace brv::meet
