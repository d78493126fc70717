/*
 * Drives the recording setup dialog and its form helpers without a user. The tests put recorders
 * into the Store, build a RecordingSetup, change its edited() copy through selectFormat(),
 * applyPath() or the boxes themselves, and press OK or Cancel to see what reaches the Store.
 * Values must be in the Store before the dialog is built, except where a test is about changes
 * arriving while it is open. Message boxes are answered by a ModalAnswers object that has to exist
 * before the click that opens them. Process-wide hooks that a test replaces are put back at its
 * end.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/record/file_names.h"
#include "state/defaults.h"
#include "state/vocab/recording_tables.h"
#include "test_support.h"
#include "ui/kit/button.h"
#include "ui/kit/output_toggles.h"
#include "ui/outputs/choice_lists.h"
#include "ui/outputs/form_helpers.h"
#include "ui/outputs/recording_setup.h"
#include "ui/ui_kit_support.h"

using namespace brv;

namespace {

// The row labels of the form as it stands.
QStringList rowLabels(const RecordingSetup& dialog) {
  QStringList out;
  // Only direct children count, so labels nested inside a row's own widgets do not appear as rows.
  // isHidden() is used because the dialog is never shown here: isVisible() would be false for all
  // its labels.
  for (QLabel* l : dialog.form()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (!l->isHidden()) out << l->text();
  return out;
}

// Takes the first button with exactly this text that is not hidden, or nullptr when there is none.
QPushButton* buttonNamed(QWidget& w, const QString& text) {
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->text() == text && !b->isHidden()) return b;
  return nullptr;
}

// Finds a box by its position among those whose parent widget is not hidden, so the same number
// means another box once the format changes: 2 is Bit Rate in the default form and Codec under
// FFMPEG. value(n) gives nullptr past the end instead of failing. Look a box up again after a
// change that may alter the rows.
QComboBox* formCombo(const RecordingSetup& dialog, int n) {
  QList<QComboBox*> live;
  for (QComboBox* c : dialog.form()->findChildren<QComboBox*>())
    if (!c->parentWidget()->isHidden()) live << c;
  return live.value(n);
}

class RecordingSetupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    // A real, writable folder lets OK pass its folder check. The directory is a member, so it
    // outlives the test body and is removed with the fixture.
    Store::get().settings.recording.folder = dir.path().toStdString();
  }
  QTemporaryDir dir;
};

}  // namespace

TEST(OutputFormHelpers, CombosKeepValuesMissingFromTheirLists) {
  // The list holds eight outputs. A ninth entry is added for the unknown name, so that opening a
  // form does not silently change a stored value.
  QComboBox* nine = choiceCombo(outlists::outputNames(), "Output 9", 110);
  EXPECT_EQ(nine->count(), 9);
  EXPECT_EQ(nine->currentText(), "Output 9");
  EXPECT_EQ(comboValue(nine), "Output 9");
  // An empty value adds no entry: the first item is selected and the count stays at eight.
  QComboBox* empty = choiceCombo(outlists::outputNames(), "", 110);
  EXPECT_EQ(empty->count(), 8);
  EXPECT_EQ(empty->currentIndex(), 0);
  // The text shown and the value stored differ here. Code that reads the box must use
  // comboValue(), since currentText() would put the display name into the settings.
  QComboBox* branded = choiceCombo(kAviCodecs, "zAro Video Codec", 220, true);
  EXPECT_EQ(branded->currentText(), "Brivane Video Codec");
  EXPECT_EQ(comboValue(branded), "zAro Video Codec");
  QComboBox* rates = numberCombo(kMp4Bitrates, 7, 80);
  EXPECT_EQ(rates->count(), 17);
  EXPECT_EQ(rates->currentText(), "7");
  // The comparison is exact: the lower-case name matches no listed format and gets an entry of its
  // own, hence the size plus one.
  QComboBox* exact = choiceCombo(kRecordingFormats, "mp4", 80);
  EXPECT_EQ(comboValue(exact), "mp4");
  EXPECT_EQ(exact->count(), static_cast<int>(kRecordingFormats.size()) + 1);
  // These boxes were made without a parent, so nothing else deletes them.
  for (QComboBox* c : {nine, empty, branded, rates, exact}) delete c;
}

TEST(OutputFormHelpers, ExtensionFollowsTheFormat) {
  struct Case {
    std::string filename, format, ffmpegCodec, aviFormat, expected;
  };
  // Only the last extension is replaced, so "show.final.mp4" becomes "show.final.mov". In ".mp4"
  // the dot starts the name and is no extension, so ".wmv" is appended. An empty name becomes
  // "capture". Under FFMPEG the codec decides the ending (ProRes gives mov), under AVI the AVI
  // format does (MKV gives mkv).
  for (const Case& c : {Case{"show.final.mp4", "FFMPEG", "ProRes", "AVI", "show.final.mov"},
                        Case{".mp4", "WMV", "MPEG-2", "AVI", ".mp4.wmv"}, Case{"", "MP4", "MPEG-2", "AVI", "capture.mp4"},
                        Case{"clip.avi", "AVI", "MPEG-2", "MKV", "clip.mkv"}}) {
    RecorderSettings r = defaultRecorder(true);
    r.filename = c.filename;
    r.format = c.format;
    r.ffmpegCodec = c.ffmpegCodec;
    r.aviFormat = c.aviFormat;
    EXPECT_EQ(withFormatExtension(r), c.expected) << c.filename << " " << c.format;
  }
}

TEST_F(RecordingSetupWindow, RowsFollowTheFormatAndRecorder) {
  // With no recorders stored the dialog fills in two defaults, so the code behind it can rely on
  // both indexes.
  Store::get().settings.recording.recorders.clear();
  RecordingSetup dialog;
  ASSERT_EQ(dialog.edited().recorders.size(), 2u);
  EXPECT_EQ(dialog.edited().recorders[0], defaultRecorder(false));
  // The two empty strings are rows without a label text. They are listed because the comparison
  // covers the exact order and number of rows.
  EXPECT_EQ(rowLabels(dialog), (QStringList{"Filename", "Size", "Frame Rate", "Bit Rate", "Profile", "", "", "Audio",
                                           "Audio Delay", "Audio Bit Rate", "New File Every"}));
  EXPECT_TRUE(dialog.form()->isEnabled());
  dialog.selectFormat("WMV Streaming");
  EXPECT_EQ(rowLabels(dialog), (QStringList{"HTTP Port", "Size", "Bit Rate", "FPS", "Quality", "Codec", "Audio Codec",
                                           "Audio", "Audio Delay"}));
  dialog.selectFormat("zAro AVI");
  // The name was never typed: choosing a format also swaps the extension of the current file name.
  EXPECT_EQ(dialog.edited().recorders[0].filename, "capture.avi");
  dialog.selectRecorder(1);  // not enabled: shown greyed
  EXPECT_FALSE(dialog.form()->isEnabled());
  EXPECT_EQ(rowLabels(dialog).first(), "Filename");
}

// The FFmpeg Format box shows the container that will be written: the
// chosen one for MPEG-2, else the codec's own, greyed, beside a file name
// of the same extension; the stored choice stays for MPEG-2. The quality
// boxes are greyed for the codecs that use neither.
TEST_F(RecordingSetupWindow, TheFormatBoxShowsTheContainerWritten) {
  struct Case {
    const char* codec;
    const char* shown;
    bool enabled;
    const char* extension;
    bool qualities;  // the Video and Audio Quality boxes are used
  };
  // MPEG-2 comes last on purpose. After three codecs that impose their own container, the box must
  // return to the stored Transport Stream, which shows that the imposed ones were only displayed.
  const Case cases[] = {{"ProRes", "QuickTime (mov)", false, ".mov", false},
                        {"VC-3", "MXF (mxf)", false, ".mxf", false},
                        {"MP4 x264 AAC", "MP4 (mp4)", false, ".mp4", true},
                        {"MPEG-2", "Transport Stream (ts)", true, ".ts", true}};
  RecordingSetup dialog;
  dialog.selectFormat("FFMPEG");
  for (const Case& c : cases) {
    QComboBox* codec = formCombo(dialog, 2);  // Size, Frame Rate, Codec, Format
    ASSERT_NE(codec, nullptr);
    codec->setCurrentIndex(codec->findText(c.codec));
    // Pending events run first, and the boxes are then looked up anew, so the checks see the form
    // as it stands after the codec change.
    test::processPending();
    QComboBox* format = formCombo(dialog, 3);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->currentText(), c.shown) << c.codec;
    EXPECT_EQ(format->isEnabled(), c.enabled) << c.codec;
    for (int box : {4, 5}) {  // Video Quality, Audio Quality
      ASSERT_NE(formCombo(dialog, box), nullptr);
      EXPECT_EQ(formCombo(dialog, box)->isEnabled(), c.qualities) << c.codec << " box " << box;
    }
    EXPECT_TRUE(QString::fromStdString(dialog.edited().recorders[0].filename).endsWith(c.extension))
        << dialog.edited().recorders[0].filename;
    EXPECT_EQ(dialog.edited().recorders[0].ffmpegFormat, "Transport Stream (ts)") << c.codec;
  }
}

// A stored source the list does not know is shown, selected and kept
// through OK; the other recorder's own source replaces it in the list.
TEST_F(RecordingSetupWindow, ValuesOutsideTheListsAreShownAndKept) {
  // 7.5 is no entry of the bit rate box, which shows "8". The later check on edited() makes sure
  // that showing a near value does not write it back.
  RecorderSettings r = defaultRecorder(false);
  r.bitRateMbps = 7.5;
  r.source = "Output 9";
  RecorderSettings second = defaultRecorder(true);
  second.source = "Output 3";
  Store::get().settings.recording.recorders = {r, second};
  RecordingSetup dialog;
  EXPECT_EQ(formCombo(dialog, 2)->currentText(), "8");  // Size, Frame Rate, Bit Rate
  // The source box sits outside the form and is taken as the dialog's first combo box. The tool
  // tip is asserted so that a new box placed before it fails here and not in some confusing later
  // check.
  auto* source = dialog.findChildren<QComboBox*>().first();
  ASSERT_EQ(source->toolTip(), "Source");
  EXPECT_EQ(source->count(), 9);
  EXPECT_EQ(source->currentText(), "Output 9");
  dialog.selectRecorder(1);
  EXPECT_EQ(source->currentText(), "Output 3");
  EXPECT_EQ(source->count(), 8) << "Output 9 is the first recorder's, not a choice of the list";
  // Going back must add "Output 9" again, because the switch to the second recorder took it out of
  // the list.
  dialog.selectRecorder(0);
  EXPECT_EQ(source->currentText(), "Output 9");
  EXPECT_EQ(dialog.edited().recorders[0].bitRateMbps, 7.5);
  buttonNamed(dialog, "OK")->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Store::get().settings.recording.recorders[0].source, "Output 9");
  EXPECT_EQ(Store::get().settings.recording.recorders[1].source, "Output 3");
}

TEST_F(RecordingSetupWindow, PathsCancelAndOk) {
  // A copy, not a reference, so that it still holds the old values when compared after Cancel.
  const RecordingSettings before = Store::get().settings.recording;
  {
    RecordingSetup dialog;
    // A bare file name changes the name only and leaves the folder as it was.
    dialog.applyPath("clip.mov");
    EXPECT_EQ(dialog.edited().folder, dir.path().toStdString());
    EXPECT_EQ(dialog.edited().recorders[0].filename, "clip.mov");
    dialog.applyPath(dir.filePath("sub") + "/");  // no file name: nothing changes
    EXPECT_EQ(dialog.edited().recorders[0].filename, "clip.mov");
    // A full path is split: the part before the last slash becomes the folder, the rest the file
    // name.
    dialog.applyPath(dir.filePath("sub/take.mkv"));
    EXPECT_EQ(dialog.edited().folder, dir.filePath("sub").toStdString());
    dialog.selectFormat("AVI");
    buttonNamed(dialog, "Cancel")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_EQ(Store::get().settings.recording, before);

  // A new dialog starts from the Store again, so none of the cancelled edits above show up in it.
  RecordingSetup dialog;
  dialog.selectFormat("FFMPEG");
  buttonNamed(dialog, "WAV File Record")->click();
  buttonNamed(dialog, "OK")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Store::get().settings.recording.recorders[0].format, "FFMPEG");
  // The default FFMPEG setup writes a transport stream, so "capture" gets the extension ts.
  EXPECT_EQ(Store::get().settings.recording.recorders[0].filename, "capture.ts");
  EXPECT_TRUE(Store::get().settings.recording.wavRecord);
}

// Settings confirmed by the gear are the setup the first Record asks for:
// it starts without asking again. Cancel confirms nothing.
TEST_F(RecordingSetupWindow, ConfirmedByTheGearTheFirstRecordAsksNoMore) {
  Store::get().settings.recording.autoSetup = false;
  // Whether the setup was accepted is remembered outside the dialog, so it is reset before the
  // test and again after it.
  resetRecordingSetupAccepted();
  int asked = 0;
  // Counts how often Record asks for the setup and answers false each time, as if the user had
  // declined.
  UiCatalog::openRecordingSetup() = [&] {
    ++asked;
    return false;
  };
  std::vector<std::string> calls;
  const auto hook =
      Engine::get().functions().addCallHook([&](const std::string& name, const FunctionCall&) {
        calls.push_back(name);
        return true;
      });
  {
    RecordingSetup dialog;
    buttonNamed(dialog, "Cancel")->click();
  }
  toggleOutput(Engine::get().functions(), "Recording");
  // Cancel left the setup unconfirmed, so Record asks once. The answer is false and no function is
  // called.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(calls.empty());
  {
    RecordingSetup dialog;
    buttonNamed(dialog, "OK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  toggleOutput(Engine::get().functions(), "Recording");
  // The count stays at one: OK in the dialog was the confirmation, and StartRecording is called
  // directly.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(calls, std::vector<std::string>{"StartRecording"});
  // The hook and the opener both hold references to locals of this test, so they must be gone
  // before it returns.
  Engine::get().functions().removeCallHook(hook);
  UiCatalog::openRecordingSetup() = {};
  resetRecordingSetupAccepted();
}

// A folder Record could not write in is refused at OK with why, as it is
// stored or as a file name typed in it; a folder not made yet is taken and
// left for Record to make.
TEST_F(RecordingSetupWindow, AFolderRecordCannotWriteInIsRefused) {
  ASSERT_TRUE(test::writeFile(dir.filePath("file"), "x"));
  // Two ways to a bad folder: the stored folder is really a plain file, or the stored one is fine
  // and the typed path leads under /proc, where no directory can be made.
  for (const auto& [stored, typed, said] : std::vector<std::tuple<QString, QString, QString>>{
           {dir.filePath("file"), "", "is a file, not a folder"},
           {dir.path(), "/proc/nonexistent/capture.mp4",
            "The recording folder /proc/nonexistent cannot be made in /proc"}}) {
    SCOPED_TRACE(said.toStdString());
    Store::get().settings.recording.folder = stored.toStdString();
    const RecordingSettings before = Store::get().settings.recording;
    test::ModalAnswers answers({test::closeIt()});
    RecordingSetup dialog;
    // An edit is made first, so that the unchanged Store afterwards shows that a refused OK saves
    // nothing at all, not merely that there was nothing to save.
    dialog.selectFormat("AVI");
    if (!typed.isEmpty()) dialog.applyPath(typed);
    buttonNamed(dialog, "OK")->click();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains(said)) << answers.seen[0].toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Store::get().settings.recording, before);
  }
  Store::get().settings.recording.folder = dir.path().toStdString();
  RecordingSetup dialog;
  dialog.applyPath(dir.filePath("new/sub/capture.mp4"));
  buttonNamed(dialog, "OK")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Store::get().settings.recording.folder, dir.filePath("new/sub").toStdString());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("new"))) << "made only by Record";
}

// A change made elsewhere is taken over while nothing was edited here, and
// asked about before an edited copy replaces it.
TEST_F(RecordingSetupWindow, ChangesMadeElsewhereAreNotLost) {
  RecordingSetup dialog;
  // The change goes through updateSettings() while the dialog is open. With nothing edited yet,
  // the dialog takes it into its own copy.
  Store::get().updateSettings([](AppSettings& s) { s.recording.wavRecord = true; });
  EXPECT_TRUE(dialog.edited().wavRecord);

  // From here on the dialog has an edit of its own, so the next outside change no longer flows in:
  // memoryBuffer stays 10 here while the Store has 42.
  dialog.selectFormat("AVI");
  Store::get().updateSettings([](AppSettings& s) { s.recording.memoryBuffer = 42; });
  EXPECT_EQ(dialog.edited().memoryBuffer, 10);  // edited here: kept
  // "No" leaves the dialog open and the Store with the outside change. The edits are kept as well,
  // so the second OK can ask again and save them on "Yes".
  test::ModalAnswers answers({test::press("No")});
  buttonNamed(dialog, "OK")->click();
  EXPECT_EQ(answers.count(), 1);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Store::get().settings.recording.memoryBuffer, 42);
  test::ModalAnswers replace({test::press("Yes")});
  buttonNamed(dialog, "OK")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Store::get().settings.recording.recorders.at(0).format, "AVI");
}

// "Use Hardware Encoder" follows what the machine has for the profile's
// codec: where it has none the box is off and disabled with the reason, and
// the stored choice reaches the settings unchanged for a machine that has
// one.
TEST_F(RecordingSetupWindow, HardwareEncoderOnlyWhereTheMachineHasOne) {
  // The first two fields are the encoder names the machine reports for each codec, empty for none.
  // "stored" is the setting, "enabled" and "checked" are what the box must show for it.
  struct Case {
    const char* h264;
    const char* hevc;
    const char* profile;
    bool stored, enabled, checked;
  };
  const Case cases[] = {
      {"", "", "H264High", true, false, false},
      {"", "", "H264High", false, false, false},
      {"h264_vaapi", "", "H264High", true, true, true},
      {"h264_vaapi", "", "H264High", false, true, false},
      {"h264_vaapi", "", "HEVCMain", true, false, false},
      {"", "hevc_nvenc", "HEVCMain", true, true, true},
  };
  // A copy of the current lookup function, put back at the end because the replacement is shared
  // by the whole process.
  const auto probe = enc::hardwareEncoderFor();
  const auto boxOf = [](RecordingSetup& dialog) {
    return dialog.form()->findChild<QCheckBox*>("hwEncoder");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.h264) + "/" + c.hevc + " " + c.profile +
                 (c.stored ? " on" : " off"));
    // The answer depends on the codec asked for, so a machine with only "h264_vaapi" has nothing
    // for the HEVCMain profile and the box must be off.
    enc::hardwareEncoderFor() = [c](const std::string& codec) {
      return std::string(codec == "hevc" ? c.hevc : c.h264);
    };
    RecorderSettings r = defaultRecorder(true);
    r.profile = c.profile;
    r.hwEncoder = c.stored;
    Store::get().settings.recording.recorders = {r, defaultRecorder(false)};
    RecordingSetup dialog;
    QCheckBox* box = boxOf(dialog);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->isEnabled(), c.enabled);
    EXPECT_EQ(box->isChecked(), c.checked);
    EXPECT_EQ(box->toolTip().contains("no hardware"), !c.enabled) << box->toolTip().toStdString();
    buttonNamed(dialog, "OK")->click();
    // In the first case the box is shown unchecked but the stored choice is true, and it must
    // still be true after OK. Saving the box's state while it is disabled would lose it.
    EXPECT_EQ(Store::get().settings.recording.recorders.at(0).hwEncoder, c.stored);
  }
  // Switching the profile asks again for the new codec.
  enc::hardwareEncoderFor() = [](const std::string& codec) {
    return codec == "hevc" ? std::string("hevc_qsv") : std::string();
  };
  Store::get().settings.recording.recorders = {defaultRecorder(true), defaultRecorder(false)};
  RecordingSetup dialog;
  QCheckBox* box = boxOf(dialog);
  ASSERT_TRUE(box);
  // The default profile's codec is not hevc, so the lookup returns an empty name and the box
  // starts disabled.
  EXPECT_FALSE(box->isEnabled());
  QComboBox* profile = formCombo(dialog, 3);  // Size, Frame Rate, Bit Rate, Profile
  ASSERT_TRUE(profile);
  profile->setCurrentIndex(profile->findText("HEVCMain"));
  // The same box object is read again: the profile change updates it in place, and its check mark
  // returns to the stored choice.
  EXPECT_TRUE(box->isEnabled());
  EXPECT_EQ(box->isChecked(), defaultRecorder(true).hwEncoder);
  enc::hardwareEncoderFor() = probe;
}
