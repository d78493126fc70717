// zAro presets: the per-type source fields (streams, capture devices, the
// video delay, titles, replay folders), layers, triggers and list items.
#include <QDir>
#include <QTemporaryDir>

#include "state/defaults.h"
#include "zaro_fixture.h"
#include "zaro_preset_fixture.h"
#include "interop/zaro/preset_file.h"

namespace brv::zaro {
namespace {

using test::fixtureInput;
using test::fixturePreset;

// Opens small presets built from default Input elements with a few attributes changed, then saves
// the production and looks at the Input elements that come out. openFixture keeps the production
// together with its report and settings, because saving takes the settings that opening was given.
// The tests first check the state that was read, then edit that state in place and call
// savedInput, which exports the whole production anew. Values nobody edited are mostly expected as
// the file gave them, edited ones in zAro's own form.
struct Opened {
  ProductionState production;
  Report report;
  AppSettings settings = defaultSettings({});
};

Opened openFixture(const std::vector<XNode>& inputs, const QString& folder = test::presetFolder()) {
  Opened o;
  o.production =
      convertPreset(fixturePreset(inputs), folder + "/p.zaro", o.report, o.settings, true);
  return o;
}

// The index counts Input elements from 0 in document order, and at() throws when there are too
// few. The element is returned as a copy because root dies with this function. Edits made between
// two calls show up in the second.
XNode savedInput(const Opened& o, int index = 0) {
  XNode root;
  EXPECT_TRUE(parseXml(presetXml(o.production, false, o.settings), root));
  return *root.childrenNamed("Input").at(static_cast<std::size_t>(index));
}

TEST(ZaroSources, StreamsBothWays) {
  XNode srt = fixtureInput(10000, 1);
  // With these attributes gone, the SRT values checked below are the reader's own fallbacks:
  // caller mode, port 5000, audio track All and the hardware decoder on.
  for (const char* a : {"SRTPort", "SRTLatencyMS", "SRTKeyLength", "SRTPassPhrase", "SRTStreamID",
                        "SRTHardwareDecoder", "SRTDecoderDelay", "SRTAudioTrack", "StreamType"})
    srt.removeAttr(a);
  XNode udp = fixtureInput(20, 2);
  udp.text = "5000";
  XNode pull = fixtureInput(20, 3);
  pull.setAttr("StreamType", "30");
  pull.text = "host:9000";
  Opened o = openFixture({srt, udp, pull});
  const InputSource& s = o.production.inputs[0].source;
  ASSERT_TRUE(s.srt);
  EXPECT_EQ(s.streamType, "SRT (Caller)");
  EXPECT_EQ(s.srt->port, 5000);
  EXPECT_EQ(s.srt->audioTrack, "All");
  EXPECT_TRUE(s.srt->hwDecoder);
  EXPECT_EQ(o.production.inputs[1].source.url, "udp://@:5000");
  EXPECT_EQ(o.production.inputs[2].source.url, "tcp://host:9000");
  // The track is counted from 0 in the file, so Track 1 goes out as 0. The absent latency is
  // written as 200, but StreamType stays absent.
  o.production.inputs[0].source.srt->audioTrack = "Track 1";
  const XNode out = savedInput(o, 0);
  EXPECT_EQ(out.attr("SRTAudioTrack"), "0");
  EXPECT_EQ(out.attr("SRTLatencyMS"), "200");
  EXPECT_FALSE(out.hasAttr("StreamType"));
  EXPECT_EQ(savedInput(o, 1).text, "5000");
  EXPECT_EQ(savedInput(o, 2).text, "host:9000");
}

TEST(ZaroSources, CaptureDevicesBothWays) {
  XNode deck = fixtureInput(5, 1);
  // The last number is not part of the device label, which becomes "DeckLink Duo (2)". The full
  // path has to survive a save all the same.
  deck.setAttr("CapturePath", "DeckLink Duo (2) 2");
  deck.setAttr("Input", "7");
  deck.setAttr("CaptureAudioInput", "36");
  XNode screen = fixtureInput(6, 2);
  screen.setAttr("DesktopCaptureName", "display3");
  screen.setAttr("DesktopCaptureWindowType", "9");
  XNode window = fixtureInput(6, 3);
  window.setAttr("DesktopCaptureName", "Notes");
  window.setAttr("DesktopCaptureUniqueID", "65874");
  XNode mic = fixtureInput(7, 4, "Mic");
  // The label is the part behind the colon. The start channel counts from 0, so start 2 with a
  // count of 1 is channel 3.
  mic.setAttr("AudioPath", "Microphone:Left");
  mic.setAttr("AudioStartChannel", "2");
  mic.setAttr("AudioChannelCount", "1");
  XNode delay = fixtureInput(10, 5);
  delay.setAttr("VideoDelayBuffers", "50");
  Opened o = openFixture({deck, screen, window, mic, delay});
  const auto& in = o.production.inputs;
  EXPECT_EQ(in[0].type, "DeckLink");
  EXPECT_EQ(in[0].source.deviceLabel, "DeckLink Duo (2)");
  EXPECT_EQ(*in[0].source.params,
            (json{{"audio", true}, {"audioInput", "All Channels"}, {"connection", "SDI"}}));
  EXPECT_EQ(in[1].source.desktopSourceId, "screen:\\\\.\\DISPLAY3");
  EXPECT_EQ(in[1].source.captureMethod, "DWM");
  EXPECT_EQ(in[2].source.desktopSourceId, "window:win:65874||Notes");
  EXPECT_EQ(in[3].source.audioDeviceLabel, "Left");
  EXPECT_EQ(in[3].source.audioChannels, "3");
  EXPECT_TRUE(o.report.notes.join("\n").contains(
      "Input 4 \"Mic\": zAro audio device \"Left\" — pick a device of this computer"));
  EXPECT_EQ(in[4].source.delayFrames, 50);
  EXPECT_EQ(in[4].source.delaySeconds, 2);  // the preset runs at 25 frames a second

  // Taken before the edits below, so it shows the capture path as the file gave it, with the
  // number the label lacks.
  const XNode unchanged = savedInput(o, 0);
  EXPECT_EQ(unchanged.attr("CapturePath"), "DeckLink Duo (2) 2");
  (*o.production.inputs[0].source.params)["connection"] = "HDMI";
  // Only the seconds change here, while delayFrames still holds 50. The save follows the seconds:
  // 3 times 25 frames gives the 75 buffers expected below.
  o.production.inputs[4].source.delaySeconds = 3;
  o.production.inputs[3].source.audioDeviceLabel = "USB Mic";
  EXPECT_EQ(savedInput(o, 0).attr("Input"), "6");
  const XNode shown = savedInput(o, 1);
  EXPECT_EQ(shown.attr("DesktopCaptureName"), "Display3");
  EXPECT_EQ(shown.attr("DesktopCaptureUniqueID"), "0");  // as it was
  EXPECT_EQ(shown.attr("DesktopCaptureWindowType"), "9");
  EXPECT_EQ(savedInput(o, 3).attr("AudioPath"), "WASAPI:USB Mic");
  EXPECT_EQ(savedInput(o, 4).attr("VideoDelayBuffers"), "75");
}

TEST(ZaroSources, TitlesWriteOnlyChangedValues) {
  XNode gt = fixtureInput(9, 1);
  gt.text = "C:\\Titles\\Lower.xaml";
  gt.setAttr("XML",
             "<Canvas xmlns:x=\"x\">\r\n  <TextBlock x:Name=\"Headline\" Text=\"Hello\" />\r\n"
             "  <Image Name=\"Logo\" Source=\"logo.png\" />\r\n</Canvas>");
  XNode items = fixtureInput(9000, 2);
  items.text = "TickerBasic";
  Opened o = openFixture({gt, items});
  // Both x:Name and Name make a field. The image's Source is read as a field of type Text too, so
  // the title has two fields.
  const auto& fields = o.production.inputs[0].gt->fields;
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].name, "Headline");
  EXPECT_EQ(fields[1].value, "logo.png");
  EXPECT_EQ(fields[1].type, "Text");
  EXPECT_EQ(savedInput(o, 0).attr("XML"), gt.attr("XML"));  // unchanged

  o.production.inputs[0].gt->fields[0].value = "World";
  TitleField score;
  score.name = "Score";
  score.value = "3:1";
  // The added field produces an items document with one entry. The bare name TickerBasic is saved
  // as the full path of its gtzip file.
  o.production.inputs[1].gt->fields.push_back(score);
  const XNode out = savedInput(o, 0);
  EXPECT_TRUE(out.attr("XML").contains("Text=\"World\""));
  EXPECT_TRUE(out.attr("XML").contains("Source=\"logo.png\""));
  const XNode list = savedInput(o, 1);
  EXPECT_EQ(list.attr("XML"),
            "<items><item name=\"Score\" version=\"2\"><value>3:1</value></item></items>");
  EXPECT_EQ(list.text, "C:\\Program Files (x86)\\zAro\\titles\\GT Ticker\\TickerBasic.gtzip");
}

TEST(ZaroSources, ReplayFolderAndItsSettingsFile) {
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/show/Replay1");
  // Ten streams go in and eight cameras come out. The empty path at index 1 leaves an unset camera
  // in its place, so cam7 still stands at index 7.
  QString streams;
  for (int i = 0; i < 10; ++i)
    streams += QStringLiteral("<stream><cameraPath>%1</cameraPath></stream>")
                   .arg(i == 1 ? "" : QString("cam%1").arg(i));
  ASSERT_TRUE(brv::test::writeFile(
      dir.path() + "/show/Replay1/replay2.xml",
      ("<replay><audioSource>100</audioSource><masterAudioChannels>2</masterAudioChannels>"
       "<liveMode>True</liveMode><video><interval>400000</interval><fieldOrder>1</fieldOrder>"
       "</video>" +
       streams + "</replay>")
          .toUtf8()));
  XNode first = fixtureInput(3000, 1);
  // This folder is matched by its last part, Replay1, below the preset's own folder. The state
  // then holds the local path, while an unedited save still writes the E: path.
  first.text = "E:\\zAro\\Replay1";
  XNode second = fixtureInput(3001, 2);
  Opened o = openFixture({first, second}, dir.path() + "/show");
  const ReplaySource& r = *o.production.inputs[0].source.replay;
  EXPECT_EQ(r.folder, (dir.path() + "/show/Replay1").toStdString());
  EXPECT_EQ(r.audioSource, "Master");
  EXPECT_EQ(r.audioChannels, "BusA");
  EXPECT_TRUE(r.live);
  EXPECT_EQ(r.frameRate, "PAL 50i");
  ASSERT_EQ(r.cameras.size(), 8u);
  EXPECT_EQ(r.cameras[0], "cam0");
  EXPECT_FALSE(r.cameras[1]);
  EXPECT_EQ(r.cameras[7], "cam7");
  EXPECT_EQ(o.production.inputs[1].source.replay->audioSource, "Master");  // shared
  EXPECT_EQ(savedInput(o, 0).text, "E:\\zAro\\Replay1");
}

TEST(ZaroSources, LayersTriggersAndListItems) {
  XNode video = fixtureInput(0, 1);
  video.setAttr("Overlay2", test::fixtureKey(2));
  XNode list = fixtureInput(14, 2);
  // Rows are split by CR LF and columns by a bar. A title equal to the file name, as in x.mp4,
  // counts as no title, and the fifth column says whether the item is enabled.
  list.setAttr("Videos", "C:\\a\\x.mp4|x.mp4|0|0|True|False\r\nC:\\b\\y.mp4|My Y|1|2|False|True");
  Opened o = openFixture({video, list});
  InputState& v = o.production.inputs[0];
  EXPECT_EQ(v.layers[2].input, test::fixtureKey(2).toStdString());
  const ListState& items = *o.production.inputs[1].list;
  ASSERT_EQ(items.items.size(), 2u);
  EXPECT_FALSE(items.items[0].title);
  EXPECT_EQ(items.items[1].title, "My Y");
  EXPECT_FALSE(items.items[1].enabled);

  // The same input moves from layer 2 to layer 3, so Overlay2 must vanish and Overlay3 must appear
  // at its fixed place behind FlattenLayers.
  v.layers[2].input.reset();
  v.layers[3].input = test::fixtureKey(2).toStdString();
  // Entry 0 of the position lists is the main position, so layer 7 is entry 8. Positions ends
  // after seven entries, which leaves this pan to PositionsExtended.
  v.layers[7].position.panX = 0.5;
  v.positionMain.zoom = 2;
  InputTrigger t;
  t.trigger = "OnTransitionIn";
  t.function = "Cut";
  v.triggers.push_back(t);
  // A remote caller's trigger carries its author's mark into the file.
  InputTrigger remote = t;
  remote.function = "Fade";
  remote.origin = CallOrigin::Tcp;
  v.triggers.push_back(remote);
  // The remaining row must come out as it was read, with no line break left over from the removed
  // one.
  o.production.inputs[1].list->items.erase(o.production.inputs[1].list->items.begin());
  const XNode out = savedInput(o, 0);
  EXPECT_FALSE(out.hasAttr("Overlay2"));
  QStringList order;
  for (const auto& a : out.attributes) order << a.first;
  EXPECT_EQ(order.indexOf("Overlay3"), order.indexOf("FlattenLayers") + 1);
  XNode positions;
  ASSERT_TRUE(parseNested(out.attr("Positions"), positions));
  EXPECT_EQ(positions.children[0].childText("ZoomX"), "2");
  XNode extended;
  ASSERT_TRUE(parseNested(out.attr("PositionsExtended"), extended));
  EXPECT_EQ(extended.children[8].childText("PanX"), "0.5");
  EXPECT_EQ(positions.children.size(), 7u);  // layer 7 has no entry there
  XNode triggers;
  ASSERT_TRUE(parseNested(out.attr("Triggers"), triggers));
  ASSERT_EQ(triggers.children.size(), 2u);
  EXPECT_EQ(triggers.children[0].childText("Function"), "Cut");
  EXPECT_EQ(triggers.children[0].childText("BrivaneOrigin"), "");
  EXPECT_EQ(triggers.children[1].childText("Function"), "Fade");
  EXPECT_EQ(triggers.children[1].childText("BrivaneOrigin"), "tcp");
  EXPECT_EQ(savedInput(o, 1).attr("Videos"), "C:\\b\\y.mp4|My Y|1|2|False|True");
}

}  // namespace
}  // namespace brv::zaro
