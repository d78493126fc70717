// The source section of the General page for the sources with live state:
// the video delay's save button, the video call rows with and without the
// call service, the replay button, and the measured format of a signal.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "engine/catalog/function_catalog.h"
#include "engine/catalog_slots.h"
#include "engine/sources/frame_feed.h"
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"
#include "engine/sources/video_frame.h"
#include "input_settings_support.h"
#include "state/input_state.h"
#include "ui/inputsettings/source_rows.h"
#include "ui/kit/shell.h"

namespace brv::test {
namespace {

// Drives the input settings window through real widgets and compares what they show with the
// store, the engine and the recorded function calls. Most checks go one of two ways: the test
// edits an input, lets settle() deliver the notice and the refresh, then reads a widget, or it
// picks something in a widget and reads the stored input back. State from outside the store comes
// through replaceable Catalog functions. Those functions, the UI shell and the engine's source
// types are shared by the whole process, so the tests put them back before they end. Widgets are
// looked up by their text, and these lookups give null when nothing matches.
QPushButton* button(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Recognises a combo by an entry of its list, not by what is selected, so the lookup still works
// after the selection changes. The text has to be one that no earlier combo lists, because the
// first match wins.
QComboBox* comboWith(QWidget* w, const QString& item) {
  for (QComboBox* c : w->findChildren<QComboBox*>())
    if (c->findText(item) >= 0) return c;
  return nullptr;
}

// Matches the start of the label only, so a label whose end varies is still found.
QLabel* labelWith(QWidget* w, const QString& prefix) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->text().startsWith(prefix)) return l;
  return nullptr;
}

// Picks an entry as a user would. Qt emits activated only for user interaction, not for
// setCurrentIndex, so the signal is sent by hand; a row that writes on activated would otherwise
// store nothing. A failed ASSERT_GE leaves this helper but not the calling test, which runs on.
void choose(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text);
  ASSERT_GE(i, 0) << text.toStdString();
  combo->setCurrentIndex(i);
  Q_EMIT combo->activated(i);
}

// Adds a change of input type to the fixture. The tests set the type before they open the window,
// so the page is built with the rows of that source.
class InputSettingsSource : public InputSettingsFixture {
 protected:
  void makeType(const std::string& key, const std::string& type) {
    store.updateInput(key, [&](InputState& s) { s.type = type; }, false);
    settle();
  }
};

TEST_F(InputSettingsSource, DelaySaveButtonFollowsTheSaveEvenWithoutAStoreChange) {
  bool saving = false;
  // Answers for input a alone and captures the local flag by reference, so flipping the flag
  // changes the answer without any notice to the window.
  Catalog::videoDelaySaving() = [&saving](const std::string& key) { return key == "a" && saving; };
  makeType("a", "VideoDelay");
  InputSettingsWindow* w = open("a");
  QPushButton* save = button(w, "Save");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(save->styleSheet().isEmpty());
  // Defaults of an input without delay settings.
  EXPECT_EQ(comboWith(w, "Folder")->currentText(), "List");
  // The first spin box among the window's children is the save length; value(0) gives null instead
  // of failing when there is none.
  auto* saveSeconds = w->findChildren<QSpinBox*>().value(0);
  ASSERT_NE(saveSeconds, nullptr);
  EXPECT_EQ(saveSeconds->value(), 10);

  saving = true;
  store.updateInput("a", [](InputState&) {}, false);  // the save starts: the input changes
  settle();
  EXPECT_EQ(save->text(), QString::fromUtf8("Saving…"));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_EQ(save->styleSheet(), "background:#8B0000;color:#fff;border-color:#D01818;");
  saving = false;  // the writer ends without touching the input
  // No store change announces the end of the save, so settle() would not be enough: the test waits
  // until the window finds out by itself that the flag has dropped.
  EXPECT_TRUE(waitFor([&] { return save->text() == "Save"; }));
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(save->styleSheet().isEmpty());
  // The function refers to a local of this test, so it has to go before that local does.
  Catalog::videoDelaySaving() = nullptr;
}

TEST_F(InputSettingsSource, DelaySourceFollowsTheStoredOneAndSaveNeedsNoModule) {
  // With no function set, nothing can report a running save, and the button has to stay usable.
  Catalog::videoDelaySaving() = nullptr;
  makeType("a", "VideoDelay");
  InputSettingsWindow* w = open("a");
  QPushButton* save = button(w, "Save");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());
  QComboBox* source = comboWith(w, "Output");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->findData("a"), -1);  // never itself
  // The fixture numbers the inputs in order, so key b reads as number 2 plus its title. Output is
  // a fixed name and shows unchanged. A key that no input has shows with a note and does not fall
  // back to another entry.
  const std::pair<const char*, const char*> shown[] = {{"b", "2 Input b"},
                                                       {"Output", "Output"},
                                                       {"c", "3 Input c"},
                                                       {"gone", "gone (no such input)"}};
  for (const auto& [stored, item] : shown) {
    store.updateInput("a", [&](InputState& s) { s.source.delaySource = stored; }, false);
    settle();
    EXPECT_EQ(source->currentText(), item) << stored;
  }
  // The last stored value was the unknown key, so this pick is a real change and has to replace it
  // in the store.
  choose(source, "Output");
  settle();
  EXPECT_EQ(store.input("a")->source.delaySource, "Output");
}

// Prepares input a as a video call. The call service is represented by Catalog functions that a
// test sets when it needs them; without them the rows must work as if there were no service.
class InputSettingsCall : public InputSettingsSource {
 protected:
  // The base runs first because makeType needs the store's input a, which the base creates.
  void SetUp() override {
    InputSettingsSource::SetUp();
    // Stand-ins that succeed, so that the observer sees what the rows send.
    static bool registered = false;
    // SetUp runs before each test, while the registered functions stay in the engine for the whole
    // process, so the flag limits registration to the first run.
    if (!registered) {
      registered = true;
      std::vector<FunctionDef> defs;
      for (const char* name : {"VideoCallVideoSource", "VideoCallAudioSource", "VideoCallReconnect"})
        defs.push_back({.name = name,
                        .category = {},
                        .help = {},
                        .parameters = {"Input", "Value"},
                        .owner = "test",
                        .handler = [](Engine&, const CallArgs&) {}});
      registerFunctions("Input", defs);
    }
    makeType("a", "VideoCall");
  }
  // Clears the service functions while the windows still exist; the base then deletes the windows.
  void TearDown() override {
    Catalog::callId() = nullptr;
    Catalog::callCloudStatus() = nullptr;
    Catalog::callClientStatus() = nullptr;
    Catalog::callLink() = nullptr;
    InputSettingsSource::TearDown();
  }
  // Returns a copy, with defaults when there is no record. A missing record therefore looks like a
  // default one, which is why the tests check source.call itself where its existence matters.
  CallSource call() { return store.input("a")->source.call.value_or(CallSource{}); }
};

TEST_F(InputSettingsCall, FirstChangeCreatesTheRecordAndQualityRowsStoreNumbers) {
  ASSERT_FALSE(store.input("a")->source.call);
  InputSettingsWindow* w = open("a");
  QComboBox* size = comboWith(w, "1920x1080");
  ASSERT_NE(size, nullptr);
  choose(size, "1920x1080");
  settle();
  // Only the size was chosen; the other numbers checked below are the defaults that came with the
  // new record.
  ASSERT_TRUE(store.input("a")->source.call);
  EXPECT_EQ(call().returnResolution, "1920x1080");
  EXPECT_EQ(call().returnKbps, 1200);
  EXPECT_EQ(call().returnFps, 30);
  EXPECT_EQ(call().guestKbps, 1500);

  // Sent row, then received row: bit rate and frame rate by row.
  auto kbps = w->findChildren<QComboBox*>();
  // Both rows list the same entries, so the combos are gathered by entry and told apart by
  // position: index 0 writes the return fields, index 1 the guest fields.
  QList<QComboBox*> rates, fps;
  for (QComboBox* c : kbps) {
    if (c->findText("800 Kbps") >= 0) rates << c;
    if (c->findText("60 fps") >= 0) fps << c;
  }
  ASSERT_EQ(rates.size(), 2);
  ASSERT_EQ(fps.size(), 2);
  // Three picks follow each other without a settle between them, so a later write must not undo an
  // earlier one with old values.
  choose(rates[0], "800 Kbps");
  choose(fps[1], "60 fps");
  choose(rates[1], "8000 Kbps");
  settle();
  EXPECT_EQ(call().returnKbps, 800);
  EXPECT_EQ(call().guestFps, 60);
  EXPECT_EQ(call().guestKbps, 8000);
  EXPECT_EQ(rates[0]->currentText(), "800 Kbps");

  // A value outside the list shows as stored; choosing it again keeps it.
  store.updateInput("a", [](InputState& s) { s.source.call->returnKbps = 999; }, false);
  settle();
  EXPECT_EQ(rates[0]->currentText(), "999 Kbps");
  choose(rates[0], "999 Kbps");
  settle();
  EXPECT_EQ(call().returnKbps, 999);
}

TEST_F(InputSettingsCall, ReturnFeedSendsFunctionsAndShowsStoredBuses) {
  store.updateInput("a", [](InputState& s) {
    s.source.call = CallSource{};
    s.source.call->audioSource = "BusC";
    s.source.call->videoSource = "Output 3";
  }, false);
  settle();
  InputSettingsWindow* w = open("a");
  QComboBox* audio = w->findChild<QComboBox*>("returnAudio");
  QComboBox* video = w->findChild<QComboBox*>("returnVideo");
  ASSERT_TRUE(audio && video);
  EXPECT_EQ(audio->currentText(), "Bus C");
  EXPECT_EQ(video->currentText(), "Output 3");
  // The display puts a space after a leading Bus and leaves the rest alone: BusG becomes Bus G,
  // text that already has the space gets no second one, and Busy becomes Bus y because the letters
  // that follow are not checked. Headphones passes unchanged.
  const std::pair<const char*, const char*> shown[] = {
      {"Bus C", "Bus C"}, {"Headphones", "Headphones"}, {"BusG", "Bus G"}, {"Busy", "Bus y"}};
  for (const auto& [stored, item] : shown) {
    store.updateInput("a", [&](InputState& s) { s.source.call->audioSource = stored; }, false);
    settle();
    EXPECT_EQ(audio->currentText(), item) << stored;
  }
  // Drops what was recorded so far, so the comparison below covers the two picks and nothing else.
  calls.clear();
  // The way back removes the space: the entry Bus C is sent as BusC. The calls are compared
  // without a settle, so the functions have to run within the pick itself.
  choose(audio, "Bus C");
  choose(video, "None");
  EXPECT_EQ(calls, QStringList({"VideoCallAudioSource|BusC", "VideoCallVideoSource|None"}));
}

TEST_F(InputSettingsCall, ModesShowTheirRowsAndTheServiceTexts) {
  InputSettingsWindow* w = open("a");
  QComboBox* mode = comboWith(w, "Connect to Call");
  ASSERT_NE(mode, nullptr);
  // Choosing the mode also creates the call record, which the later edits in this test
  // dereference.
  choose(mode, "Connect to Call");
  settle();
  auto* link = w->findChild<QLineEdit*>("guestLink");
  auto* status = w->findChild<QLabel*>("callStatus");
  auto* callId = w->findChild<QLabel*>("callId");
  ASSERT_TRUE(link && status && callId);
  // isHidden tells whether the widget itself was hidden, whatever the state of its parents, so the
  // check does not depend on the window being on screen.
  EXPECT_TRUE(link->isHidden());
  EXPECT_TRUE(comboWith(w, "1920x1080")->isHidden());
  EXPECT_NE(labelWith(w, "Sent to the other Brivane (it chooses the quality)"), nullptr);
  QPushButton* reconnect = button(w, "Reconnect");
  ASSERT_NE(reconnect, nullptr);
  EXPECT_TRUE(reconnect->isEnabled());
  EXPECT_EQ(status->text(), "Not connected");  // no call service
  Catalog::callClientStatus() = [](const std::string& key) {
    return key == "a" ? std::string("Ringing 10.0.0.2:8089") : std::string();
  };
  // Replacing a Catalog function changes nothing in the store and sends no notice, so the window
  // is refreshed by hand here and after the server problem below.
  w->refresh();
  EXPECT_EQ(status->text(), "Ringing 10.0.0.2:8089");
  EXPECT_TRUE(callId->text().isEmpty());  // no call id while connecting

  // Hosting: waiting, the guest link and the call id from the service.
  Catalog::callId() = [] { return std::string("482913"); };
  Catalog::callCloudStatus() = [] { return std::string("online"); };
  Catalog::callLink() = [](const std::string& pw) { return "https://10.0.0.1:8089/call#pw=" + pw; };
  // The stored password travels through callLink into the link field, which is why the expected
  // link ends in the same ten digits.
  store.updateInput("a", [](InputState& s) {
    s.source.call->tab = "Host a Call";
    s.source.call->password = "1234567890";
  }, false);
  settle();
  EXPECT_FALSE(link->isHidden());
  EXPECT_EQ(link->text(), "https://10.0.0.1:8089/call#pw=1234567890");
  EXPECT_TRUE(button(w, "Copy Guest Link")->isEnabled());
  EXPECT_EQ(callId->text(), "Your Call ID: <b>482913</b> (guests: online)");
  EXPECT_EQ(status->text(), "Waiting for guest (black until a guest joins)");
  // No guest can join while the call server cannot start: the status says why.
  Catalog::callServerProblem() = [] {
    return std::string("port 8089 is taken by another program");
  };
  w->refresh();
  EXPECT_EQ(status->text(),
            "The call server is not running: port 8089 is taken by another program");
  // TearDown does not reset this function, so it is cleared here; the refresh then takes the
  // problem text off the status.
  Catalog::callServerProblem() = nullptr;
  w->refresh();
  QPushButton* guest = button(w, "Reconnect guest");
  ASSERT_NE(guest, nullptr);
  EXPECT_FALSE(guest->isEnabled());
  EXPECT_NE(labelWith(w, "Sent to the guest"), nullptr);

  // A guest joins; its name is shown as text, never as markup.
  store.updateInput("a", [](InputState& s) {
    s.source.call->connected = true;
    s.source.call->guestName = "Ann <img src=x>";
  }, false);
  settle();
  EXPECT_EQ(status->text(), "Connected: Ann <img src=x>");
  // With the plain text format the label shows the angle brackets of the name literally. The call
  // ID label differs: its text carries bold markup.
  EXPECT_EQ(status->textFormat(), Qt::PlainText);
  EXPECT_TRUE(guest->isEnabled());
}

TEST_F(InputSettingsCall, ConnectionFieldsAreStoredCleaned) {
  InputSettingsWindow* w = open("a");
  choose(comboWith(w, "Connect to Call"), "Connect to Call");
  settle();
  // The field has no other mark than its placeholder. The cast in the last return gives both
  // returns the same type, which a lambda with a deduced return type requires.
  auto* id = [&] {
    for (QLineEdit* e : w->findChildren<QLineEdit*>())
      if (e->placeholderText() == "Call ID, or IP:port for a direct call") return e;
    return static_cast<QLineEdit*>(nullptr);
  }();
  ASSERT_NE(id, nullptr);
  id->setText(" 48 29 13 ");
  // setText does not emit editingFinished, so the end of the edit is signalled by hand. The spaces
  // inside the number go as well as those around it.
  Q_EMIT id->editingFinished();
  settle();
  EXPECT_EQ(call().connectId, "482913");
  EXPECT_EQ(call().tab, "Connect to Call");
}

TEST_F(InputSettingsSource, ReplayButtonShowsTheReplayPanel) {
  // Records the names of the tabs it is asked to show. It is a local object, so the global shell
  // pointer is set back to null before the test returns.
  struct Shell : UiShell {
    bool listShown() const override { return false; }
    void showBottomTab(const QString& name) override { tabs << name; }
    QWidget* openBigPreview(const std::string&) override { return nullptr; }
    QStringList tabs;
  } shell;
  makeType("a", "Replay");
  InputSettingsWindow* w = open("a");
  QPushButton* show = button(w, "Show Instant Replay Controller");
  ASSERT_NE(show, nullptr);
  show->click();  // no main window: nothing happens
  setUiShell(&shell);
  show->click();
  setUiShell(nullptr);
  // Two clicks but one entry: the click made without a shell left no trace.
  EXPECT_EQ(shell.tabs, QStringList({"Replay"}));
}

// A signal source whose arrivals and frames the test makes.
class FakeSignal : public Source {
 public:
  using Source::Source;
  // Moves the previous arrival 40,000 microseconds into the past before each measurement, so the
  // source sees 1,000,000 / 40,000 = 25 arrivals a second without the test waiting. The frame
  // carries just a size, which is what the page reads from it.
  void arrive(int width, int height) {
    for (int i = 0; i < 12; ++i) {
      lastArrivalUs = steadyMicros() - 40000;  // 25 a second
      measureArrival();
    }
    auto frame = std::make_shared<VideoFrame>();
    frame->width = width;
    frame->height = height;
    feed->setLatest(std::move(frame));
  }
};

TEST_F(InputSettingsSource, GeneralShowsTheMeasuredSizeAndRateOfASignal) {
  Engine::get().sourceTypes().add(
      {"TestSignalInput",
       SourceCap::Video | SourceCap::Live | SourceCap::SignalFormat | SourceCap::DeintCamera,
       [](const InputState& in) { return std::make_unique<FakeSignal>(in); }});
  // The two methods differ on purpose: the text in the field then tells which of the two settings
  // was used. The DeintCamera capability of the type should lead to Blend.
  store.settings.decoders.deintCamera = "Blend";
  store.settings.decoders.deintVideo = "Discard";
  store.updateInput("a", [](InputState& s) {
    s.type = "TestSignalInput";
    s.width = 1920;
    s.height = 1080;
    s.fps = 50;
    s.interlaced = true;
    s.deinterlace = true;
  }, false);
  settle();
  // The source is created from the stored input, so this has to come after the update that sets
  // the type and the size.
  Engine::get().sources().createSource(*store.input("a"));
  auto* src = dynamic_cast<FakeSignal*>(Engine::get().playback().source("a"));
  ASSERT_NE(src, nullptr);
  InputSettingsWindow* w = open("a");
  auto field = [w](const char* name) { return w->findChild<QLineEdit*>(name)->text(); };
  EXPECT_EQ(field("formatResolution"), "1920x1080");  // nothing measured yet
  src->arrive(720, 576);
  w->refresh();
  // The measured size now replaces the stored one, and the aspect follows it: 720 / 576 = 1.25.
  EXPECT_EQ(field("formatResolution"), "720x576");
  EXPECT_EQ(field("formatAspect"), "1.25:1");
  EXPECT_EQ(field("formatRate"), "50i");  // 25 pictures a second, interlaced
  EXPECT_EQ(field("formatDeint"), "Blend");
  // The source goes before its type is taken out of the registry, and the type goes so that it
  // does not stay behind for other tests.
  Engine::get().sources().disposeSource("a", false);
  Engine::get().sourceTypes().remove("TestSignalInput");
}

TEST_F(InputSettingsSource, DeinterlacingMethodByType) {
  store.settings.decoders.deintCamera = "Blend";
  store.settings.decoders.deintVideo = "Discard";
  const std::pair<const char*, const char*> types[] = {
      {"Camera", "Blend"},   {"Desktop", "Blend"},   {"Replay", "Blend"},  {"VideoCall", "Blend"},
      {"Browser", "Discard"}, {"Title", "Discard"}, {"Video", "Discard"}, {"AudioInput", "Discard"}};
  for (const auto& [type, method] : types) {
    store.updateInput("a", [&](InputState& s) {
      s.type = type;
      s.deinterlace = true;
    }, false);
    settle();
    InputSettingsWindow* w = open("a");
    EXPECT_EQ(w->findChild<QLineEdit*>("formatDeint")->text(), method) << type;
    // Removes the window so that the next type starts with a new one and the field cannot keep the
    // previous method.
    delete w;
    settle();
  }
}

}  // namespace
}  // namespace brv::test
