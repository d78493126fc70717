#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/store.h"
#include "engine/catalog/catalog_restore_point.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "outputs/enc/encoder_choice.h"
#include "state/address_secret.h"
#include "state/defaults.h"
#include "state/function_call.h"
#include "state/vocab/stream_helpers.h"
#include "state/vocab/streaming_tables.h"
#include "test_support.h"
#include "ui/kit/button.h"
#include "ui/outputs/stream_quality_edit.h"
#include "ui/outputs/streaming_settings.h"
#include "ui/outputs/window_services.h"
#include "ui/ui_kit_support.h"

using namespace brv;

namespace {

StreamDestination named(const std::string& destination, const std::string& url = {}) {
  StreamDestination d;
  d.destination = destination;
  d.url = url;
  return d;
}

// The position of a platform in the platform list.
int platformIndex(const std::string& name) {
  for (size_t i = 0; i < kStreamPlatforms.size(); ++i)
    if (kStreamPlatforms[i].name == name) return static_cast<int>(i);
  return -1;
}

class StreamingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    // The window asks for the hardware encoders; probed here, no probing
    // thread is left running when the test process ends.
    enc::probeHardware();
  }
};

}  // namespace

TEST_F(StreamingWindow, WorkingCopyIsRepaired) {
  Store::get().production.streamingDestinations = {named("Twitch"), named("")};
  {
    StreamingSettingsWin window;
    ASSERT_EQ(window.profiles().size(), 1u);
    EXPECT_EQ(window.profiles()[0].name, "Default");
    const auto& d = window.profiles()[0].destinations;
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].destination, "Twitch");
    EXPECT_EQ(d[1].destination, "None");  // an empty name past Stream 1
    EXPECT_EQ(d[4].destination, "None");
  }
  StreamingProfile seven;
  seven.name = "Seven";
  seven.destinations.assign(7, named("Twitch"));
  seven.destinations[0] = named("");
  StreamingProfile two;
  two.name = "Two";
  two.destinations = {named("Twitch"), named("Twitch")};
  Store::get().settings.streaming.profiles = {two, seven};
  Store::get().settings.streaming.selectedProfile = 0;
  StreamingSettingsWin window;
  EXPECT_EQ(window.profiles()[1].destinations.size(), 5u);
  EXPECT_EQ(window.profiles()[1].destinations[0].destination, "Custom RTMP Server");
  EXPECT_EQ(window.profiles()[0].destinations[2].destination, "None");
}

TEST_F(StreamingWindow, PlatformsServersAndRows) {
  Store::get().production.streamingDestinations = {named("Custom RTMP Server"), named("None")};
  StreamingSettingsWin window;
  EXPECT_EQ(window.rowStatus(0)->text(), "<span style='color:#FFC107'>Server not set</span>");
  EXPECT_FALSE(window.rowStart(0)->isEnabled());
  window.server()->setText("rtmp://127.0.0.1/live");
  Q_EMIT window.server()->textEdited("rtmp://127.0.0.1/live ");
  EXPECT_TRUE(window.rowStart(0)->isEnabled());
  EXPECT_TRUE(window.rowStatus(0)->text().contains("Off \u00b7 16:9 1280\u00d7720, 2.5 Mbit/s"));

  window.choosePlatform(platformIndex("Custom RTMP"));  // the same platform keeps a typed server
  EXPECT_EQ(window.server()->text(), "rtmp://127.0.0.1/live");
  window.choosePlatform(platformIndex("YouTube"));  // another one clears it and proposes its own
  EXPECT_EQ(window.server()->text().toStdString(), streamDefaultUrl("YouTube Live"));
  window.choosePlatform(platformIndex("Twitch"));  // a default URL follows the destination
  EXPECT_EQ(window.server()->text().toStdString(), streamDefaultUrl("Twitch"));

  window.selectStream(1);
  window.setDestination("Stream 1 Multi-Bitrate");
  EXPECT_FALSE(window.server()->isEnabled());
  EXPECT_EQ(window.server()->placeholderText(), "Same server as Stream 1");
  EXPECT_TRUE(window.summary()->text().contains("2 streams set up"));

  window.setDestination("Custom SRT Server");
  EXPECT_EQ(window.findChild<QLabel*>("platformHint")->text(),
            "SRT: srt://host:port, with ?streamid=\u2026 / &passphrase=\u2026 when the server asks for them.");
}

TEST_F(StreamingWindow, FieldsRefuseWhatNoServerTakes) {
  Store::get().production.streamingDestinations = {named("Custom RTMP Server", "rtmp://a/b")};
  StreamingSettingsWin window;
  Q_EMIT window.server()->textEdited("rtmp://a/b\r\nX-Evil: 1");
  EXPECT_EQ(window.note()->text(), "The server URL cannot contain line breaks.");
  EXPECT_EQ(window.profiles()[0].destinations[0].url, "rtmp://a/b");
  Q_EMIT window.key()->textEdited(QString(1024, 'k'));  // taken on the way, then refused whole
  Q_EMIT window.key()->textEdited(QString(1025, 'k'));
  EXPECT_TRUE(window.note()->text().startsWith("The stream key is not accepted"));
  EXPECT_EQ(window.profiles()[0].destinations[0].key, "");
  window.key()->setText(QString(1025, 'k'));
  Q_EMIT window.key()->editingFinished();
  EXPECT_EQ(window.key()->text(), "");
}

// The server field takes only an address a stream can be sent to: typed
// text that is none is not taken, leaving the field shows the kept address
// again with the reason beside it, and Save and Close with it still in the
// field (the field left for the button) refuses it and stays open.
TEST_F(StreamingWindow, TheServerRefusesWhatNoStreamCanBeSentTo) {
  Store::get().production.streamingDestinations = {named("Custom RTMP Server", "rtmp://a/b")};
  StreamingSettingsWin window;
  window.show();
  const auto type = [&](const QString& text) {
    for (int n = 1; n <= text.size(); ++n) {
      window.server()->setText(text.left(n));
      Q_EMIT window.server()->textEdited(text.left(n));
    }
  };
  const QString refused = "The server URL is not an address to stream to";
  QStringList toasts;
  // "file" is shorter than the "file:" it starts like, and is no path; ":"
  // names none of this machine, "//" and "file://" no file once the stream
  // drops their slashes, as its start would say.
  const QString noFile = "The server URL names no file";
  // A file outside the recording folder is refused as its start would
  // refuse it, naming the folder to write in.
  QTemporaryDir recordings;
  ASSERT_TRUE(recordings.isValid());
  Store::get().settings.recording.folder = recordings.path().toStdString();
  const QString outside =
      "The server URL names a file where streams are not written: files are written only "
      "inside the recording folder " +
      recordings.path() + ": ";
  for (const auto& [typed, why] :
       std::vector<std::pair<QString, QString>>{{"not a url at all", refused},
                                                {"file", refused},
                                                {":", refused},
                                                {"//", noFile},
                                                {"file://", noFile},
                                                {"/tmp/out.flv", outside}}) {
    test::clearToasts();
    type(typed);
    EXPECT_EQ(window.profiles()[0].destinations[0].url, "rtmp://a/b") << typed.toStdString();
    Q_EMIT window.server()->editingFinished();
    EXPECT_EQ(window.server()->text(), "rtmp://a/b");
    toasts = test::toastTexts();
    ASSERT_EQ(toasts.size(), 1) << toasts.join(" / ").toStdString();
    EXPECT_TRUE(toasts[0].startsWith(why)) << toasts[0].toStdString();
  }

  test::clearToasts();
  type("not a url at all");
  QPushButton* saveClose = nullptr;
  for (auto* b : window.findChildren<QPushButton*>())
    if (b->text() == "Save and Close") saveClose = b;
  ASSERT_TRUE(saveClose);
  saveClose->click();
  EXPECT_TRUE(window.isVisible()) << "refused, the window stays";
  EXPECT_EQ(window.server()->text(), "rtmp://a/b");
  toasts = test::toastTexts();
  ASSERT_EQ(toasts.size(), 1) << toasts.join(" / ").toStdString();
  EXPECT_TRUE(toasts[0].startsWith(refused)) << toasts[0].toStdString();
  EXPECT_EQ(Store::get().production.streamingDestinations.at(0).url, "rtmp://a/b");

  test::clearToasts();
  type("srt://10.0.0.9:9000?mode=caller");
  Q_EMIT window.server()->editingFinished();
  EXPECT_TRUE(test::toastTexts().isEmpty()) << test::toastTexts().join(" / ").toStdString();
  EXPECT_EQ(window.profiles()[0].destinations[0].url, "srt://10.0.0.9:9000?mode=caller");
  saveClose->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(Store::get().production.streamingDestinations.at(0).url,
            "srt://10.0.0.9:9000?mode=caller");
}

TEST_F(StreamingWindow, ProfilesAndSaving) {
  const StreamingSettings before = Store::get().settings.streaming;
  {
    StreamingSettingsWin window;
    test::ModalAnswers answers({[](QWidget& modal) {
                                  auto* input = modal.findChild<QLineEdit*>();
                                  input->setText("default");
                                  test::press("OK")(modal);
                                },
                                test::closeIt()});
    window.addProfile();
    EXPECT_EQ(answers.count(), 2);
    EXPECT_TRUE(answers.seen[1].contains("A profile with this name already exists."));
    window.setDestination("Twitch");
    window.close();  // closed without saving
  }
  EXPECT_EQ(Store::get().settings.streaming, before);

  StreamingSettingsWin window;
  test::ModalAnswers refused({test::closeIt()});
  window.deleteProfile();
  EXPECT_TRUE(refused.seen.value(0).contains("At least one streaming profile is required."));
  window.setDestination("Twitch");
  window.save();
  EXPECT_EQ(Store::get().settings.streaming.profiles.at(0).destinations.at(0).destination, "Twitch");
  EXPECT_EQ(Store::get().production.streamingDestinations.at(0).destination, "Twitch");
}

// A pass phrase typed into the server address is kept apart once saved:
// the field, the settings and the production show it masked, and the
// stream still sends with the whole address.
TEST_F(StreamingWindow, APassPhraseInTheServerIsShownMasked) {
  StreamingSettingsWin window;
  window.setDestination("Custom RTMP Server");
  const QString typed = "srt://10.0.0.9:9000?mode=caller&passphrase=typed-phrase-3";
  window.server()->setText(typed);
  Q_EMIT window.server()->textEdited(typed);
  ASSERT_TRUE(window.save());
  const std::string masked = "srt://10.0.0.9:9000?mode=caller&passphrase=***";
  const StreamDestination& kept = Store::get().settings.streaming.profiles.at(0).destinations.at(0);
  const StreamDestination& live = Store::get().production.streamingDestinations.at(0);
  EXPECT_EQ(kept.url, masked);
  EXPECT_EQ(live.url, masked);
  EXPECT_EQ(connectUrl(live), typed.toStdString());
  window.loadStream();
  EXPECT_EQ(window.server()->text().toStdString(), masked);
}

TEST_F(StreamingWindow, StartAllRunsTheFunctionForEveryStream) {
  Engine engine;
  outputwindows::setEngine(&engine);
  FunctionCatalogRestorePoint restore;  // the functions below capture this test's locals
  std::vector<std::string> calls;
  registerFunctions("Output", {FunctionDef{"StartStreaming", "", "", {"Value"}, "test",
                                           [&calls](Engine&, const CallArgs& args) {
                                             calls.push_back("start[" + args.value + "]");
                                           }}});
  StreamingSettingsWin window;
  for (auto* b : window.findChildren<Btn*>())
    if (b->text() == "Start All") b->click();
  window.runStreamFunction("StartStreaming", 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"start[]", "start[2]"}));
  outputwindows::setEngine(nullptr);
}

// A change made elsewhere (the remote functions, another window) is taken
// over while nothing was edited here, and asked about before an edited copy
// replaces it; a stream is not started from a copy the operator kept back.
TEST_F(StreamingWindow, ChangesMadeElsewhereAreNotLost) {
  Engine engine;
  outputwindows::setEngine(&engine);
  FunctionCatalogRestorePoint restore;  // the functions below capture this test's locals
  int starts = 0;
  registerFunctions("Output", {FunctionDef{"StartStreaming", "", "", {"Value"}, "test",
                                           [&starts](Engine&, const CallArgs&) { ++starts; }}});
  Store::get().production.streamingDestinations = {named("Custom RTMP Server", "rtmp://a/live")};
  StreamingSettingsWin window;
  Store::get().update([](ProductionState& p) { p.streamingDestinations.at(0).url = "rtmp://b/live"; }, true);
  EXPECT_TRUE(test::waitFor([&] {
    test::processPending();
    return window.profiles()[0].destinations[0].url == "rtmp://b/live";
  }));
  EXPECT_EQ(window.server()->text(), "rtmp://b/live");

  window.setDestination("Twitch");  // edited here
  Store::get().update([](ProductionState& p) { p.streamingDestinations.at(0).key = "from-remote"; }, true);
  test::processPending();
  EXPECT_EQ(window.profiles()[0].destinations[0].key, "");
  {
    test::ModalAnswers keep({test::press("No")});
    EXPECT_FALSE(window.save());
    EXPECT_FALSE(window.runStreamFunction("StartStreaming", 0));
    EXPECT_EQ(keep.count(), 2);
    EXPECT_TRUE(keep.seen.value(0).contains("changed elsewhere"));
  }
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(Store::get().production.streamingDestinations.at(0).key, "from-remote");
  EXPECT_EQ(Store::get().production.streamingDestinations.at(0).destination, "Custom RTMP Server");
  {
    test::ModalAnswers replace({test::press("Yes")});
    EXPECT_TRUE(window.runStreamFunction("StartStreaming", 0));
    EXPECT_EQ(replace.count(), 1);
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(Store::get().production.streamingDestinations.at(0).destination, "Twitch");
  EXPECT_TRUE(window.save());  // saved since: nothing to ask
  outputwindows::setEngine(nullptr);
}

// Another show opened (its streaming destinations in place of these) while
// the Advanced dialog or the gear's Quality dialog is open: the dialog's OK
// writes into the working copy it was opened over, which the change waits
// for, and then asks about on save.
TEST_F(StreamingWindow, AShowOpenedWhileADialogIsOpenWaitsForIt) {
  Store::get().production.streamingDestinations = {named("Custom RTMP Server", "rtmp://a/live")};
  StreamingSettingsWin window;
  const auto openAnother = [](QWidget&) {
    Store::get().update(
        [](ProductionState& p) {
          p.streamingDestinations = {named("Custom RTMP Server", "rtmp://other/live"),
                                     named("Twitch"), named("YouTube")};
        },
        true);
    // The change reaches the window while the dialog still runs.
    test::processPending();
    test::processPending();
  };
  {
    test::ModalAnswers answers({[&](QWidget& modal) {
      openAnother(modal);
      modal.findChildren<QLineEdit*>()[0]->setText("me");
      clickModalButton(modal, "OK");
    }});
    QPushButton* advanced = nullptr;
    for (QPushButton* b : window.findChildren<QPushButton*>())
      if (b->text() == "Advanced") advanced = b;
    ASSERT_TRUE(advanced);
    advanced->click();
    EXPECT_EQ(answers.count(), 1);
  }
  test::processPending();
  EXPECT_EQ(window.profiles()[0].destinations[0].username, "me") << "written where it was opened";
  EXPECT_EQ(window.profiles()[0].destinations[0].url, "rtmp://a/live");
  {
    test::ModalAnswers keep({test::press("No")});
    EXPECT_FALSE(window.save()) << "the change elsewhere is asked about";
    EXPECT_EQ(keep.count(), 1);
  }
  EXPECT_EQ(Store::get().production.streamingDestinations.at(0).url, "rtmp://other/live");
}

// "Use Hardware Encoder" means something only where the machine has a
// hardware encoder for the stream's codec: elsewhere the box is off and
// disabled, and the stored choice is saved unchanged.
TEST_F(StreamingWindow, HardwareEncoderOnlyWhereTheMachineHasOne) {
  struct KeepProbe {  // the probe comes back however the test ends
    std::function<std::string(const std::string&)> kept = enc::hardwareEncoderFor();
    ~KeepProbe() { enc::hardwareEncoderFor() = kept; }
  } keep;
  // Stream 1 encodes `first`, stream 2 `second` (qualities of their own,
  // named by no preset).
  const auto streams = [](const char* first, const char* second, bool stored) {
    StreamingProfile p;
    p.name = "Default";
    p.qualities.resize(2);
    p.qualities[0].format = first;
    p.qualities[1].format = second;
    p.quality = p.qualities[0];
    StreamDestination d = named("Custom RTMP Server", "rtmp://127.0.0.1/live");
    d.quality = "Own quality";
    d.hwEncoder = stored;
    d.useStream1Quality = false;
    Store::get().settings.streaming = {};
    Store::get().settings.streaming.profiles = {p};
    Store::get().production.streamingDestinations = {d, d};
  };
  struct Case {
    const char* h264;
    const char* hevc;
    const char* format;
    bool stored, enabled, checked;
  };
  const Case cases[] = {
      {"", "", "H264", true, false, false},
      {"h264_vaapi", "", "H264", true, true, true},
      {"h264_vaapi", "", "H264", false, true, false},
      {"h264_vaapi", "", "HEVC", true, false, false},
      {"", "hevc_nvenc", "HEVC", true, true, true},
      {"h264_vaapi", "hevc_nvenc", "AV1", true, false, false},
  };
  const auto boxOf = [](StreamingSettingsWin& window) -> QCheckBox* {
    for (auto* box : window.findChildren<QCheckBox*>())
      if (box->text() == "Use Hardware Encoder") return box;
    return nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.h264) + "/" + c.hevc + " " + c.format + (c.stored ? " on" : " off"));
    enc::hardwareEncoderFor() = [c](const std::string& codec) {
      return std::string(codec == "hevc" ? c.hevc : codec == "h264" ? c.h264 : "");
    };
    streams(c.format, c.format, c.stored);
    StreamingSettingsWin window;
    QCheckBox* box = boxOf(window);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->isEnabled(), c.enabled);
    EXPECT_EQ(box->isChecked(), c.checked);
    EXPECT_EQ(box->toolTip().contains("no hardware"), !c.enabled) << box->toolTip().toStdString();
    ASSERT_TRUE(window.save());
    EXPECT_EQ(Store::get().production.streamingDestinations.at(0).hwEncoder, c.stored);
  }
  // Another stream with another codec is asked again.
  enc::hardwareEncoderFor() = [](const std::string& codec) {
    return codec == "hevc" ? std::string("hevc_qsv") : std::string();
  };
  streams("H264", "HEVC", true);
  StreamingSettingsWin window;
  QCheckBox* box = boxOf(window);
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isEnabled());
  window.selectStream(1);
  EXPECT_TRUE(box->isEnabled());
  EXPECT_TRUE(box->isChecked());
}

TEST_F(StreamingWindow, TheKeyStaysMaskedUntilShown) {
  StreamDestination d = named("Custom RTMP Server", "rtmp://a/b");
  d.key = "live_secret";
  Store::get().production.streamingDestinations = {d};
  StreamingSettingsWin window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QLineEdit* key = window.key();
  key->setFocus();
  key->end(false);
  // Focused and typed into, the key is neither shown nor wiped.
  QTest::keyClick(key, Qt::Key_X);
  EXPECT_EQ(key->text(), "live_secretx");
  EXPECT_FALSE(key->displayText().contains("live_secret"));
  auto* show = window.findChild<QPushButton*>("streamKeyShow");
  ASSERT_TRUE(show);
  show->click();
  EXPECT_EQ(key->displayText(), "live_secretx");
  EXPECT_EQ(show->text(), "Hide");
  show->click();
  EXPECT_FALSE(key->displayText().contains("live_secret"));
}

// On a low screen (1920 x 520) the window, framed, fits the screen without
// pressing its rows together: the platform buttons stay whole and the part
// of the window that has no room scrolls.
TEST_F(StreamingWindow, OnALowScreenThePlatformButtonsStayWhole) {
  StreamingSettingsWin window;
  window.show();
  window.resize(960, 470);
  QApplication::processEvents();
  EXPECT_LE(window.height(), 470);
  const QWidget* platforms = window.findChild<QPushButton*>("platformYouTube")->parentWidget();
  EXPECT_GE(platforms->height(), 52);
  for (QPushButton* button : platforms->findChildren<QPushButton*>()) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_TRUE(platforms->rect().contains(button->geometry()));
    EXPECT_EQ(button->height(), 24);
  }
}

// A stream's stored picture source the list does not know is shown,
// selected and kept through saving.
TEST_F(StreamingWindow, StoredValuesOutsideTheListsAreShownAndKept) {
  StreamingProfile profile;
  profile.name = "Default";
  profile.destinations = {named("Twitch")};
  profile.quality.source = "Output 9";
  Store::get().settings.streaming.profiles = {profile};
  Store::get().settings.streaming.selectedProfile = 0;
  StreamingSettingsWin window;
  auto* from = window.findChild<QComboBox*>("streamPictureFrom");
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(from->count(), 9);
  EXPECT_EQ(from->currentData().toString(), "Output 9");
  EXPECT_EQ(from->currentText(), "Output 9");
  window.save();
  const StreamingProfile& saved = Store::get().settings.streaming.profiles.at(0);
  EXPECT_EQ(streamq::slot(saved, 0).source, "Output 9");
}

// A destination the list does not know (a newer build's service, a hand
// edit) stays the stream's destination: shown and selected, its server, key
// and login kept, and saved back as it was when the operator changes
// nothing; a stream past it is still padded as before.
TEST_F(StreamingWindow, AStoredDestinationOutsideTheListIsShownAndKept) {
  StreamDestination d = named("Some Service 2027", "rtmp://ingest.example.test/live");
  d.key = "key-2027";
  d.username = "operator";
  d.password = "pass-2027";
  d.application = "FFMPEG9";
  Store::get().production.streamingDestinations = {d, named("Twitch")};
  const std::vector<StreamDestination> stored = Store::get().production.streamingDestinations;
  StreamingSettingsWin window;
  QComboBox* destination = nullptr;
  for (auto* combo : window.findChildren<QComboBox*>())
    if (combo->findData("Twitch") >= 0) destination = combo;
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(destination->currentData().toString().toStdString(), "Some Service 2027");
  EXPECT_EQ(destination->currentText().toStdString(), "Some Service 2027");
  EXPECT_EQ(window.server()->text().toStdString(), "rtmp://ingest.example.test/live");
  EXPECT_EQ(window.key()->text().toStdString(), "key-2027");
  QComboBox* application = nullptr;
  for (auto* combo : window.findChildren<QComboBox*>())
    if (combo->findData("FFMPEG6") >= 0) application = combo;
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(application->currentData().toString().toStdString(), "FFMPEG9");
  EXPECT_TRUE(window.server()->isEnabled());
  EXPECT_TRUE(window.rowStart(0)->isEnabled());
  const auto& copy = window.profiles().at(0).destinations;
  ASSERT_EQ(copy.size(), 5u);
  EXPECT_EQ(copy[0], stored[0]);
  EXPECT_EQ(copy[2].destination, "None");
  ASSERT_TRUE(window.save());
  EXPECT_EQ(Store::get().production.streamingDestinations.at(0), stored[0]);
  EXPECT_EQ(Store::get().settings.streaming.profiles.at(0).destinations.at(0), stored[0]);
  // Chosen away from and back, it is still in the list.
  window.selectStream(1);
  EXPECT_EQ(destination->currentData().toString().toStdString(), "Twitch");
  EXPECT_EQ(application->currentData().toString().toStdString(), "FFMPEG");
  window.selectStream(0);
  EXPECT_EQ(destination->currentData().toString().toStdString(), "Some Service 2027");
  EXPECT_EQ(application->currentData().toString().toStdString(), "FFMPEG9");
}

// A server address refused whole leaves the address accepted before the
// typing began, never a prefix that read as an address on the way
// ("rtmp://127.0.0.1:9999" of a refused port, "rtmp://a" of a space), and
// Start streams to the address the field shows.
TEST_F(StreamingWindow, ARefusedServerKeepsTheAcceptedAddressForStart) {
  Engine engine;
  outputwindows::setEngine(&engine);
  FunctionCatalogRestorePoint restore;  // the functions below capture this test's locals
  std::vector<std::string> startedTo;
  registerFunctions(
      "Output",
      {FunctionDef{
          "StartStreaming", "", "", {"Value"}, "test", [&startedTo](Engine&, const CallArgs&) {
            startedTo.push_back(Store::get().production.streamingDestinations.at(0).url);
          }}});
  const std::string accepted = "rtmp://10.0.0.5/live";
  Store::get().production.streamingDestinations = {named("Custom RTMP Server", accepted)};
  StreamingSettingsWin window;
  window.show();
  for (const QString& typed :
       {QStringLiteral("rtmp://127.0.0.1:99999/live"), QStringLiteral("rtmp://a b/live")}) {
    test::clearToasts();
    window.server()->clear();
    Q_EMIT window.server()->textEdited(QString());
    for (int n = 1; n <= typed.size(); ++n) {
      window.server()->setText(typed.left(n));
      Q_EMIT window.server()->textEdited(typed.left(n));
    }
    EXPECT_EQ(window.profiles()[0].destinations[0].url, accepted) << typed.toStdString();
    Q_EMIT window.server()->editingFinished();
    EXPECT_EQ(window.server()->text().toStdString(), accepted) << typed.toStdString();
    EXPECT_EQ(test::toastTexts().size(), 1) << typed.toStdString();
  }
  window.rowStart(0)->click();
  EXPECT_EQ(startedTo, std::vector<std::string>{accepted});
  EXPECT_EQ(Store::get().production.streamingDestinations.at(0).url, accepted);
  outputwindows::setEngine(nullptr);
}
