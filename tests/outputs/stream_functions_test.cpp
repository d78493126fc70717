#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/remote_notices.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/stream_functions.h"
#include "outputs/stream/stream_url.h"
#include "state/api_error.h"
#include "test_support.h"

using namespace brv;

TEST(StreamFunctions, NumericValue) {
  struct V {
    std::string text;
    std::optional<int> n;
  } cases[] = {{"2", 2},
               {"02", 2},
               {"02x", std::nullopt},
               {"", std::nullopt},
               {"-1", std::nullopt},
               {" 1 ", 1},
               {"123456789", 123456789},
               {"1234567890", std::nullopt},
               {"1.5", std::nullopt},
               {"1 2", std::nullopt},
               {" ", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(numericValue(c.text), c.n) << c.text;
}

// A remote caller's change of a destination is told once, until the
// operator edits again; the operator's own changes and a value set again
// tell nothing.
TEST(StreamFunctions, ARemoteDestinationChangeIsToldOnce) {
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  resetCheckpoints();
  forgetRemoteChangeNotices();
  bool remote = false;
  setRemoteEditing([&remote] { return remote; });
  Store::get().production.streamingDestinations.assign(2, StreamDestination{});
  std::vector<std::string> told;
  const int id =
      addRemoteChangeListener([&told](const std::string& what) { told.push_back(what); });
  auto& o = Outputs::get();
  const auto set = [&o, &remote](const char* name, const char* value, CallOrigin origin) {
    remote = origin.remote();
    handleStreamFunction(o, name, makeCall(name, "", value), origin);
    remote = false;
  };
  set("StreamingSetURL", "1,rtmp://10.0.0.5/live", CallOrigin::Local);
  EXPECT_TRUE(told.empty());
  set("StreamingSetURL", "1,rtmp://10.0.0.5/live", CallOrigin::Tcp);
  EXPECT_TRUE(told.empty()) << "the same address is no change";
  set("StreamingSetURL", "1,rtmp://10.0.0.6/live", CallOrigin::Tcp);
  set("StreamingSetKey", "1,remote-key", CallOrigin::Http);
  set("StreamingSetURL", "1,rtmp://10.0.0.7/live", CallOrigin::Tcp);
  EXPECT_EQ(told, std::vector<std::string>{"Stream 2's destination"});
  Store::get().update([](ProductionState& p) { p.presetName = "edited"; }, true);
  set("StreamingSetURL", "1,rtmp://10.0.0.8/live", CallOrigin::Tcp);
  set("StreamingSetURL", "0,rtmp://10.0.0.8/live", CallOrigin::Tcp);
  EXPECT_EQ(told, (std::vector<std::string>{"Stream 2's destination", "Stream 2's destination",
                                            "Stream 1's destination"}));
  removeRemoteChangeListener(id);
  setRemoteEditing({});
  resetCheckpoints();
  Paths::setDataDirOverride({});
}

TEST(StreamFunctions, StreamingSetTexts) {
  auto& dests = Store::get().production.streamingDestinations;
  dests.assign(2, StreamDestination{});
  auto& o = Outputs::get();
  EXPECT_TRUE(handleStreamFunction(o, "StreamingSetURL", makeCall("StreamingSetURL", "", "1,rtmp://h/a,b")));
  EXPECT_EQ(dests[1].url, "rtmp://h/a,b");
  EXPECT_EQ(dests[1].destination, "Custom RTMP Server");
  EXPECT_EQ(dests[0].destination, "None");
  EXPECT_TRUE(handleStreamFunction(o, "StreamingSetKey", makeCall("StreamingSetKey", "", "k1")));
  EXPECT_EQ(dests[0].key, "k1");
  // Destinations are numbered 0 to 4: a number past them fails and sets nothing.
  EXPECT_THROW(handleStreamFunction(o, "StreamingSetPassword", makeCall("StreamingSetPassword", "", "5,pw")),
               ApiError);
  EXPECT_EQ(dests[0].password, "");
  EXPECT_EQ(dests[1].password, "");
  EXPECT_FALSE(handleStreamFunction(o, "StartRecording", makeCall("StartRecording")));

  // A pass phrase in the address: the production shows it masked, the
  // stream sends with the whole address; a new address without one
  // forgets it.
  const std::string srt = "srt://10.0.0.9:9000?mode=caller&passphrase=pass-phrase-1";
  EXPECT_TRUE(
      handleStreamFunction(o, "StreamingSetURL", makeCall("StreamingSetURL", "", "1," + srt)));
  EXPECT_EQ(dests[1].url, "srt://10.0.0.9:9000?mode=caller&passphrase=***");
  EXPECT_EQ(out::streamTargetUrl(dests[1]), srt);
  EXPECT_EQ(out::srtParamsFromUrl(out::streamTargetUrl(dests[1])).passphrase, "pass-phrase-1");
  EXPECT_TRUE(handleStreamFunction(o, "StreamingSetURL",
                                   makeCall("StreamingSetURL", "", "1,srt://10.0.0.9:9001")));
  EXPECT_EQ(out::streamTargetUrl(dests[1]), "srt://10.0.0.9:9001");
  EXPECT_EQ(dests[1].urlSecret, "");
}

// StreamingSetURL refuses an address no stream can be sent to as the
// Streaming Settings window does, and the destination keeps its own.
TEST(StreamFunctions, StreamingSetUrlRefusesWhatNoStreamCanBeSentTo) {
  auto& dests = Store::get().production.streamingDestinations;
  dests.assign(2, StreamDestination{});
  dests[1].url = "rtmp://kept.example/live";
  QTemporaryDir recordings;
  ASSERT_TRUE(recordings.isValid());
  const std::string folder = recordings.path().toStdString();
  Store::get().settings.recording.folder = folder;
  auto& o = Outputs::get();
  for (const std::string value : {"1,not a url at all", "1,rtmp://", "1,/tmp/out.flv",
                                  "1,rtmp://127.0.0.1:99999/live", "1,rtmp://my host/live"}) {
    try {
      handleStreamFunction(o, "StreamingSetURL", makeCall("StreamingSetURL", "", value));
      ADD_FAILURE() << value << " was taken";
    } catch (const ApiError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("The server URL", 0), 0u) << e.what();
      // A file outside is told the folder a file may be written in.
      if (value == "1,/tmp/out.flv") {
        EXPECT_NE(std::string(e.what()).find("inside the recording folder " + folder),
                  std::string::npos)
            << e.what();
      }
    }
    EXPECT_EQ(dests[1].url, "rtmp://kept.example/live");
  }
  // A file inside the folder is taken.
  handleStreamFunction(o, "StreamingSetURL",
                       makeCall("StreamingSetURL", "", "1," + folder + "/out.flv"));
  EXPECT_EQ(dests[1].url, folder + "/out.flv");
}

TEST(StreamFunctions, SrtOutputNumbers) {
  auto& slots = Store::get().settings.outputs.slots;
  slots.assign(8, OutputSlot{});
  auto& o = Outputs::get();
  // Caller slots without an address: the message names the slot asked for.
  for (auto [value, slot] : std::vector<std::pair<std::string, int>>{{"9", 7}, {"0", 0}, {"3", 2}}) {
    slots.assign(8, OutputSlot{});
    slots[static_cast<size_t>(slot)].srtSettings.type = "Caller";
    slots[static_cast<size_t>(slot)].srtSettings.hostname = "";
    try {
      handleStreamFunction(o, "StartSRTOutput", makeCall("StartSRTOutput", "", value));
      FAIL() << value;
    } catch (const ApiError& e) {
      EXPECT_NE(std::string(e.what()).find("no address to call"), std::string::npos) << value;
    }
  }
  try {
    handleStreamFunction(o, "StartSRTOutput", makeCall("StartSRTOutput"));
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "No SRT output is enabled (Settings ▸ Outputs / NDI / OMT / SRT)");
  }
}

// A destination's key and password go only to the host they were stored
// for: a remote caller's address on another host (or port, or protocol)
// gets the destination without them, and the answer says so; the
// operator's own new address keeps them.
TEST(StreamFunctions, ARemoteCallersNewHostLeavesTheSecretsBehind) {
  auto& dests = Store::get().production.streamingDestinations;
  auto& o = Outputs::get();
  const auto stored = [&] {
    dests.assign(1, StreamDestination{});
    dests[0].destination = "Custom RTMP Server";
    dests[0].url = "rtmp://ingest.example:1935/live";
    dests[0].key = "operator-key-1";
    dests[0].keyRef = "ref-key";
    dests[0].username = "op";
    dests[0].password = "operator-pw-1";
    dests[0].passwordRef = "ref-pw";
  };
  struct Case {
    std::string url;
    CallOrigin origin;
    bool kept;
  } cases[] = {
      {"rtmp://INGEST.example/other", CallOrigin::Tcp, true},
      {"rtmp://ingest.example:1935/live/", CallOrigin::Http, true},
      {"rtmp://192.0.2.7/live", CallOrigin::Tcp, false},
      {"rtmp://ingest.example:1936/live", CallOrigin::Tcp, false},
      {"rtmps://ingest.example:1935/live", CallOrigin::Osc, false},
      {"srt://ingest.example:1935", CallOrigin::Tcp, false},
      {"rtmp://192.0.2.7/live", CallOrigin::Local, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + std::string(c.origin.name()));
    stored();
    std::string reply;
    ASSERT_TRUE(handleStreamFunction(
        o, "StreamingSetURL", makeCall("StreamingSetURL", "", "0," + c.url), c.origin, &reply));
    EXPECT_EQ(dests[0].url, c.url);
    EXPECT_EQ(dests[0].key.empty(), !c.kept);
    EXPECT_EQ(dests[0].password.empty(), !c.kept);
    EXPECT_EQ(reply.empty(), c.kept) << reply;
    const std::string target = out::streamTargetUrl(dests[0]);
    EXPECT_EQ(target.find("operator-") != std::string::npos, c.kept) << target;
    if (!c.kept) {
      // The references stay with the preset the operator stored them in.
      EXPECT_EQ(dests[0].keyRef, "");
      EXPECT_EQ(dests[0].passwordRef, "");
      EXPECT_NE(reply.find("left out"), std::string::npos) << reply;
    }
    EXPECT_EQ(isRemoteStreamAddress(out::streamBaseUrl(dests[0])), c.origin.remote());
  }
  // A destination that had only its default address is judged by it.
  dests.assign(1, StreamDestination{});
  dests[0].destination = "Custom RTMP Server";
  dests[0].key = "operator-key-2";
  std::string reply;
  handleStreamFunction(o, "StreamingSetURL",
                       makeCall("StreamingSetURL", "", "0,rtmp://192.0.2.7/live"), CallOrigin::Tcp,
                       &reply);
  EXPECT_EQ(dests[0].key, "");
  EXPECT_FALSE(reply.empty());
  // The operator's address afterwards is the operator's again.
  handleStreamFunction(o, "StreamingSetURL",
                       makeCall("StreamingSetURL", "", "0,rtmp://192.0.2.7/live"));
  EXPECT_FALSE(isRemoteStreamAddress(out::streamBaseUrl(dests[0])));
}

// The operator's key and password, saved nowhere yet, outlive a remote
// caller's address elsewhere and back, and a remote key or password over
// them: the checkpoint before the first remote change holds them.
TEST(StreamFunctions, TheOperatorsUnsavedKeyOutlivesARemoteCallersChanges) {
  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  resetCheckpoints();
  bool remote = false;
  setRemoteEditing([&remote] { return remote; });
  auto& dests = Store::get().production.streamingDestinations;
  dests.assign(1, StreamDestination{});
  dests[0].destination = "Custom RTMP Server";
  dests[0].url = "rtmp://ingest.example/live";
  dests[0].key = "unsaved-key";
  dests[0].password = "unsaved-pw";
  auto& o = Outputs::get();
  const auto set = [&](const char* name, const std::string& value, CallOrigin origin) {
    remote = origin.remote();
    handleStreamFunction(o, name, makeCall(name, "", value), origin);
    remote = false;
  };
  const auto keptDestination = [](std::size_t n) {
    const std::vector<Checkpoint> kept = listCheckpoints();
    EXPECT_EQ(kept.size(), n);
    ProductionState p =
        readPresetDocument(checkpointText(kept.at(0).path).toStdString()).production;
    restorePresetSecrets(p, CredentialStore::get(), SecretShelf::Preset, kept[0].path);
    return p.streamingDestinations.at(0);
  };

  set("StreamingSetURL", "0,rtmp://192.0.2.7/live", CallOrigin::Tcp);
  set("StreamingSetURL", "0,rtmp://ingest.example/live", CallOrigin::Tcp);
  EXPECT_EQ(dests[0].key, "") << "the live destination lost it";
  StreamDestination back = keptDestination(1);
  EXPECT_EQ(back.key, "unsaved-key");
  EXPECT_EQ(back.password, "unsaved-pw");

  set("StreamingSetKey", "0,the operator's second", CallOrigin::Local);
  set("StreamingSetKey", "0,theirs", CallOrigin::Http);
  set("StreamingSetPassword", "0,theirs", CallOrigin::Http);
  back = keptDestination(2);
  EXPECT_EQ(back.key, "the operator's second");
  EXPECT_EQ(dests[0].key, "theirs");

  setRemoteEditing({});
  resetCheckpoints();
  Paths::setDataDirOverride({});
}
