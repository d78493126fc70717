// The registries of settings file and shortcut formats, and the Output
// Settings and Customise Layout dialogs on the Settings window's working
// copy or the store.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "outputs/enc/encoder_choice.h"
#include "settings_support.h"
#include "ui/settings/output_dialogs.h"

namespace brv::test {
namespace {

using FormatsAndDialogs = SettingsWindowTest;

// Only visible windows count, so a closed dialog that still waits for its deletion is not found.
// The title must match in full, and nullptr means that no such dialog is open.
QWidget* windowTitled(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) return w;
  return nullptr;
}

TEST_F(FormatsAndDialogs, ShortcutFiltersListEveryRegisteredExtension) {
  // The registry is shared by the whole process. It is emptied first so that the exact strings and
  // positions below hold, and again at the end.
  ShortcutFormatRegistry::list().clear();
  EXPECT_EQ(shortcutFileFilter("Brivane Shortcuts (*.json)"),
            "All Shortcut Files (*.json);;Brivane Shortcuts (*.json);;All Files (*)");
  ShortcutFormatRegistry::add({{"xml", "zaro"}, "Other (*.xml *.zaro)", {}});
  ShortcutFormatRegistry::add({{"cfg"}, "Config (*.cfg)", {}});
  // The first filter joins the caller's own extension with the registered ones in the order they
  // were added, then each format follows by itself. A format with two extensions adds both, as xml
  // and zaro show.
  EXPECT_EQ(shortcutFileFilter("Own (*.json)"),
            "All Shortcut Files (*.json *.xml *.zaro *.cfg);;Own (*.json);;Other (*.xml *.zaro);;"
            "Config (*.cfg);;All Files (*)");
  // Formats are compared by address, so the lookup must return the registered entry itself.
  // ".ZARO" finds "zaro" because case is ignored.
  EXPECT_EQ(shortcutFormatFor("/a/b.ZARO"), &ShortcutFormatRegistry::list()[0]);
  EXPECT_EQ(shortcutFormatFor("/a/b.cfg"), &ShortcutFormatRegistry::list()[1]);
  // "bcfg" only ends in the letters of an extension; without the dot it must not match. In the
  // next check json belongs to the caller's own format and is not registered, so it gives nullptr
  // as well.
  EXPECT_EQ(shortcutFormatFor("/a/bcfg"), nullptr);
  EXPECT_EQ(shortcutFormatFor("/a/b.json"), nullptr);
  ShortcutFormatRegistry::list().clear();

  SettingsFormatRegistry::add({"xml", "X (*.xml)", {}, {}});
  EXPECT_EQ(SettingsFormatRegistry::forPath("s.XML"), &SettingsFormatRegistry::list()[0]);
  EXPECT_EQ(SettingsFormatRegistry::forPath("s.json"), nullptr);
}

TEST_F(FormatsAndDialogs, OutputSettingsEditTheWindowsCopyWhileItIsOpenElseTheStore) {
  SettingsWindow& window = open("outputs");
  // Indexes count from 0 and titles from 1: index 2 opens "Output 3".
  openOutputSettings(2);
  QWidget* dialog = windowTitled("Output Settings - Output 3");
  ASSERT_TRUE(dialog);
  QComboBox* alpha = nullptr;
  for (QComboBox* box : dialog->findChildren<QComboBox*>())
    if (box->findText("Premultiplied") >= 0) alpha = box;
  ASSERT_TRUE(alpha);
  const int index = alpha->findText("Straight");
  alpha->setCurrentIndex(index);
  Q_EMIT alpha->activated(index);
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "OK") b->click();
  // With the Settings window open, the dialog's OK changes only the working copy. The store keeps
  // its value until that window is accepted.
  EXPECT_EQ(window.working.outputs.slots[2].alpha, "Straight");
  EXPECT_EQ(store.settings.outputs.slots[2].alpha, "None");
  // The window has to be gone before the next dialog opens, or that dialog would edit the window's
  // copy again instead of the store.
  window.reject();
  flushDeletes();

  store.settings.outputs.slots.resize(4);
  openOutputSettings(7);  // past the end of the store's slots
  dialog = windowTitled("Output Settings - Output 8");
  ASSERT_TRUE(dialog);
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "OK") b->click();
  // OK on index 7 has to lengthen a list of 4 slots to at least 8. Nothing was edited, so the new
  // slot equals a default one.
  ASSERT_GE(store.settings.outputs.slots.size(), 8u);
  EXPECT_EQ(store.settings.outputs.slots[7], OutputSlot{});

  // Output index 8 and MultiView index 2 lie one past the last that can be opened, so both calls
  // must do nothing.
  openOutputSettings(8);
  openCustomiseLayout(2);
  EXPECT_FALSE(windowTitled("Output Settings - Output 9"));
  EXPECT_FALSE(windowTitled("Customise Layout - MultiView 3"));
  flushDeletes();
}

TEST_F(FormatsAndDialogs, OutputSettingsFitTheScreenWithOkAndCancelInView) {
  // The headless screen is 800 x 600: shorter than the dialog's fields.
  openOutputSettings(1);
  QWidget* dialog = windowTitled("Output Settings - Output 2");
  ASSERT_TRUE(dialog);
  const QRect free = dialog->screen()->availableGeometry();
  // frameGeometry includes the title bar and borders, so the whole window has to fit and not just
  // its contents.
  EXPECT_TRUE(free.contains(dialog->frameGeometry())) << free.x() << "," << free.y() << " " << free.width() << "x" << free.height() << " frame " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " " << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "OK" || b->text() == "Cancel") {
      // The button's place is mapped into the dialog, so one pushed below the edge, for instance
      // by a scrolled area, is caught.
      const QRect at(b->mapTo(dialog, QPoint()), b->size());
      EXPECT_TRUE(dialog->rect().contains(at)) << b->text().toStdString();
    }
  dialog->close();
  flushDeletes();
}

// The SRT output's "Hardware Encoder" is off and disabled where the machine
// has no hardware encoder for the codec its quality (or, for a quality that
// names no preset, its own codec) encodes with; OK keeps the stored choice,
// and another quality asks again.
TEST_F(FormatsAndDialogs, SrtHardwareEncoderOnlyWhereTheMachineHasOne) {
  struct KeepProbe {  // the probe comes back however the test ends
    std::function<std::string(const std::string&)> kept = enc::hardwareEncoderFor();
    // Restoring in a destructor covers the early return of a failed ASSERT too, so later tests do
    // not inherit this probe.
    ~KeepProbe() { enc::hardwareEncoderFor() = kept; }
  } keep;
  enc::hardwareEncoderFor() = [](const std::string& codec) {
    return codec == "h264" ? std::string("h264_vaapi") : std::string();
  };
  // Each case then picks another quality: the box asks for its codec again.
  struct Case {
    const char* quality;
    const char* codec;
    bool stored, enabled, checked;
    const char* then;
    bool thenEnabled;
  };
  // A preset's codec wins over the stored one: in the first row H264 2mbps is encoded as H264
  // although the codec says HEVC, so the box is enabled. "Own" names no preset, so there the
  // stored codec decides.
  const Case cases[] = {
      {"H264 2mbps AAC 128kbps", "HEVC", true, true, true, "HEVC 2mbps AAC 128kbps", false},
      {"H264 2mbps AAC 128kbps", "H264", false, true, false, "H264 8mbps AAC 384kbps", true},
      {"HEVC 4mbps AAC 128kbps", "H264", true, false, false, "H264 4mbps AAC 128kbps", true},
      {"Own", "HEVC", true, false, false, "H264 6mbps AAC 128kbps", true},
      {"Own", "H264", true, true, true, "HEVC 8mbps AAC 384kbps", false},
  };
  store.settings.outputs.slots.resize(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.quality) + " " + c.codec + (c.stored ? " on" : " off"));
    SrtOutputSettings& srt = store.settings.outputs.slots[1].srtSettings;
    srt.quality = c.quality;
    srt.codec = c.codec;
    srt.hwEncoder = c.stored;
    // No Settings window is open here, so the dialog reads and writes the store.
    openOutputSettings(1);
    QWidget* dialog = windowTitled("Output Settings - Output 2");
    ASSERT_TRUE(dialog);
    QCheckBox* box = nullptr;
    QComboBox* quality = nullptr;
    for (QCheckBox* b : dialog->findChildren<QCheckBox*>())
      if (b->text() == "Hardware Encoder") box = b;
    // The box is found by the very entry picked later, so findText below cannot return -1.
    for (QComboBox* q : dialog->findChildren<QComboBox*>())
      if (q->findText(c.then) >= 0) quality = q;
    ASSERT_TRUE(box && quality);
    EXPECT_EQ(box->isEnabled(), c.enabled);
    EXPECT_EQ(box->isChecked(), c.checked);
    EXPECT_EQ(box->toolTip().contains("no hardware"), !c.enabled) << box->toolTip().toStdString();
    const int then = quality->findText(c.then);
    quality->setCurrentIndex(then);
    Q_EMIT quality->activated(then);
    EXPECT_EQ(box->isEnabled(), c.thenEnabled);
    // The stored choice comes back once a codec allows it. In the third row it is on but shown off
    // for HEVC, and picking H264 checks the box again.
    EXPECT_EQ(box->isChecked(), c.thenEnabled && c.stored);
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
    flushDeletes();
    // The first row ends on HEVC with the box unchecked, and OK must still store true. The box's
    // look is not what gets saved.
    EXPECT_EQ(store.settings.outputs.slots[1].srtSettings.hwEncoder, c.stored);
  }
}

// An SRT pass phrase SRT would not take (10 to 79 characters, or none) or
// a host name with a blank is told beneath its field and OK waits; what SRT
// takes is stored.
TEST_F(FormatsAndDialogs, AnSrtPassPhraseOrHostSrtWouldRefuseIsRefusedInTheDialog) {
  store.settings.outputs.slots.resize(2);
  store.settings.outputs.slots[1].srtSettings.passphrase.clear();
  openOutputSettings(1);
  QWidget* dialog = windowTitled("Output Settings - Output 2");
  ASSERT_TRUE(dialog);
  auto* field = dialog->findChild<QLineEdit*>("srtPassphrase");
  auto* reason = dialog->findChild<QLabel*>("srtPassphraseReason");
  ASSERT_TRUE(field && reason);
  QPushButton* ok = nullptr;
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "OK") ok = b;
  ASSERT_TRUE(ok);
  // Acts as a user who types the whole text and leaves the field: setText alone sends neither
  // textEdited nor editingFinished.
  const auto type = [field](const QString& text) {
    field->setText(text);
    Q_EMIT field->textEdited(text);
    Q_EMIT field->editingFinished();
  };
  type("abc");
  EXPECT_TRUE(reason->isVisible());
  EXPECT_TRUE(
      reason->text().startsWith("The SRT pass phrase has 3 characters: SRT takes one of 10 to 79"))
      << reason->text().toStdString();
  // The reason gives only the length, so the pass phrase is not repeated on screen.
  EXPECT_FALSE(reason->text().contains("abc"));
  ok->click();
  EXPECT_TRUE(dialog->isVisible()) << "refused, the dialog stays";
  EXPECT_EQ(store.settings.outputs.slots[1].srtSettings.passphrase, "");
  // 80 is one above the longest allowed length and the "ten chars!" below is exactly the shortest.
  // Its blank is accepted, unlike one in a host name.
  type(QString(80, 'p'));
  EXPECT_TRUE(reason->text().contains("has 80 characters")) << reason->text().toStdString();
  type("ten chars!");
  EXPECT_FALSE(reason->isVisible());
  auto* host = dialog->findChild<QLineEdit*>("srtHostname");
  auto* hostReason = dialog->findChild<QLabel*>("srtHostnameReason");
  ASSERT_TRUE(host && hostReason);
  host->setText("my host");
  Q_EMIT host->textEdited(host->text());
  // The pass phrase is valid by now, so only the host name can hold the dialog open.
  ok->click();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(hostReason->text().startsWith("The SRT host name \"my host\" has a blank"))
      << hostReason->text().toStdString();
  EXPECT_EQ(store.settings.outputs.slots[1].srtSettings.hostname, "");
  host->setText("127.0.0.1");
  Q_EMIT host->textEdited(host->text());
  // The reason has to go on the edit itself, before OK is pressed or the field is left.
  EXPECT_FALSE(hostReason->isVisible());
  ok->click();
  flushDeletes();
  EXPECT_EQ(store.settings.outputs.slots[1].srtSettings.passphrase, "ten chars!");
  EXPECT_EQ(store.settings.outputs.slots[1].srtSettings.hostname, "127.0.0.1");
}

TEST_F(FormatsAndDialogs, CustomiseLayoutChoosesALayoutForItsMultiView) {
  // One stored entry and index 1 make the dialog work past the end of the list, so OK has to add
  // the second entry.
  store.settings.outputs.multiView.resize(1);
  openCustomiseLayout(1);
  QWidget* dialog = windowTitled("Customise Layout - MultiView 2");
  ASSERT_TRUE(dialog);
  QList<QPushButton*> layouts;
  // The layout buttons are recognised by having a tool tip, which OK and Cancel must therefore not
  // have if the positions are to hold.
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (!b->toolTip().isEmpty()) layouts << b;
  ASSERT_GE(layouts.size(), 3);
  layouts[2]->click();
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "OK") b->click();
  ASSERT_EQ(store.settings.outputs.multiView.size(), 2u);
  // The third layout button, at position 2, must be stored as preset 2, so the buttons' order and
  // the preset numbers have to stay in step.
  EXPECT_EQ(store.settings.outputs.multiView[1].preset, 2);
  EXPECT_EQ(store.settings.outputs.multiView[1].slots.size(), 8u);
  flushDeletes();
}

}  // namespace
}  // namespace brv::test
