// Which source an input gets: the registered factory first, then the
// built-in rules in order; the media options and stream addresses the rules
// build.
#include <gtest/gtest.h>

#include "address_shelf.h"
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"
#include "sources/base/builtin_rule.h"
#include "sources/base/media_options.h"
#include "sources/still/black_source.h"
#include "sources/still/colour_source.h"
#include "sources/still/image_source.h"
#include "sources/still/message_source.h"
#include "sources_test_support.h"
#include "state/address_secret.h"

namespace brv {
namespace {

using Kind = SourceChoice::Kind;
using test::inputOfType;

InputState withPath(const std::string& type, const std::string& path) {
  InputState in = inputOfType(type);
  in.source.path = path;
  return in;
}

// Without `srt` the input has no SRT settings at all, which makes streamUrl fall back to the url
// or path. Passing SrtInputSettings{} is a different case: the address is then built from the
// defaults.
InputState stream(const std::string& streamType, std::optional<SrtInputSettings> srt = {}) {
  InputState in = inputOfType("Stream");
  in.source.streamType = streamType;
  in.source.srt = std::move(srt);
  return in;
}

TEST(BuiltInRule, KindPerType) {
  // A desktop source id turns an NDI or OMT input into a desktop capture. The plain NDI input in
  // the last row, without an id, gets a message card instead.
  InputState ndiDesktop = inputOfType("NDI");
  ndiDesktop.source.desktopSourceId = "screen:1";
  InputState omtDesktop = inputOfType("OMT");
  omtDesktop.source.desktopSourceId = "screen:2";
  struct Case {
    InputState input;
    Kind kind;
  };
  // The path decides for an ImageSequence: a .GIF, here in capitals, is played as media, while a
  // numbered PNG or no path at all is shown as photos.
  const Case cases[] = {
      {ndiDesktop, Kind::Desktop},
      {omtDesktop, Kind::Desktop},
      {inputOfType("Blank"), Kind::Colour},
      {inputOfType("Colour"), Kind::Colour},
      {inputOfType("ColourBars"), Kind::Colour},
      {inputOfType("Image"), Kind::Image},
      {inputOfType("Photos"), Kind::Photos},
      {withPath("ImageSequence", "/clips/spin.GIF"), Kind::Media},
      {withPath("ImageSequence", "/frames/f0001.png"), Kind::Photos},
      {inputOfType("ImageSequence"), Kind::Photos},
      {withPath("Video", "/clips/a.mov"), Kind::Media},
      {withPath("DVD", "/dvd/VIDEO_TS.IFO"), Kind::Media},
      {withPath("AudioFile", "/music/a.wav"), Kind::Media},
      {inputOfType("List"), Kind::ListMedia},
      {stream("RTMP"), Kind::Message},  // no address
      {inputOfType("Camera"), Kind::Camera},
      {inputOfType("Desktop"), Kind::Desktop},
      {inputOfType("AudioInput"), Kind::AudioInput},
      {inputOfType("VideoCall"), Kind::Message},  // the call module's type
      {inputOfType("Mix"), Kind::None},
      {inputOfType("VideoDelay"), Kind::None},
      {inputOfType("Output"), Kind::None},
      {inputOfType("Preview"), Kind::None},
      {inputOfType("NDI"), Kind::Message},  // no desktop source: a module's type
  };
  for (const Case& c : cases) {
    // Several rows share a type, so the path is added to tell which of them failed.
    SCOPED_TRACE(c.input.type + " " + c.input.source.path.value_or(""));
    EXPECT_EQ(chooseBuiltIn(c.input).kind, c.kind);
  }
}

TEST(BuiltInRule, CardsForWhatCannotRun) {
  struct Case {
    InputState input;
    const char* title;
    const char* message;
  };
  // The title is the input's type name. The last row is a type the rules do not know: it gets the
  // starting card rather than no source.
  const Case cases[] = {
      {inputOfType("Video"), "Video", "No file selected"},
      {inputOfType("AudioFile"), "AudioFile", "No file selected"},
      {stream("RTMP"), "Stream", "No stream URL configured"},
      {inputOfType("Zoom"), "Zoom", "Zoom meeting plugin is not connected"},
      {inputOfType("Syphon"), "Syphon", "Syphon inputs need Brivane for macOS"},
      {inputOfType("Hologram"), "Hologram", "This input type is starting\u2026"},
  };
  for (const Case& c : cases) {
    const SourceChoice choice = chooseBuiltIn(c.input);
    EXPECT_EQ(choice.kind, Kind::Message);
    // The expected texts are UTF-8, and one of them holds an ellipsis character, so they are
    // decoded explicitly.
    EXPECT_EQ(choice.title, QString::fromUtf8(c.title));
    EXPECT_EQ(choice.message, QString::fromUtf8(c.message));
  }
  // Image sequences and Photos share Kind::Photos; the `sequence` flag is what tells them apart,
  // and a sequence runs at 30 fps.
  const SourceChoice sequence = chooseBuiltIn(withPath("ImageSequence", "/f/a.png"));
  EXPECT_TRUE(sequence.sequence);
  EXPECT_EQ(sequence.fps, 30);
  EXPECT_FALSE(chooseBuiltIn(inputOfType("Photos")).sequence);
}

TEST(BuiltInRule, MediaOptionsOfFilesAndLists) {
  InputState video = withPath("Video", "/clips/a.mov");
  video.loop = true;
  video.rate = 0.5;
  video.markIn = 1000;
  video.markOut = 5000;
  // Starting from default options and comparing the whole struct also shows that the fields not
  // set here keep their defaults.
  MediaOptions expected;
  expected.url = "/clips/a.mov";
  expected.loop = true;
  expected.rate = 0.5;
  expected.markIn = 1000;
  expected.markOut = 5000;
  EXPECT_EQ(mediaOptionsFor(video), expected);

  InputState audio = withPath("AudioFile", "/music/a.wav");
  ASSERT_TRUE(mediaOptionsFor(audio));
  // A file of the AudioFile type is marked audio only, whatever its container may hold.
  EXPECT_TRUE(mediaOptionsFor(audio)->audioOnly);

  // A sequence given as a video file plays it with default options.
  InputState gif = withPath("ImageSequence", "/clips/spin.GIF");
  gif.loop = true;
  // The rate of 2 must not reach the options: gifOptions leaves it at the default, while loop is
  // carried over.
  gif.rate = 2;
  MediaOptions gifOptions;
  gifOptions.url = "/clips/spin.GIF";
  gifOptions.loop = true;
  EXPECT_EQ(mediaOptionsFor(gif), gifOptions);

  // A list yields options without a url, and its rate of 3 is ignored in the same way as the
  // GIF's.
  InputState list = inputOfType("List");
  list.loop = true;
  list.rate = 3;
  MediaOptions listOptions;
  listOptions.loop = true;
  EXPECT_EQ(mediaOptionsFor(list), listOptions);
  EXPECT_EQ(listOptions.reconnectMs, 2000);

  // A video without a path and a type that plays no media both give no options at all.
  EXPECT_FALSE(mediaOptionsFor(inputOfType("Video")));
  EXPECT_FALSE(mediaOptionsFor(inputOfType("Colour")));
}

TEST(StreamUrl, SrtAddressesAndFallbacks) {
  SrtInputSettings listener;
  // The space and the ampersand have to be percent-encoded; a bare & would end the passphrase and
  // begin another query parameter. The slash in the stream id stays as it is.
  listener.passphrase = "a b&c";
  // A key length of 0 is sent as 16 when there is a passphrase.
  listener.keyLength = 0;
  listener.streamId = "cam/1";
  EXPECT_EQ(streamUrl(stream("SRT (Listener)", listener)),
            "srt://0.0.0.0:5000?mode=listener&latency=200000&passphrase=a%20b%26c&pbkeylen=16"
            "&streamid=cam/1");

  SrtInputSettings caller;
  caller.hostname = "10.0.0.5";
  caller.port = 9000;
  // The latency is multiplied by 1000 for the address, so 120 becomes 120000 and the default of
  // 200 becomes 200000. With no passphrase, both passphrase and pbkeylen are left out.
  caller.latency = 120;
  EXPECT_EQ(streamUrl(stream("SRT (Caller)", caller)),
            "srt://10.0.0.5:9000?mode=caller&latency=120000");
  EXPECT_EQ(streamUrl(stream("SRT (Rendezvous)", SrtInputSettings{})),
            "srt://127.0.0.1:5000?mode=rendezvous&latency=200000");
  // A short stream type is a caller whatever it says.
  EXPECT_EQ(streamUrl(stream("SRT", SrtInputSettings{})),
            "srt://127.0.0.1:5000?mode=caller&latency=200000");

  // Without SRT settings: the url, else the path, else nothing.
  InputState plain = stream("SRT (Caller)");
  plain.source.url = "srt://example:1234";
  plain.source.path = "/ignored";
  EXPECT_EQ(streamUrl(plain), "srt://example:1234");
  // An address kept apart from its masked url connects whole, while the
  // url still shows what was kept; an edited url connects as it stands.
  plain.source.url = "rtsp://admin:pw@10.0.0.5/live";
  // Replaces the user and password in the url with *** and keeps the whole address beside it in
  // the source.
  ASSERT_TRUE(keepAddressSecret(plain.source));
  EXPECT_EQ(plain.source.url, "rtsp://***@10.0.0.5/live");
  EXPECT_EQ(streamUrl(plain), "rtsp://admin:pw@10.0.0.5/live");
  // This url no longer matches the masked form of the kept address, so the old user and password
  // are not put into it.
  plain.source.url = "rtsp://10.0.0.6/live";
  EXPECT_EQ(streamUrl(plain), "rtsp://10.0.0.6/live");
  // With the url gone the kept address is not used either, and the path takes its turn.
  plain.source.url.reset();
  EXPECT_EQ(streamUrl(plain), "/ignored");
  plain.source.path.reset();
  EXPECT_EQ(streamUrl(plain), "");
}

// A live record that keeps only the reference of its address connects
// with the whole address from the shelf; without the item it has nothing
// more than the masked address.
TEST(StreamOptions, AShelvedAddressConnectsWhole) {
  test::MemoryAddressShelf shelf;
  InputState cam = stream("RTSP over TCP");
  cam.source.url = "rtsp://admin:pw@10.0.0.5/live";
  ASSERT_TRUE(keepAddressSecret(cam.source));
  // Moves the whole address out of the record and onto the shelf; the next check finds no "secret"
  // left in the record's own parameters.
  shelveAddressSecret(cam.source);
  EXPECT_FALSE(cam.source.params->at("address").contains("secret"));
  std::optional<MediaOptions> options = mediaOptionsFor(cam);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->url, "rtsp://admin:pw@10.0.0.5/live");
  // The record still refers to an item that is gone. The options are built all the same, with the
  // masked url.
  shelf.items.clear();
  EXPECT_EQ(mediaOptionsFor(cam)->url, "rtsp://***@10.0.0.5/live");
}

TEST(StreamOptions, DemuxerOptionsInOrderAndStreamFields) {
  InputState rtsp = stream("RTSP over TCP");
  rtsp.source.url = "rtsp://127.0.0.1/cam";
  rtsp.source.lowLatency = true;
  // The buffer is multiplied by 1000 for max_delay, so 0.5 becomes "500".
  rtsp.source.buffer = 0.5;
  std::optional<MediaOptions> options = mediaOptionsFor(rtsp);
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->live);
  EXPECT_FALSE(options->queued);  // low latency publishes on arrival
  EXPECT_EQ(options->url, "rtsp://127.0.0.1/cam");
  const FormatOptions expected = {
      {"rtsp_transport", "tcp"}, {"flags", "low_delay"}, {"max_delay", "500"}};
  EXPECT_EQ(options->formatOptions, expected);

  // Neither low latency nor a buffer is set here, so the transport is the sole option and the
  // stream is queued.
  InputState udp = stream("RTSP over UDP");
  udp.source.url = "rtsp://127.0.0.1/cam";
  EXPECT_EQ(formatOptions(udp), (FormatOptions{{"rtsp_transport", "udp"}}));
  EXPECT_TRUE(mediaOptionsFor(udp)->queued);
  InputState ts = stream("Transport Stream over TCP");
  // 1.2345 * 1000 is 1234.5, which is cut to 1234, not rounded up.
  ts.source.buffer = 1.2345;
  EXPECT_EQ(formatOptions(ts), (FormatOptions{{"max_delay", "1234"}, {"listen", "1"}}));

  SrtInputSettings srt;
  // The number after "Track" is taken as it stands. Further down, a text without a number gives 0
  // and "All" gives -1.
  srt.audioTrack = "Track 3";
  srt.hwDecoder = false;
  options = mediaOptionsFor(stream("SRT (Listener)", srt));
  ASSERT_TRUE(options);
  EXPECT_EQ(options->audioTrack, 3);
  EXPECT_FALSE(options->hwDecode);
  EXPECT_EQ(options->formatOptions, (FormatOptions{{"listen", "1"}}));
  srt.audioTrack = "Track x";
  EXPECT_EQ(mediaOptionsFor(stream("SRT (Listener)", srt))->audioTrack, 0);
  srt.audioTrack = "All";
  EXPECT_EQ(mediaOptionsFor(stream("SRT (Listener)", srt))->audioTrack, -1);
}

// A source of a module's own, to tell its sources apart.
class ModuleSource : public Source {
 public:
  using Source::Source;
};

class BuildSource : public ::testing::Test {
 protected:
  // The fallback is what the registry turns to when no registered factory makes a source, so the
  // tests below run the built-in rules through it.
  void SetUp() override { registry.setFallback(&buildBuiltInSource); }

  SourceRegistry registry;
};

TEST_F(BuildSource, ModuleFactoryFirstAndADecliningOneFallsThrough) {
  // Both are captured by reference, so the test can make the same registered factory decline later
  // and can count how often it was asked.
  bool decline = false;
  int calls = 0;
  registry.add({"VideoCall", std::nullopt, [&](const InputState& in) -> std::unique_ptr<Source> {
    ++calls;
    if (decline) return nullptr;
    return std::make_unique<ModuleSource>(in);
  }});
  std::unique_ptr<Source> made = registry.build(inputOfType("VideoCall"));
  EXPECT_TRUE(dynamic_cast<ModuleSource*>(made.get()));
  decline = true;
  made = registry.build(inputOfType("VideoCall"));
  EXPECT_TRUE(dynamic_cast<MessageSource*>(made.get()));
  // The declining factory was asked again before the fallback made the card, hence two calls.
  EXPECT_EQ(calls, 2);
  // Type names compare exactly.
  made = registry.build(inputOfType("videocall"));
  EXPECT_TRUE(dynamic_cast<MessageSource*>(made.get()));
  // The lower-case type did not reach the factory, so the count stands still.
  EXPECT_EQ(calls, 2);
}

TEST_F(BuildSource, BuiltInSourcesAndAttachedKinds) {
  // The unique_ptr returned by build lives to the end of the full expression, so the raw pointer
  // is valid for the cast.
  EXPECT_TRUE(dynamic_cast<ColourSource*>(registry.build(inputOfType("Colour")).get()));
  EXPECT_TRUE(dynamic_cast<ImageSource*>(registry.build(inputOfType("Image")).get()));
  // Types of Kind::None give a null source, not a message card.
  EXPECT_FALSE(registry.build(inputOfType("Output")));
  EXPECT_FALSE(registry.build(inputOfType("Preview")));
  // Kinds whose sources are not attached show the card of a type not ready.
  std::unique_ptr<Source> video = registry.build(withPath("Video", "/a.mov"));
  EXPECT_TRUE(dynamic_cast<MessageSource*>(video.get()));

  std::optional<MediaOptions> seen;
  // Attaches a maker for media sources. It receives the choice with the media options already
  // filled in, which `seen` keeps for the checks.
  setBuiltInMaker(Kind::Media, [&](const InputState& in, const SourceChoice& choice) {
    seen = choice.media;
    return std::make_unique<ModuleSource>(in);
  });
  video = registry.build(withPath("Video", "/a.mov"));
  EXPECT_TRUE(dynamic_cast<ModuleSource*>(video.get()));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->url, "/a.mov");
  // Makers are set by a free function, not on this fixture's registry, so this one is taken away
  // again; it also refers to `seen`, a local of this test.
  setBuiltInMaker(Kind::Media, nullptr);
}

}  // namespace
}  // namespace brv
