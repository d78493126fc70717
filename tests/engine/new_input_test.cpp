// The state of new inputs: default titles, type defaults and settings.
#include <gtest/gtest.h>

#include "address_shelf.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "engine_test_support.h"
#include "state/address_secret.h"
#include "state/vocab/frame_rate.h"

namespace brv {
namespace {

class EngineNewInput : public ::testing::Test {
 protected:
  void SetUp() override { test::resetProduction(); }
  void TearDown() override {
    Catalog::titleName() = nullptr;
    Catalog::titleState() = nullptr;
  }

  InputState make(const std::string& type, const InputSource& source = {},
                  const std::string& title = {}) {
    return engine.inputList().makeInput(type, source, title, nullptr, 7);
  }

  Engine engine;
};

TEST_F(EngineNewInput, DefaultTitles) {
  struct Case {
    const char* type;
    InputSource source;
    const char* title;
  };
  InputSource path;
  path.path = "/media/clips/intro.mp4";
  InputSource folder;
  folder.path = "/media/clips/";
  InputSource red;
  red.colour = "#FF0000";
  InputSource transparent;
  transparent.colourMode = "Transparent";
  InputSource bars;
  bars.colourMode = "ColourBars";
  InputSource device;
  device.deviceLabel = "";  // set, even though empty
  InputSource url;
  url.url = "srt://host:9000";
  InputSource login;
  login.url = "rtsp://admin:hunter2@10.0.0.5/live";
  InputSource secretQuery;
  secretQuery.url = "srt://host:9000?passphrase=abc&streamid=%23!::r=live/key,m=publish";
  InputSource page;
  page.url = "https://user:pw@graphics.local/overlay?token=t";

  const Case cases[] = {
      {"Video", path, "intro.mp4"},
      {"Video", folder, "Video"},
      {"Image", {}, "Image"},
      {"Photos", {}, "Photos"},
      {"Colour", {}, "Colour "},
      {"Colour", red, "Colour #FF0000"},
      {"Colour", transparent, "Transparent"},
      {"Colour", bars, "Colour Bars"},
      {"ColourBars", {}, "Colour Bars"},
      {"Camera", {}, "Camera"},
      {"Camera", device, ""},
      {"AudioInput", {}, "Audio Input"},
      {"Desktop", {}, "Desktop Capture"},
      {"NDI", {}, "NDI"},
      {"Stream", url, "srt://host:9000"},
      {"Stream", login, "rtsp://***@10.0.0.5/live"},
      {"Stream", secretQuery, "srt://host:9000?passphrase=***&streamid=***"},
      {"Browser", page, "https://***@graphics.local/overlay?token=***"},
      {"Stream", {}, "Stream"},
      {"Browser", {}, "Web Browser"},
      {"Title", {}, "Title"},
      {"VirtualSet", {}, "Virtual Set"},
      {"VideoDelay", {}, "Video Delay"},
      {"Replay", {}, "Instant Replay"},
      {"VideoCall", {}, "Brivane Call"},
      {"TestSignal", {}, "Test Signal"},
      {"QRCode", {}, "QR Code"},
      {"AudioVisualizer", {}, "Audio Visualizer"},
      {"AudioMonitor", {}, "Audio Monitor"},
      {"Scoreboard", {}, "Scoreboard"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine.inputList().defaultTitle(c.type, c.source), c.title) << c.type;

  // A given title wins over the default one.
  EXPECT_EQ(make("Camera", {}, "Studio").title, "Studio");
}

// The input record of an address with a secret shows the masked address in
// its url and title (which every state document, as-run line and preset
// writes); the whole address is kept apart for connecting.
TEST_F(EngineNewInput, TheRecordOfAnAddressWithASecretHoldsItMasked) {
  const std::pair<const char*, const char*> cases[] = {
      {"rtmp://u:pw-secret@10.0.0.5/live/key-secret", "rtmp://***@10.0.0.5/live/***"},
      {"rtmps://10.0.0.5/app/key-secret", "rtmps://10.0.0.5/app/***"},
      {"srt://10.0.0.5:9000?mode=caller&passphrase=pw-secret",
       "srt://10.0.0.5:9000?mode=caller&passphrase=***"},
      {"rtsp://admin:pw-secret@10.0.0.5/live", "rtsp://***@10.0.0.5/live"},
  };
  for (const auto& [address, masked] : cases) {
    InputSource source;
    source.url = address;
    const InputState input = make("Stream", source);
    EXPECT_EQ(input.source.url, masked) << address;
    EXPECT_EQ(input.title, masked) << address;
    EXPECT_EQ(connectAddress(input.source), address);
    json shown = input;
    shown["source"].erase("params");
    EXPECT_EQ(shown.dump().find("secret"), std::string::npos) << shown.dump();
  }
}

// With the address shelf set (the credential store, in the application),
// the record an AddInput makes holds the masked address and a reference
// only; the whole address is read from the shelf to connect. A duplicated
// input that is given another address gets a reference of its own.
TEST_F(EngineNewInput, AnAddedInputKeepsItsWholeAddressOnlyOnTheShelf) {
  test::MemoryAddressShelf shelf;
  const char* const addresses[] = {
      "rtmp://u:pw-secret@10.0.0.5/live/key-secret",
      "srt://10.0.0.5:9000?mode=caller&passphrase=pw-secret",
      "rtsp://admin:pw-secret@10.0.0.5/live",
  };
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    const std::size_t before = Store::get().production.inputs.size();
    engine.functions().execute(makeCall("AddInput", "", std::string("Stream|") + address),
                               CallOrigin::Local);
    ASSERT_EQ(Store::get().production.inputs.size(), before + 1);
    const InputState& input = Store::get().production.inputs.back();
    const json record = input;
    EXPECT_EQ(record.dump().find("-secret"), std::string::npos) << record.dump();
    EXPECT_EQ(connectAddress(input.source), address);
  }

  InputState copy = Store::get().production.inputs.back();
  copy.source.url = "rtsp://admin:other-secret@10.0.0.6/live";
  keepAddressSecret(copy.source);
  shelveAddressSecret(copy.source);
  EXPECT_EQ(connectAddress(copy.source), "rtsp://admin:other-secret@10.0.0.6/live");
  EXPECT_EQ(connectAddress(Store::get().production.inputs.back().source), addresses[2]);
  EXPECT_EQ(json(copy).dump().find("-secret"), std::string::npos);
}

// An input given a new source in its place (Replace Source) keeps the new
// whole address on the shelf too, with the old input's set-up or without.
TEST_F(EngineNewInput, AReplacedInputKeepsItsWholeAddressOnlyOnTheShelf) {
  test::MemoryAddressShelf shelf;
  engine.functions().execute(makeCall("AddInput", "", "Colour|#FF0000"), CallOrigin::Local);
  const std::string key = Store::get().production.inputs.back().key;
  for (const bool keepSettings : {false, true}) {
    SCOPED_TRACE(keepSettings ? "keeping the set-up" : "anew");
    InputSource source;
    source.url = "rtsp://admin:pw-secret@10.0.0.7/live";
    engine.inputList().replace(key, "Stream", source, "", {}, keepSettings);
    const InputState* input = Store::get().input(key);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->source.url, "rtsp://***@10.0.0.7/live");
    EXPECT_EQ(json(*input).dump().find("-secret"), std::string::npos) << json(*input).dump();
    EXPECT_EQ(connectAddress(input->source), "rtsp://admin:pw-secret@10.0.0.7/live");
  }
}

TEST_F(EngineNewInput, MixInputsAreTitledByTheirMixNumber) {
  EXPECT_EQ(make("Mix").title, "Mix 2");
  test::addInput("m1", "Mix 2", "Mix");
  EXPECT_EQ(make("Mix").title, "Mix 3");
  InputState dup = make("Mix");
  dup.virtualOf = "m1";
  Store::get().production.inputs.push_back(dup);
  EXPECT_EQ(make("Mix").title, "Mix 3");

  const InputState mix = make("Mix");
  ASSERT_TRUE(mix.mix.has_value());
  EXPECT_EQ(*mix.mix, (MixState{std::nullopt, std::nullopt, "Fade", 500, true}));
}

TEST_F(EngineNewInput, TitleInputsUseTheTitlesModule) {
  InputState title = make("Title");
  ASSERT_TRUE(title.gt.has_value());
  EXPECT_EQ(title.gt->templateId, "classic-Blue");
  EXPECT_EQ(title.gt->tickerSpeed, 5);
  EXPECT_EQ(title.gt->countdown.duration, 300000);
  EXPECT_EQ(title.gt->countdown.format, "mm:ss");
  EXPECT_EQ(title.gt->countdown.atZero, "Stop at Zero");
  EXPECT_EQ(title.state, "Running");

  Catalog::titleName() = [](const std::string& id) {
    return id == "lower-third" ? "Lower Third" : "";
  };
  Catalog::titleState() = [](const std::string& id) {
    TitleState t;
    t.templateId = "from-module:" + id;
    return t;
  };
  InputSource source;
  source.path = "lower-third";
  title = make("Title", source);
  EXPECT_EQ(title.title, "Lower Third");
  EXPECT_EQ(title.gt->templateId, "from-module:lower-third");
  // A template the module has no name for keeps the plain title.
  EXPECT_EQ(make("Title").title, "Title");
  EXPECT_EQ(engine.inputList().newTitleState("").templateId, "from-module:classic-Blue");
}

TEST_F(EngineNewInput, SrtDecoderDelayBecomesFrameAndAudioDelay) {
  Store::get().settings.audio.defaultDelay = 40;
  engine.setFps(29.97);
  InputSource source;
  source.srt = SrtInputSettings();

  source.srt->decoderDelay = 1000;
  InputState in = make("Stream", source);
  EXPECT_EQ(in.frameDelay, 30);
  EXPECT_EQ(in.audio.delayMs, 1040);

  source.srt->decoderDelay = 5000;
  in = make("Stream", source);
  EXPECT_EQ(in.frameDelay, 60);

  source.srt->decoderDelay = -200;
  in = make("Stream", source);
  EXPECT_EQ(in.frameDelay, 0);
  EXPECT_EQ(in.audio.delayMs, -160);

  // Only Stream inputs take the SRT delay.
  in = make("Video", source);
  EXPECT_EQ(in.audio.delayMs, 40);
}

TEST_F(EngineNewInput, DefaultBusSetting) {
  struct Case {
    const char* setting;
    StripBuses expected;
  };
  StripBuses masterOnly;
  StripBuses busD;
  busD.M = false;
  busD.D = true;
  const Case cases[] = {
      {"D", busD}, {"Master", masterOnly}, {"", masterOnly}, {"Xylophone", masterOnly}};
  for (const Case& c : cases) {
    Store::get().settings.audioOutputs.defaultBus = c.setting;
    EXPECT_EQ(make("Video").audio.buses, c.expected) << c.setting;
  }
}

TEST_F(EngineNewInput, SettingsForNewInputs) {
  AppSettings& settings = Store::get().settings;
  settings.audio.autoMix = false;
  settings.options.autoPlayWithTransition = false;
  settings.options.autoRestartWithTransition = true;
  settings.options.autoPauseAfterTransition = false;

  InputState in = make("Video");
  EXPECT_FALSE(in.audio.autoMix);
  EXPECT_FALSE(in.autoPlay);
  EXPECT_TRUE(in.autoRestart);
  EXPECT_FALSE(in.autoPause);
  EXPECT_EQ(in.state, "Paused");
  EXPECT_EQ(in.number, 7);

  settings.audio.autoMix = true;
  EXPECT_TRUE(make("Video").audio.autoMix);
  EXPECT_FALSE(make("Camera").audio.autoMix);
  EXPECT_EQ(make("Camera").state, "Running");

  InputSource interlaced;
  interlaced.interlaced = true;
  EXPECT_TRUE(make("Camera", interlaced).deinterlace);

  const InputState seq = make("ImageSequence");
  EXPECT_TRUE(seq.autoPlay);
  EXPECT_TRUE(seq.autoRestart);
  const InputState slides = make("PowerPoint");
  EXPECT_FALSE(slides.autoPlay);
  EXPECT_FALSE(slides.autoPause);
}

TEST_F(EngineNewInput, SlideEffectsFromTheOptions) {
  Store::get().settings.options.photosSlides = {"Wipe", 750};
  InputState photos = make("Photos");
  ASSERT_TRUE(photos.source.params.has_value());
  EXPECT_EQ(*photos.source.params, (json{{"slideEffect", "Wipe"}, {"slideEffectMs", 750.0}}));

  InputSource own;
  own.params = json{{"slideEffect", "Cut"}};
  EXPECT_EQ(*make("Photos", own).source.params, (json{{"slideEffect", "Cut"}}));
  own.params = json{{"slideSeconds", 4}};
  EXPECT_EQ(*make("Photos", own).source.params,
            (json{{"slideSeconds", 4}, {"slideEffect", "Wipe"}, {"slideEffectMs", 750.0}}));

  // No effect chosen for presentations: their parameters stay unset.
  EXPECT_FALSE(make("PowerPoint").source.params.has_value());
}

TEST_F(EngineNewInput, ListsTakeTheirFiles) {
  InputSource source;
  source.files = std::vector<std::string>{"a.mp4", "b.mov"};
  const InputState list = make("List", source);
  ASSERT_TRUE(list.list.has_value());
  ASSERT_EQ(list.list->items.size(), 2u);
  EXPECT_EQ(list.list->items[1].path, "b.mov");
  EXPECT_TRUE(list.list->items[1].enabled);
  EXPECT_TRUE(list.list->autoPlayNext);
  EXPECT_TRUE(make("List").list->items.empty());
}

TEST_F(EngineNewInput, ReplayInputsStartFromTheReplayDefaults) {
  const InputState replay = make("Replay");
  ASSERT_TRUE(replay.source.replay.has_value());
  const ReplaySource& r = *replay.source.replay;
  EXPECT_EQ(r.cameras, SlotList(8));
  EXPECT_EQ(r.tags, (std::vector<std::string>{"-", "GOAL", "FOUL", "SAVE"}));
  for (const ReplayTransition* t : {&r.inTransition, &r.outTransition, &r.eventTransition})
    EXPECT_EQ(*t, (ReplayTransition{"Fade", 500}));
  EXPECT_EQ(r.frameRate, defaultFrameRate());
  EXPECT_EQ(r.bufferSeconds, 3600);
  EXPECT_EQ(r.fly.court, "Basketball FIBA");

  InputSource own;
  own.replay = ReplaySource();
  own.replay->quality = "LQ";
  EXPECT_EQ(make("Replay", own).source.replay->quality, "LQ");
}

TEST_F(EngineNewInput, VideoCallsGetANewPassword) {
  const InputState a = make("VideoCall");
  const InputState b = make("VideoCall");
  ASSERT_TRUE(a.source.call.has_value());
  const std::string& password = a.source.call->password;
  ASSERT_EQ(password.size(), 10u);
  EXPECT_GE(std::stoll(password), 1000000000);
  EXPECT_LE(std::stoll(password), 1899999999);
  EXPECT_NE(password, b.source.call->password);
  EXPECT_EQ(a.source.call->tab, "Host a Call");
  EXPECT_EQ(a.source.call->guestKbps, 1500);
}

TEST_F(EngineNewInput, CustomiseRunsLast) {
  InputState in = engine.inputList().makeInput(
      "Camera", {}, "", [](InputState& s) { s.state = "Paused"; }, 3);
  EXPECT_EQ(in.state, "Paused");
  EXPECT_EQ(in.number, 3);
  EXPECT_FALSE(in.key.empty());
}

}  // namespace
}  // namespace brv
