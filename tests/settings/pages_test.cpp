// The Outputs, Options and Recording pages.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <cstring>
#include <map>

#include "app/registries/dialog_registry.h"
#include "outputs/enc/encoder_choice.h"
#include "settings_support.h"

namespace brv::test {
namespace {

using Pages = SettingsWindowTest;

// Matches the whole tool tip on the current page only. The && leaves n alone at buttons with
// another tip, so n counts matches: with "SRT" and n = 1, the first SRT button lowers n to 0 and
// the second is returned. Fewer than n + 1 matches give nullptr.
QPushButton* buttonWithTip(SettingsWindow& window, const QString& tip, int n = 0) {
  for (QPushButton* b : window.pages()->currentWidget()->findChildren<QPushButton*>())
    if (b->toolTip() == tip && n-- == 0) return b;
  return nullptr;
}

TEST_F(Pages, OutputsPageTogglesSrtBothWaysAndOpensDialogsByIndex) {
  QStringList opened;
  for (const QString id : {"outputSettings:0", "customiseLayout:1"})
    DialogRegistry::add(id, [&opened, id] { opened << id; });
  // The second output is set before the page opens, so that its button has a stored "On" to show
  // while the first output's stays "Off".
  store.settings.outputs.slots[1].srt = true;
  SettingsWindow& window = open("outputs");
  EXPECT_EQ(buttonWithTip(window, "NDI")->text(), "Off");
  EXPECT_EQ(buttonWithTip(window, "SRT", 0)->text(), "Off");
  QPushButton* srt = buttonWithTip(window, "SRT", 1);
  EXPECT_EQ(srt->text(), "On");
  srt->click();
  EXPECT_FALSE(window.working.outputs.slots[1].srt);
  // The slot's own flag and the one in its SRT settings must move together, off and on again. A
  // toggle that wrote only one of them would leave the two disagreeing.
  EXPECT_FALSE(window.working.outputs.slots[1].srtSettings.enabled);
  srt->click();
  EXPECT_TRUE(window.working.outputs.slots[1].srt);
  EXPECT_TRUE(window.working.outputs.slots[1].srtSettings.enabled);
  // Syphon cannot act here: each of its toggles is greyed and says why.
  for (int k = 0; k < 8; ++k) {
    // k picks the next button with the same tip, so eight separate buttons are checked and not one
    // button eight times.
    QPushButton* syphon =
        buttonWithTip(window, "Syphon is a macOS service; it is not available here", k);
    ASSERT_TRUE(syphon) << k;
    EXPECT_FALSE(syphon->isEnabled());
    // The button has a style sheet of its own, so the greyed look needs a rule for the disabled
    // state in it.
    EXPECT_TRUE(syphon->styleSheet().contains("QPushButton:disabled{"));
  }
  int overlays = 0;
  for (QPushButton* b : window.pages()->currentWidget()->findChildren<QPushButton*>())
    if (b->text() == QString::fromUtf8("All On  ▾")) ++overlays;
  EXPECT_EQ(overlays, 12);

  buttonWithTip(window, "Output Settings", 0)->click();
  auto* tabs = window.pages()->currentWidget()->findChild<QTabBar*>();
  // The tab's index becomes the number in the dialog's id: with tab 1 current, the layout button
  // has to ask for "customiseLayout:1".
  tabs->setCurrentIndex(1);
  for (QPushButton* b : window.pages()->currentWidget()->findChildren<QPushButton*>())
    if (b->text() == "Customise Layout") b->click();
  // The lists are compared in order and length, so a dialog asked for twice or under the wrong
  // index fails here too.
  EXPECT_EQ(opened, QStringList({"outputSettings:0", "customiseLayout:1"}));
  // The handlers hold a reference to the local list "opened", so they have to leave the shared
  // registry before the test returns.
  DialogRegistry::map().erase("outputSettings:0");
  DialogRegistry::map().erase("customiseLayout:1");
}

TEST_F(Pages, OptionsLanguageHintAndMultipleInstancesFollowTheWorkingCopy) {
  SettingsWindow& window = open("options");
  auto* hint = window.findChild<QLabel*>("languageHint");
  ASSERT_TRUE(hint);
  // isHidden reads the label's own hidden flag, while isVisible would also be false whenever a
  // parent is not on screen.
  EXPECT_TRUE(hint->isHidden());
  // The language list is taken as the first combo box on the page, so a box placed before it would
  // break this lookup.
  QComboBox* language = window.pages()->currentWidget()->findChildren<QComboBox*>().value(0);
  const int russian = language->findText(QString::fromUtf8("Русский"));
  ASSERT_GE(russian, 0);
  language->setCurrentIndex(russian);
  // Qt emits activated only when a user picks an entry. setCurrentIndex alone would not reach code
  // that listens for it, so the signal is sent by hand.
  Q_EMIT language->activated(russian);
  EXPECT_FALSE(hint->isHidden());
  QCheckBox* instances = nullptr;
  for (QCheckBox* box : window.pages()->currentWidget()->findChildren<QCheckBox*>())
    if (box->text() == "Enable Multiple Instances") instances = box;
  ASSERT_TRUE(instances);
  EXPECT_FALSE(instances->isEnabled());
  window.working.showAdvanced = true;
  // Writing the working copy directly tells no widget, hence the refresh. The box found earlier is
  // read again afterwards, so the refresh has to update it in place and not build a new one.
  window.refreshAll();
  EXPECT_TRUE(instances->isEnabled());
}

// The Web Controller's folders and local addresses take only entries that
// are folders and addresses: a refused one leaves the list as it was, the
// field shows it again with the reason beside, and an accepted one is
// taken.
TEST_F(Pages, WebFoldersAndAddressesRefuseWhatIsNone) {
  SettingsWindow& window = open("web");
  window.show();
  struct Case {
    const char* field;
    const char* typed;
    const char* said;  // empty: taken
  } cases[] = {
      {"remoteFolders", "/", "\"/\" is never open to remote callers"},
      {"remoteFolders", "Documents; shows", "\"shows\" is not a folder"},
      {"localAddresses", "not an address", "\"not an address\" is not an address"},
      // Its first entry and the start of the port are taken as they are
      // typed; refused whole, none of it is kept.
      {"localAddresses", "localhost:3000, localhost:3001x",
       "\"localhost:3001x\" is not an address"},

      {"localAddresses", "localhost:3000, localhost:3001", ""},
      {"remoteFolders", "Documents; /srv/shows", ""},
  };
  // The cases share one window and nothing is reset between them, so each takes its own "before"
  // and "kept". The accepted ones come last and do change the lists.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    clearToasts();
    const WebSettings before = window.working.web;
    auto* edit = window.findChild<QLineEdit*>(c.field);
    ASSERT_TRUE(edit);
    const QString kept = edit->text();
    // As typed and then left: each change, then the field's end.
    for (int n = 1; n <= int(std::strlen(c.typed)); ++n) {
      // Every prefix is delivered as an edit of its own: "Documents; shows" passes through "D",
      // "Do" and so on, and on the way through "Documents", which is a valid entry by itself. The
      // typed texts are plain ASCII, so strlen's bytes equal QString's characters.
      const QString typed = QString(c.typed).left(n);
      edit->setText(typed);
      // setText emits textChanged but not textEdited, which Qt keeps for the user's own typing, so
      // it is sent by hand.
      Q_EMIT edit->textEdited(typed);
    }
    Q_EMIT edit->editingFinished();
    if (*c.said) {
      // The whole settings value is compared, so entries taken from a prefix during typing must be
      // put back as well. For "localhost:3000, localhost:3001x" neither the first address nor the
      // shorter port may remain.
      EXPECT_EQ(window.working.web, before);
      EXPECT_EQ(edit->text(), kept);
      const QStringList toasts = toastTexts();
      // One toast for the whole entry: the unfinished prefixes must not each report a refusal.
      ASSERT_EQ(toasts.size(), 1) << toasts.join(" / ").toStdString();
      EXPECT_TRUE(toasts[0].contains(c.said)) << toasts[0].toStdString();
    } else {
      EXPECT_TRUE(toastTexts().isEmpty())
          << toastTexts().join(" / ").toStdString() << edit->text().toStdString();
      // The expected list is built here from the typed text: "localhost:3000, localhost:3001"
      // splits at the comma and the trim drops the blank before the second address. Folders are
      // split at semicolons, which leaves commas as part of a folder's name.
      const QString separator = QString(c.field) == "remoteFolders" ? ";" : ",";
      std::vector<std::string> typed;
      for (const QString& part : QString(c.typed).split(separator))
        typed.push_back(part.trimmed().toStdString());
      EXPECT_EQ(QString(c.field) == "remoteFolders" ? window.working.web.remoteFolders
                                                    : window.working.web.localAddresses,
                typed);
    }
  }
  // Pasted whole, a list written with the other list's separator is one
  // entry: the refusal ends saying how several are written.
  const struct {
    const char* field;
    const char* pasted;
    const char* said;
  } pastes[] = {
      {"localAddresses", "127.0.0.1:19297; not an address",
       "\"127.0.0.1:19297; not an address\" is not an address: give host:port, e.g. "
       "localhost:3000. Separate several addresses with commas."},
      {"remoteFolders", "Documents, Videos", ". Separate several folders with \";\"."},
  };
  // Here the text arrives as a single edit with no prefixes. "Documents, Videos" has no semicolon,
  // so it counts as one folder name and the refusal has to end with the hint about separators.
  for (const auto& c : pastes) {
    SCOPED_TRACE(c.pasted);
    clearToasts();
    auto* edit = window.findChild<QLineEdit*>(c.field);
    ASSERT_TRUE(edit);
    edit->setText(c.pasted);
    Q_EMIT edit->textEdited(c.pasted);
    Q_EMIT edit->editingFinished();
    const QString said = toastTexts().join(" / ");
    // Only the end is compared: the first row gives the full message, the second just the closing
    // hint.
    EXPECT_TRUE(said.endsWith(c.said)) << said.toStdString();
  }
}

// A shortcut, script or activator a remote caller brought in is marked, and
// only the operator's Make Local turns the selected one into the operator's.
TEST_F(Pages, RemoteShortcutsScriptsAndActivatorsAreMarkedUntilMadeLocal) {
  Shortcut mine, theirs;
  mine.id = "mine";
  theirs.id = "theirs";
  // Both shortcuts have the same key and function, so the origin is all that can make their rows
  // look different.
  mine.key = theirs.key = "K";
  mine.fn = theirs.fn = "Cut";
  theirs.origin = CallOrigin::Http;
  store.settings.shortcuts = {mine, theirs};
  Script script;
  script.id = "s";
  script.name = "Theirs";
  script.origin = CallOrigin::Tcp;
  store.settings.scripts = {script};
  Activator activator;
  activator.id = "a";
  activator.event = "Input";
  activator.origin = CallOrigin::Osc;
  store.settings.activators = {activator};
  // The row and column say where the marked text stands in the page's table, and "marked" is that
  // cell's text before Make Local is pressed.
  struct Page {
    const char* name;
    const char* table;
    const char* button;
    int column;
    int row;
    QString marked;
  };
  for (const Page& p :
       {Page{"shortcuts", "shortcutsTable", "shortcutMakeLocal", 2, 1, "\u26A0 Cut"},
        Page{"scripting", "scriptsTable", "scriptMakeLocal", 0, 0, "\u26A0 Theirs"},
        Page{"activators", "activatorsTable", "activatorMakeLocal", 0, 0, "\u26A0 Input"}}) {
    SCOPED_TRACE(p.name);
    SettingsWindow& window = open(p.name);
    auto* table = window.pages()->currentWidget()->findChild<QTableWidget*>(p.table);
    auto* makeLocal = window.pages()->currentWidget()->findChild<QPushButton*>(p.button);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(makeLocal, nullptr);
    EXPECT_EQ(table->item(p.row, p.column)->text(), p.marked);
    EXPECT_TRUE(table->item(p.row, p.column)->toolTip().startsWith("Came from a remote caller ("));
    // Only the shortcuts table has a row above the remote one. It holds the operator's own
    // shortcut, which must show its plain name without the sign.
    if (p.row > 0) {
      EXPECT_EQ(table->item(0, p.column)->text(), "Cut");
    }
    // Make Local works on the selected row, so the remote entry is made current before the click.
    table->setCurrentCell(p.row, p.column);
    makeLocal->click();
    // The warning sign is one UTF-16 unit and a blank follows it, so mid(2) turns the marked "Cut"
    // into the bare word. The cell must change at once, without opening the page again.
    EXPECT_EQ(table->item(p.row, p.column)->text(), QString(p.marked).mid(2));
  }
  // No OK is pressed in between, so Make Local has to reach the store itself and not just a
  // working copy.
  EXPECT_FALSE(store.settings.shortcuts[1].origin.remote());
  EXPECT_FALSE(store.settings.scripts[0].origin.remote());
  EXPECT_FALSE(store.settings.activators[0].origin.remote());
}

}  // namespace
}  // namespace brv::test

namespace brv::test {
namespace {

// The Shortcuts page names a key as the palette and the shortcut editor do.
TEST_F(Pages, ShortcutsListModifiersInTheOrderTheEditorWrites) {
  // Each row pairs modifiers as stored with the label expected. The stored order must not matter:
  // Alt, Shift, Ctrl comes out as "Ctrl+Alt+Shift+K". "Meta" is written "Super" and follows Alt,
  // and no modifiers leave the bare key without a plus sign.
  const std::pair<std::vector<std::string>, const char*> rows[] = {
      {{"Shift", "Ctrl"}, "Ctrl+Shift+K"},
      {{"Alt", "Shift", "Ctrl"}, "Ctrl+Alt+Shift+K"},
      {{"Meta", "Alt"}, "Alt+Super+K"},
      {{}, "K"},
  };
  for (const auto& [modifiers, label] : rows) {
    Shortcut s;
    s.id = label;
    s.key = "K";
    s.modifiers = modifiers;
    s.fn = "Cut";
    store.settings.shortcuts.push_back(s);
  }
  SettingsWindow& window = open("shortcuts");
  auto* table = window.pages()->currentWidget()->findChild<QTableWidget*>("shortcutsTable");
  ASSERT_NE(table, nullptr);
  // An equal count shows that the store held no other shortcuts, and it keeps rows[r] below within
  // the array.
  ASSERT_EQ(table->rowCount(), int(std::size(rows)));
  for (int r = 0; r < table->rowCount(); ++r)
    EXPECT_EQ(table->item(r, 1)->text().toStdString(), rows[r].second);
}

// The recorders' "Hardware Encoder" is off and disabled where the machine
// has no hardware encoder for the recorder's profile; the working copy keeps
// the stored choice, and another recorder or profile asks again.
TEST_F(Pages, RecordingHardwareEncoderOnlyWhereTheMachineHasOne) {
  struct KeepProbe {  // the probe comes back however the test ends
    // hardwareEncoderFor() hands out a reference to one shared function. The copy is made when
    // "keep" is built, so it must stand before the first replacement. A failed ASSERT returns
    // early, and the destructor still runs then.
    std::function<std::string(const std::string&)> kept = enc::hardwareEncoderFor();
    ~KeepProbe() { enc::hardwareEncoderFor() = kept; }
  } keep;
  // "h264" is the probe's answer for that codec, "stored" the saved choice, and the last two are
  // how the box must look. It is checked only when enabled and stored are both true.
  struct Case {
    const char* h264;
    const char* profile;
    bool stored, enabled, checked;
  };
  // In the last row the machine has h264_vaapi, but HEVCMain makes the page ask for another codec.
  // The probe names nothing for that, so the box is off although true is stored.
  const Case cases[] = {
      {"", "H264High", true, false, false},
      {"h264_vaapi", "H264High", true, true, true},
      {"h264_vaapi", "H264High", false, true, false},
      {"h264_vaapi", "HEVCMain", true, false, false},
  };
  const auto boxOf = [this](SettingsWindow& window) -> QCheckBox* {
    for (QCheckBox* box : onPage<QCheckBox>(window))
      if (box->text() == "Hardware Encoder") return box;
    return nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.h264) + " " + c.profile + (c.stored ? " on" : " off"));
    // The case is captured by value, so the probe carries its own answer and does not lean on the
    // loop variable.
    enc::hardwareEncoderFor() = [c](const std::string& codec) {
      return std::string(codec == "h264" ? c.h264 : "");
    };
    store.settings.recording.recorders.at(0).profile = c.profile;
    store.settings.recording.recorders.at(0).hwEncoder = c.stored;
    SettingsWindow& window = open("recording");
    QCheckBox* box = boxOf(window);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->isEnabled(), c.enabled);
    EXPECT_EQ(box->isChecked(), c.checked);
    EXPECT_EQ(box->toolTip().contains("no hardware"), !c.enabled) << box->toolTip().toStdString();
    window.refreshAll();
    // Showing the box unchecked must not write back: a stored true stays true through the refresh,
    // ready for a machine or profile that can use it.
    EXPECT_EQ(window.working.recording.recorders.at(0).hwEncoder, c.stored);
    delete settingsWindow();
  }
  // Now only HEVC has an encoder. Recorder 1 records H264 and recorder 2 HEVC, so changing the tab
  // alone must change the box.
  enc::hardwareEncoderFor() = [](const std::string& codec) {
    return codec == "hevc" ? std::string("hevc_qsv") : std::string();
  };
  store.settings.recording.recorders.at(0).profile = "H264High";
  store.settings.recording.recorders.at(1).profile = "HEVCMain";
  store.settings.recording.recorders.at(1).hwEncoder = true;
  SettingsWindow& window = open("recording");
  QCheckBox* box = boxOf(window);
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isEnabled());
  QTabBar* tabs = nullptr;
  // The bar is known by its two tabs and the second one's name, so another tab bar on the page is
  // not taken by mistake.
  for (QTabBar* bar : onPage<QTabBar>(window))
    if (bar->count() == 2 && bar->tabText(1) == "Recorder 2") tabs = bar;
  ASSERT_TRUE(tabs);
  // QTabBar emits currentChanged for a change made in code, so no signal is sent by hand here. The
  // same check box serves both recorders and has to be filled anew.
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(box->isEnabled());
  EXPECT_TRUE(box->isChecked());
  QComboBox* profile = nullptr;
  for (QComboBox* combo : onPage<QComboBox>(window))
    if (combo->findText("HEVCMain") >= 0) profile = combo;
  ASSERT_TRUE(profile);
  const int h264 = profile->findText("H264Main");
  profile->setCurrentIndex(h264);
  Q_EMIT profile->activated(h264);
  EXPECT_FALSE(box->isEnabled());
  // The profile change greys the box for recorder 2, yet its stored choice is still on.
  EXPECT_TRUE(window.working.recording.recorders.at(1).hwEncoder);
}

// The FFmpeg Video and Audio Quality boxes say what a value under 1 kbit/s
// records at, and are greyed, saying why, for the recorder's codecs that use
// neither (ProRes, VC-3); they follow the recorder shown and its codec.
TEST_F(Pages, RecordingFfmpegQualityBoxesFollowTheCodec) {
  store.settings.showAdvanced = true;
  // The two recorders start on either side of the rule, ProRes using neither quality and x264
  // using both, so the tab change has something to switch.
  store.settings.recording.recorders.at(0).ffmpegCodec = "ProRes";
  store.settings.recording.recorders.at(1).ffmpegCodec = "MP4 x264 AAC";
  SettingsWindow& window = open("recording");
  QComboBox *codec = nullptr, *video = nullptr, *audio = nullptr;
  for (QComboBox* combo : onPage<QComboBox>(window)) {
    // The boxes are told apart by an entry that each is expected to hold alone: "VC-3" for the
    // codec, "75M" for video and "384k" for audio.
    if (combo->findText("VC-3") >= 0) codec = combo;
    if (combo->findText("75M") >= 0) video = combo;
    if (combo->findText("384k") >= 0) audio = combo;
  }
  ASSERT_TRUE(codec && video && audio);
  // Both boxes must be enabled or greyed together. The reason is read from the video box only, as
  // the audio box words its own.
  const auto expect = [&](bool used, const char* why) {
    EXPECT_EQ(video->isEnabled(), used);
    EXPECT_EQ(audio->isEnabled(), used);
    EXPECT_TRUE(video->toolTip().contains(why)) << video->toolTip().toStdString();
  };
  expect(false, "ProRes sets its own picture quality");
  EXPECT_TRUE(audio->toolTip().contains("uncompressed sound"));
  QTabBar* tabs = nullptr;
  for (QTabBar* bar : onPage<QTabBar>(window))
    if (bar->count() == 2 && bar->tabText(1) == "Recorder 2") tabs = bar;
  ASSERT_TRUE(tabs);
  tabs->setCurrentIndex(1);
  expect(true, "under 1 kbit/s (0.4K, 0) records at the default 8M");
  const int vc3 = codec->findText("VC-3");
  codec->setCurrentIndex(vc3);
  Q_EMIT codec->activated(vc3);
  expect(false, "VC-3 sets its own picture quality");
  EXPECT_EQ(window.working.recording.recorders.at(1).ffmpegVideoQuality,
            store.settings.recording.recorders.at(1).ffmpegVideoQuality);  // kept for a later codec
}

// The Options page's rows keep their labels in one column, the "Language"
// row too, whether its hint shows or not.
TEST_F(Pages, OptionsLabelsShareTheirColumn) {
  // The two languages cover the row without its hint and with it, since the hint appears for
  // Russian.
  for (const char* language : {"English", "Русский"}) {
    SCOPED_TRACE(language);
    store.settings.options.language = language;
    SettingsWindow& window = open("options");
    window.resize(900, 700);
    window.show();
    // Positions are settled only once the window has been laid out and shown, so measuring waits
    // for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::map<QString, QRect> at;
    // Labels sit in different parents, so their corners are mapped to the window to make them
    // comparable.
    for (QLabel* label : onPage<QLabel>(window))
      if (label->text() == "Language" || label->text() == "Monitor" || label->text() == "Server")
        at[label->text()] = QRect(label->mapTo(&window, QPoint(0, 0)), label->size());
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at["Language"].left(), at["Monitor"].left());
    EXPECT_EQ(at["Language"].left(), at["Server"].left());
    QComboBox* list = nullptr;
    for (QComboBox* combo : onPage<QComboBox>(window))
      if (combo->findText("English") >= 0) list = combo;
    ASSERT_TRUE(list);
    // The list right after its label, as the other rows' controls are.
    EXPECT_LE(list->mapTo(&window, QPoint(0, 0)).x() - at["Language"].right(), 20);
    delete settingsWindow();
  }
}

// About names the encoders that can be used here: none of the build's
// hardware encoders unless it opened on this machine.
TEST_F(Pages, AboutListsTheEncodersThisMachineCanUse) {
  struct KeepProbe {
    std::function<std::string(const std::string&)> kept = enc::hardwareEncoderFor();
    ~KeepProbe() { enc::hardwareEncoderFor() = kept; }
  } keep;
  // One run has no hardware encoder and the other a VAAPI one for H264.
  for (const char* found : {"", "h264_vaapi"}) {
    SCOPED_TRACE(found);
    enc::hardwareEncoderFor() = [found](const std::string& codec) {
      return std::string(codec == "h264" ? found : "");
    };
    SettingsWindow& window = open("about");
    auto* label = window.findChild<QLabel*>("aboutEncoders");
    ASSERT_TRUE(label);
    const QString text = label->text();
    EXPECT_TRUE(text.startsWith("Encoders: libx264")) << text.toStdString();
    // The probe names none of these in either run, so they must be absent even if the build
    // contains them.
    for (const char* other : {"nvenc", "qsv", "amf", "videotoolbox"})
      EXPECT_FALSE(text.contains(other)) << text.toStdString();
    // The first character of "found" tells whether there is an encoder, so each run expects
    // exactly one of the two: the name "vaapi" or the notice that none is usable.
    EXPECT_EQ(text.contains("vaapi"), *found != 0) << text.toStdString();
    EXPECT_EQ(text.contains("no hardware encoder is usable"), *found == 0) << text.toStdString();
    delete settingsWindow();
  }
}

}  // namespace
}  // namespace brv::test
