/*
 * These tests call output functions by name through a real engine with the outputs module running,
 * then check two things: the text answered and the state left in the shared store. Each test first
 * shapes the production and settings it needs, because the functions read their slots, flags and
 * sources from there. Failures come back as exceptions whose text is compared, and calls that
 * changed nothing are told apart by a flag on the engine's functions. One test sends the same kind
 * of call over a loopback TCP connection instead, to check the reply line a remote controller
 * gets.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "app/registries/recording_marks.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "free_port.h"
#include "net/api.h"
#include "net/tcp_api.h"
#include "outputs/enc/clock.h"
#include "outputs/enc/secrets.h"
#include "outputs/manager/outputs.h"
#include "outputs/outputs_module.h"
#include "state/settings_display_outputs.h"
#include "test_support.h"

using namespace brv;

namespace {

// The outputs module started as the application starts it, with calls run
// through the engine.
class OutputFunctionsByEngine : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, but the store is reached through Store::get(), so
  // values one test leaves there could meet the next. The reset therefore comes before anything
  // else is set or started.
  void SetUp() override {
    test::resetProduction();
    // Set before the module starts, so that what a recording writes lands in the temporary folder;
    // RecordingLogLines looks for its log there.
    Store::get().settings.recording.folder = dir.path().toStdString();
    modules.start({{"outputs", &out::init, &out::shutdown}}, context);
  }
  // TearDown runs before the members are destroyed, so the modules stop while the engine and the
  // context they were started with still exist.
  void TearDown() override { modules.stop(); }

  // "ok" or the failure's text.
  std::string run(const std::string& name, const std::string& value = "", const std::string& input = "") {
    // The reply itself is dropped, so a call that changed nothing also gives "ok" here. Use
    // answer() where that difference matters.
    try {
      // The order differs: run takes value before input, makeCall takes input before value.
      engine.functions().execute(makeCall(name, input, value));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "ok";
  }
  // run, or the answer of a call that changed nothing.
  std::string answer(const std::string& name, const std::string& value = "") {
    try {
      const std::string reply = engine.functions().execute(makeCall(name, "", value));
      // nothingMatched() takes no argument, so it is asked straight after execute, before another
      // call can run. A reply that comes with a change is reduced to "ok".
      return engine.functions().nothingMatched() ? reply : "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // Members are destroyed in reverse order, so the folder goes last, after the modules and the
  // engine. The context is built from the engine and must stay declared below it.
  QTemporaryDir dir;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
};

}  // namespace

// Each call's Value reaches the operation that its answer names: the stream
// slot it tried, all of them, or the SRT output it addressed.
TEST_F(OutputFunctionsByEngine, NumbersReachTheOperations) {
  auto& p = Store::get().production;
  // Six slots, so that Value 5 below names a destination that exists, although there are just
  // three streaming flags.
  p.streamingDestinations.assign(6, StreamDestination{});
  for (auto& d : p.streamingDestinations) d.destination = "Custom RTMP Server";  // no URL anywhere
  p.outputStatus.streaming = {true, true, true};
  const std::string all =
      "No streaming destination configured: set one in Streaming Settings (the gear beside Stream)";
  // Stream values count from zero while the answers count from one: "5" gives Stream 6. SRT values
  // count from one and are held within the eight slots: "3" is index 2, "9" ends at index 7 and
  // "0" at index 0. A stream number with no slot, such as "-1", is answered like a call for all
  // streams.
  struct Case {
    const char* name;
    const char* value;
    std::string answer;
    int srtSlot = -1;  // the one SRT output that has no address to call
  } cases[] = {
      {"StartStopStreaming", "5", "Stream 6: no URL configured"},  // beyond the three flags: start
      {"StartStreaming", "2", "Stream 3: no URL configured"},
      // Not a number as a whole: refused, not taken as every stream.
      {"StartStreaming", "02x", "Value is not a number: 02x"},
      {"StartStreaming", "1234567890", all},
      {"StartStreaming", "-1", all},
      {"StartSRTOutput", "9", "no address to call", 7},
      {"StartSRTOutput", "0", "no address to call", 0},
      {"StartSRTOutput", "3", "no address to call", 2},
      {"Fullscreen", "0", "Fullscreen number must be 1-4"},
      {"Fullscreen", "5", "Fullscreen number must be 1-4"},
      {"FullscreenOn", "abc", "Fullscreen number must be 1-4"},
      {"SnapshotInput", "", "Input not found"},
  };
  for (const auto& c : cases) {
    auto& slots = Store::get().settings.outputs.slots;
    // The slots are made afresh for each case, so at most one is a Caller without a host name. The
    // "no address to call" answer then shows which slot the number reached.
    slots.assign(8, OutputSlot{});
    // The default of -1 must be left out here: cast to size_t it would index far past the eight
    // slots.
    if (c.srtSlot >= 0) slots[static_cast<size_t>(c.srtSlot)].srtSettings.type = "Caller";
    const std::string answer = run(c.name, c.value);
    if (answer.find("not supported by the installed FFmpeg") != std::string::npos) continue;  // no SRT here
    EXPECT_NE(answer.find(c.answer), std::string::npos) << c.name << " " << c.value << ": " << answer;
  }
  // StartStop with the flag of that slot set stops it: nothing to fail.
  p.outputStatus.streaming = {true, true, true};
  // Value 1 is the second flag. All three are set again just above, since the calls before may
  // have changed them.
  EXPECT_EQ(run("StartStopStreaming", "1"), "ok");
}

// A start that cannot act says why, never answered done: a stream slot
// with no destination, and an SRT output whose pass phrase SRT would
// refuse at every retry.
TEST_F(OutputFunctionsByEngine, AStartThatCannotActSaysWhy) {
  auto& p = Store::get().production;
  p.streamingDestinations.assign(2, StreamDestination{});
  p.streamingDestinations[0].destination = "Custom RTMP Server";
  p.streamingDestinations[1].destination = "None";
  const std::string none = "Stream 2 has no destination: choose one in Streaming Settings";
  // rfind with position 0 can match at the start of the text alone, so this is a "begins with"
  // test. The call after << runs a second time, and just when the check fails.
  EXPECT_EQ(answer("StartStreaming", "1").rfind(none, 0), 0u) << answer("StartStreaming", "1");
  EXPECT_EQ(answer("StartStopStreaming", "1").rfind(none, 0), 0u);
  // Index 4 lies past the two destinations made above; the call has to answer for Stream 5 rather
  // than read beyond the list.
  EXPECT_EQ(answer("StartStreaming", "4").rfind("Stream 5 has no destination", 0), 0u)
      << answer("StartStreaming", "4");

  auto& slots = Store::get().settings.outputs.slots;
  slots.assign(8, OutputSlot{});
  slots[0].srtSettings.type = "Caller";
  // With an address given, the start gets past the "no address to call" answer and reaches the
  // check of the pass phrase.
  slots[0].srtSettings.hostname = "127.0.0.1";
  // The lengths are 3, 9 and 80: one far too short, and one just outside each end of the range 10
  // to 79.
  for (const std::string& phrase :
       std::vector<std::string>{"abc", "123456789", std::string(80, 'x')}) {
    slots[0].srtSettings.passphrase = phrase;
    const std::string said = answer("StartSRTOutput", "1");
    if (said.find("not supported by the installed FFmpeg") != std::string::npos)
      GTEST_SKIP() << "no SRT here";
    EXPECT_EQ(said.rfind("The SRT pass phrase has " + std::to_string(phrase.size()) +
                             " characters: SRT takes one of 10 to 79 characters",
                         0),
              0u)
        << said;
    // None of the three phrases occurs in the fixed wording of the answer, so a match here would
    // mean the phrase was echoed.
    EXPECT_EQ(said.find(phrase), std::string::npos) << "the pass phrase is never told";
    // SRT output 1 is index 0; a refused start must not leave an active entry behind.
    EXPECT_FALSE(Outputs::get().active("srt", 0));
  }
}

TEST_F(OutputFunctionsByEngine, SlotSourcesAndSwitches) {
  auto& settings = Store::get().settings;
  settings.outputs.slots.assign(8, OutputSlot{});
  settings.display.fullscreen.assign(4, FullscreenOutput{});
  for (auto& f : settings.display.fullscreen) f.display = "None";
  // Seven inputs, so that input "7" can be found, with titles "Colour 1" to "Colour 7"; the title
  // "Colour 5" serves as a source further down.
  for (int i = 0; i < 7; ++i) test::addInput("in" + std::to_string(i), "Colour " + std::to_string(i + 1));
  // The number in a function's name counts from one, so SetOutput2 is slot 1, and
  // SetOutputFullscreen without a number is the first. Given an input, "Input" or an empty value
  // is stored with that input's number, as "Input7" or "Input3"; with neither value nor input the
  // source becomes "Output".
  struct Case {
    const char* name;
    const char* value;
    const char* input;
    int slot;  // output slot index, or 10 + fullscreen index
    const char* source;
  } cases[] = {
      {"SetOutput2", "Preview", "", 1, "Preview"},
      {"SetOutputExternal2", "MultiView", "", 1, "MultiView"},
      {"SetOutput5", "Input", "7", 4, "Input7"},
      {"SetOutput8", "", "", 7, "Output"},
      {"SetOutputFullscreen", "", "3", 10, "Input3"},
      {"SetOutputFullscreen4", "Preview", "", 13, "Preview"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.name, c.value, c.input), "ok") << c.name;
    // Index 10 and up means fullscreen: 13 is fullscreen[3], while 4 is output slot 4.
    const std::string& stored = c.slot >= 10 ? settings.display.fullscreen[static_cast<size_t>(c.slot - 10)].source
                                             : settings.outputs.slots[static_cast<size_t>(c.slot)].source;
    EXPECT_EQ(stored, c.source) << c.name << " " << c.value << " " << c.input;
  }
  EXPECT_NE(run("SetOutput9", "Preview"), "ok");  // no such slot function
  // An input that is not there, and a name no view has, are refused; the
  // source stays as it was.
  EXPECT_EQ(run("SetOutput5", "Input", "nothing"), "Input not found");
  EXPECT_EQ(settings.outputs.slots[4].source, "Input7");
  EXPECT_EQ(
      run("SetOutputFullscreen", "NoSuchThing"),
      "Not a source: NoSuchThing (Output, Preview, MultiView, MultiView2, Replay, Output 1-8, "
      "External 1-4, Input <number>, Mix <number> or an input's title)");
  EXPECT_EQ(settings.display.fullscreen[0].source, "Input3");
  // These are stored exactly as given: "Input 2" keeps its space, unlike the "Input7" put together
  // from an input above, and a title stays a title.
  for (const char* source : {"MultiView2", "Output 3", "External 1", "Input 2", "Colour 5"}) {
    EXPECT_EQ(run("SetOutputFullscreen2", source), "ok") << source;
    EXPECT_EQ(settings.display.fullscreen[1].source, source);
  }

  // The flags say "off", so a stop sets them and a start clears them. Toggling OMT must leave the
  // NDI flag alone.
  const auto& status = Store::get().production.outputStatus;
  EXPECT_EQ(run("StopNDIOutput"), "ok");
  EXPECT_TRUE(status.ndiOff);
  EXPECT_EQ(run("StartNDIOutput"), "ok");
  EXPECT_FALSE(status.ndiOff);
  EXPECT_EQ(run("StartStopOMTOutput"), "ok");
  EXPECT_TRUE(status.omtOff);
  EXPECT_FALSE(status.ndiOff);
  EXPECT_EQ(run("StartStopOMTOutput"), "ok");
  EXPECT_FALSE(status.omtOff);
}

TEST_F(OutputFunctionsByEngine, StreamingTextsAndTheirSecrets) {
  auto& dests = Store::get().production.streamingDestinations;
  dests.assign(2, StreamDestination{});
  std::vector<FunctionCall> seen;
  engine.functions().addObserver([&seen](const FunctionCall& call) { seen.push_back(call); });
  EXPECT_EQ(run("StreamingSetURL", "1,rtmp://a/b"), "ok");
  EXPECT_EQ(dests[1].url, "rtmp://a/b");
  EXPECT_EQ(dests[1].destination, "Custom RTMP Server");
  EXPECT_EQ(run("StreamingSetURL", "rtmp://c/d"), "ok");
  EXPECT_EQ(dests[0].url, "rtmp://c/d");
  // Within the five, but not in this production.
  EXPECT_EQ(answer("StreamingSetURL", "4,rtmp://e/f"),
            "Nothing changed: Stream 5 has no destination");
  EXPECT_EQ(run("StreamingSetURL", "7,rtmp://e/f"), "Streaming destination number out of range");
  EXPECT_EQ(dests[0].url, "rtmp://c/d");
  EXPECT_EQ(dests[1].url, "rtmp://a/b");
  // A number past the int range fails instead of wrapping round.
  EXPECT_EQ(run("StreamingSetURL", "4294967296,rtmp://x"), "Streaming destination number out of range");
  // 4294967296 is 2 to the power 32, which cut to 32 bits is 0. A wrapped number would therefore
  // show up as a changed first destination.
  EXPECT_EQ(dests[0].url, "rtmp://c/d");

  EXPECT_EQ(run("StreamingSetKey", "0,sekret-9"), "ok");
  EXPECT_EQ(run("StreamingSetPassword", "1,hunter-22"), "ok");
  EXPECT_EQ(dests[0].key, "sekret-9");
  EXPECT_EQ(dests[1].password, "hunter-22");
  // Guards the indexing below: size() - 2 on a shorter list would wrap round to a huge index.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2].value(), "****");
  EXPECT_EQ(seen.back().value(), "****");
  EXPECT_EQ(seen.front().value(), "1,rtmp://a/b");  // other functions are seen as they are
  // The key is not passed in: setting it above is enough for it to be masked wherever it turns up
  // in other text.
  EXPECT_EQ(enc::maskSecrets("rtmp://h/app/sekret-9"), "rtmp://h/app/****");
  // The same text again leaves the show saved and says so, without the secret.
  Store::get().production.unsaved = false;
  EXPECT_EQ(answer("StreamingSetKey", "0,sekret-9"),
            "Nothing changed: Stream 1's destination already has that stream key");
  // Nothing after the comma means an empty user name, which this destination has already.
  EXPECT_EQ(answer("StreamingSetUsername", "1,"),
            "Nothing changed: Stream 2's destination already has no user name");
  EXPECT_FALSE(Store::get().production.unsaved);
}

// A stream address a TCP controller sends is answered with what is wrong
// with the address, the same reason the Streaming Settings window gives,
// before any rule of remote callers, and never with an exception's text.
TEST_F(OutputFunctionsByEngine, AStreamAddressOverTcpIsRefusedForWhatItIs) {
  auto& dests = Store::get().production.streamingDestinations;
  dests.assign(1, StreamDestination{});
  dests[0].url = "rtmp://a/b";
  net::api::setEngine(&engine);
  net::TcpApi api;
  QString error;
  quint16 port = 0;
  // Another process may take the port between finding it free and listening on it, so up to five
  // ports are tried.
  for (int attempt = 0; attempt < 5 && !api.isListening(); ++attempt) {
    port = test::freeLoopbackPort();
    api.start(port, true, &error, QHostAddress(QHostAddress::LocalHost));
  }
  ASSERT_TRUE(api.isListening()) << error.toStdString();
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, port);
  QByteArray received;
  // Returns one reply without its line end and keeps what came after it for the next call. If no
  // full line arrives in time it gives "<nothing>" and drops the partial text, so the check fails
  // with a readable message.
  const auto line = [&] {
    test::waitFor([&] {
      received += client.readAll();
      return received.contains("\r\n");
    });
    const qsizetype end = received.indexOf("\r\n");
    const QByteArray got = end < 0 ? QByteArray("<nothing>") : received.left(end);
    received.remove(0, end < 0 ? received.size() : end + 2);
    return got;
  };
  // The greeting has to be read off first, or each reply below would be matched to the call before
  // it.
  ASSERT_TRUE(line().startsWith("VERSION OK"));
  const QByteArray notOne = "FUNCTION ER The server URL is not an address to stream to";
  const struct {
    const char* value;
    QByteArray reply;
  } cases[] = {
      {"file", notOne},
      {"not a url at all", notOne},
      {"0,file:", notOne},
      {"rtmp://", "FUNCTION ER The server URL names no server after rtmp://"},
      // What the stream's start would refuse, refused as it is set, the
      // URL's reason before any rule for remote callers.
      {":", notOne},
      {"0,:", notOne},
      {"//", "FUNCTION ER The server URL names no file"},
      {"file://", "FUNCTION ER The server URL names no file"},
      {"rtmp:///", "FUNCTION ER The server URL names no server after rtmp://"},
  };
  for (const auto& c : cases) {
    client.write(QByteArray("FUNCTION StreamingSetURL Value=") + c.value + "\r\n");
    const QByteArray reply = line();
    EXPECT_TRUE(reply.startsWith(c.reply)) << c.value << ": " << reply.toStdString();
    EXPECT_FALSE(reply.contains("remote callers")) << reply.toStdString();
    // "substr" is what the text of a std::out_of_range from std::string::substr typically names;
    // finding it would mean a raw exception reached the client.
    EXPECT_FALSE(reply.contains("substr")) << reply.toStdString();
  }
  EXPECT_EQ(dests[0].url, "rtmp://a/b");
}

TEST_F(OutputFunctionsByEngine, RecordingLogLines) {
  const QString log = dir.filePath("recording log.txt");
  EXPECT_EQ(run("WriteDurationToRecordingLog", "idle"), "ok");
  // With no recording running the call still succeeds, but it must not create the log.
  EXPECT_FALSE(QFile::exists(log));
  Store::get().production.outputStatus.recording = true;
  // 3,725,000 ms is 3,725 s, that is 1 h, 2 min and 5 s, hence the 01:02:05 expected below.
  Store::get().production.outputStatus.recordingStart = enc::epochMs() - 3'725'000;
  EXPECT_EQ(run("WriteDurationToRecordingLog", "goal\r\n00:00:00 forged"), "ok");
  // The line break inside the text is dropped, so the "00:00:00 forged" part stays on the same
  // line and cannot pass as an entry of its own.
  EXPECT_EQ(test::readFile(log), QByteArray("01:02:05 goal00:00:00 forged\n"));
}

TEST_F(OutputFunctionsByEngine, RecordingMarksFollowTheRecording) {
  const auto& recorded = RecordingMarks::recorded();
  // Checked before the calls below, which need a function to be set here.
  ASSERT_TRUE(recorded);
  EXPECT_FALSE(recorded("Output"));
  Store::get().production.outputStatus.recording = true;
  // The same function now answers differently, so it reads the recording flag at each call rather
  // than once.
  EXPECT_TRUE(recorded("Output"));
  EXPECT_FALSE(recorded("some-input"));
}

// A call that finds nothing to act on says so, in place of "Completed";
// the same call on something there still acts. Nothing runs here at first.
TEST_F(OutputFunctionsByEngine, CallsWithNothingToActOnSaySo) {
  auto& settings = Store::get().settings;
  settings.outputs.slots.assign(8, OutputSlot{});
  settings.display.fullscreen.assign(4, FullscreenOutput{});
  for (auto& f : settings.display.fullscreen) f.display = "None";
  // One small recorder with the hardware encoder off, so StartRecording below has something to
  // start without needing such an encoder.
  RecorderSettings small;
  small.enabled = true;
  small.size = "320x180";
  small.hwEncoder = false;
  settings.recording.recorders = {small};
  // The order of the rows matters, as each call acts on the state left by those before: the first
  // StopOMTOutput turns OMT off, the second finds it off, and StartStopOMTOutput turns it on
  // again. SetOutputExternal2 likewise finds the "Preview" that SetOutput2 stored, since both use
  // slot 1.
  struct Case {
    const char* name;
    const char* value;
    const char* answer;
  } cases[] = {
      {"StopStreaming", "", "Nothing changed: no stream is running"},
      {"StopStreaming", "2", "Nothing changed: Stream 3 is not running"},
      {"StopStreaming", "abc", "Value is not a number: abc"},
      {"StartStreaming", "abc", "Value is not a number: abc"},
      {"StopSRTOutput", "", "Nothing changed: no SRT output is running"},
      {"StopSRTOutput", "4", "Nothing changed: SRT Output 4 is not running"},
      {"StopSRTOutput", "abc", "Value is not a number: abc"},
      {"StopExternal", "", "Nothing changed: External is not running"},
      {"FullscreenOff", "", "Nothing changed: no fullscreen output is open"},
      {"FullscreenOff", "2", "Nothing changed: Fullscreen 2 is not open"},
      {"FullscreenOn", "3", "Nothing changed: Fullscreen 3 has no display to open on"},
      {"FullscreenOn", "", "Nothing changed: no fullscreen output has a display to open on"},
      {"Fullscreen", "", "Nothing changed: no fullscreen output has a display to open on"},
      {"StartNDIOutput", "", "Nothing changed: the NDI outputs are already on"},
      {"StopOMTOutput", "", "ok"},
      {"StopOMTOutput", "", "Nothing changed: the OMT outputs are already off"},
      {"StartStopOMTOutput", "", "ok"},
      {"SetOutput2", "", "Nothing changed: the source of Output 2 is already Output"},
      {"SetOutput2", "Preview", "ok"},
      {"SetOutputExternal2", "Preview",
       "Nothing changed: the source of Output 2 is already Preview"},
      {"SetOutputFullscreen2", "MultiView", "ok"},
      {"SetOutputFullscreen2", "MultiView",
       "Nothing changed: the source of Fullscreen 2 is already MultiView"},
      {"StartRecording", "", "ok"},
      {"StartRecording", "", "Nothing changed: the recording is already running"},
      {"StopRecording", "", "ok"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answer(c.name, c.value), c.answer) << c.name << " " << c.value;
  // The flag is set by hand, so the "already running" answer can be checked without starting an
  // external output.
  Store::get().production.outputStatus.external = true;
  EXPECT_EQ(answer("StartExternal"), "Nothing changed: External is already running");
  Store::get().production.outputStatus.external = false;
  EXPECT_FALSE(Store::get().production.outputStatus.omtOff);
  EXPECT_EQ(settings.outputs.slots[1].source, "Preview");
  EXPECT_FALSE(Store::get().production.outputStatus.recording);
  // A stopped recording may still be finishing after StopRecording has answered; waiting here lets
  // it end before the modules stop and the temporary folder is removed.
  EXPECT_TRUE(test::waitFor([] { return Outputs::get().stopping().empty(); }));
}
