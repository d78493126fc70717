// The pages' answers: file pages with their recent paths and types by
// suffix, the List page with play lists, the Camera page with a provider,
// the Stream page with its history, and the texts pages compute.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include "engine/engine.h"
#include "inputselect_support.h"
#include "state/input_state.h"
#include "ui/inputselect/page_texts.h"
#include "ui/inputselect/playlist_file.h"
#include "ui/inputselect/stream_history.h"

namespace brv::test {
namespace {

// Matches the whole caption and returns the first hit, or null when the page has no such button;
// the callers click the result directly.
QPushButton* button(QWidget* page, const QString& text) {
  for (auto* b : page->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST_F(InputSelectTest, VideoPageTypesBySuffixAndRemembersTheChosenPath) {
  InputSelect dialog(Engine::get(), "Video", "");
  QWidget* page = dialog.currentPage();
  const QString a = dir.filePath("CLIP.MP3"), b = dir.filePath("logo.PNG"), c = dir.filePath("c.mov");
  // Each file holds a single letter, so the type can only come from the suffix. Two suffixes are
  // in capitals to show that case does not matter.
  for (const QString& f : {a, b, c}) writeFile(f, "x");
  {
    // The answers must be in place before the click, because the click opens the file dialog and
    // does not return until it is closed.
    ModalAnswers answers({filesAnswer(dir.path(), {"CLIP.MP3", "logo.PNG", "c.mov"})});
    button(page, "Browse")->click();
  }
  auto* list = page->findChild<QListWidget*>();
  ASSERT_EQ(list->count(), 3);
  // The current row decides only which path is remembered. The answer still holds all three files,
  // in the order of the list.
  list->setCurrentRow(1);
  const auto inputsToAdd = answer(dialog, "Video");
  ASSERT_EQ(inputsToAdd.size(), 3u);
  EXPECT_EQ(inputsToAdd[0].type, "AudioFile");
  EXPECT_EQ(inputsToAdd[1].type, "Image");
  EXPECT_EQ(inputsToAdd[2].type, "Video");
  EXPECT_EQ(inputsToAdd[0].source.alpha, std::optional<bool>(true));
  EXPECT_FALSE(inputsToAdd[0].source.interlaced.has_value());
  EXPECT_EQ(readSetting("recent/video"), QStringList({b}));  // the inputsToAdd row only
}

// Browse starts in the folder of the path typed, else in the user's folder
// for the page's kind of file: the first Video Browse opened in the working
// folder, and an Image Browse after it in the Videos folder it had visited.
TEST_F(InputSelectTest, BrowseStartsInTheFolderForThePagesKindOfFile) {
  // HOME belongs to the whole process, so its value is kept here and put back at the end. The
  // checks between are EXPECTs, which do not return early; an ASSERT among them could skip the
  // restoring line and leave later tests with a folder that is gone.
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", dir.path().toUtf8());
  for (const char* folder : {"Videos", "Pictures", "Music", "Documents", "elsewhere"})
    QDir(dir.path()).mkdir(folder);
  QString started;
  // Notes the folder the chooser opened in, then cancels it, so that no path reaches the page or
  // its history.
  const auto look = [&started](QWidget& modal) {
    if (auto* chooser = qobject_cast<QFileDialog*>(&modal))
      started = chooser->directory().absolutePath();
    static_cast<QDialog&>(modal).reject();
  };
  const std::pair<const char*, QString> pages[] = {{"Video", dir.filePath("Videos")},
                                                   {"Image", dir.filePath("Pictures")},
                                                   {"Audio", dir.filePath("Music")},
                                                   {"Photos", dir.filePath("Pictures")}};
  // Each page gets a fresh dialog, so a folder can carry over only through state outside it. Image
  // after Video and Photos after Audio would show such a carry-over, as their expected folders
  // differ.
  for (const auto& [name, folder] : pages) {
    InputSelect dialog(Engine::get(), name, "");
    ModalAnswers answers({look});
    button(dialog.currentPage(), "Browse")->click();
    EXPECT_EQ(started, folder) << name;
  }
  InputSelect dialog(Engine::get(), "Image", "");
  // Only the folder exists, not the picture: the start folder comes from the path as typed.
  dialog.currentPage()->findChild<QLineEdit*>()->setText(dir.filePath("elsewhere/logo.png"));
  {
    ModalAnswers answers({look});
    button(dialog.currentPage(), "Browse")->click();
  }
  EXPECT_EQ(started, dir.filePath("elsewhere"));
  qputenv("HOME", home);
}

TEST_F(InputSelectTest, RecentPathsMoveToTheFrontAndKeepTwenty) {
  QStringList stored;
  for (int i = 0; i < 20; ++i) stored << dir.filePath(QString("f%1.png").arg(i));
  for (const QString& f : stored) writeFile(f, "x");
  writeSetting("recent/image", stored);
  // The file goes missing after its path was stored. The page hides it, which leaves 19 rows, but
  // must not drop it from the settings.
  QFile::remove(stored[3]);
  InputSelect dialog(Engine::get(), "Image", "");
  auto* list = dialog.currentPage()->findChild<QListWidget*>();
  EXPECT_EQ(list->count(), 19);  // the missing file is not shown
  auto* field = dialog.currentPage()->findChild<QLineEdit*>();
  // The blanks around the path are trimmed before it is compared, otherwise it would be stored as
  // a second entry. As f5 is already among the twenty, it moves to the front and the count stays
  // at 20.
  field->setText("  " + stored[5] + " ");
  ASSERT_EQ(answer(dialog, "Image").size(), 1u);
  QStringList recent = readSetting("recent/image");
  EXPECT_EQ(recent.front(), stored[5]);
  EXPECT_EQ(recent.size(), 20);
  EXPECT_EQ(recent.count(stored[5]), 1);
  // A path not yet in the list makes 21, so the last one, f19, is cut. No such file was written,
  // and the path is remembered all the same.
  field->setText(dir.filePath("new.png"));
  answer(dialog, "Image");
  recent = readSetting("recent/image");
  EXPECT_EQ(recent.size(), 20);
  EXPECT_FALSE(recent.contains(stored[19]));  // the oldest fell off
  EXPECT_TRUE(recent.contains(stored[3]));    // missing, but still stored
  button(dialog.currentPage(), "Clear")->click();
  EXPECT_TRUE(readSetting("recent/image").isEmpty());
}

TEST_F(InputSelectTest, SequencePageTakesTheFolderOfAnImageAndAVideoItself) {
  InputSelect dialog(Engine::get(), "Image Sequence / Stinger", "");
  auto* field = dialog.currentPage()->findChild<QLineEdit*>();
  QDir().mkpath(dir.filePath("seq"));
  // Neither the picture nor the movie is created, so the choice rests on the path. A picture
  // stands for its sequence and yields its folder; a movie is the stinger itself, whatever the
  // case of its suffix; a folder is taken as it is.
  const std::vector<std::pair<QString, QString>> cases = {
      {dir.filePath("seq/img0001.png"), dir.filePath("seq")},
      {dir.filePath("stinger.MOV"), dir.filePath("stinger.MOV")},
      {dir.filePath("seq"), dir.filePath("seq")}};
  for (const auto& [typed, path] : cases) {
    field->setText(typed);
    const auto inputsToAdd = answer(dialog, "Image Sequence / Stinger");
    ASSERT_EQ(inputsToAdd.size(), 1u);
    EXPECT_EQ(QString::fromStdString(*inputsToAdd[0].source.path), path);
  }
}

TEST_F(InputSelectTest, PlayListsReadSafely) {
  const QString folder = dir.filePath("lists");
  QDir().mkpath(folder);
  // Writes the bytes to a list file, reads it back and returns the verdict with the entries. The
  // file lies in the lists folder, against which relative entries are resolved.
  const auto read = [&](const QString& name, const QByteArray& bytes) {
    writeFile(folder + "/" + name, bytes);
    QStringList entries;
    QString reason;
    const bool ok = readPlaylist(folder + "/" + name, &entries, &reason);
    return std::make_pair(ok, entries);
  };
  // Comment lines and the blank line are skipped, and the carriage returns do not end up in the
  // names. Relative entries are joined to the list's folder and cleaned of their dots, while
  // absolute paths and web addresses stay as written.
  auto [ok, entries] = read("a.M3U8", "#EXTM3U\r\n#EXTINF:12,Title\r\nclip.mp4\r\n\r\n/abs/b.mov\r\n"
                                      "http://127.0.0.1:9/x.mp4\r\n../../etc/passwd\r\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(entries, QStringList({folder + "/clip.mp4", "/abs/b.mov", "http://127.0.0.1:9/x.mp4",
                                  QDir::cleanPath(folder + "/../../etc/passwd")}));
  // The byte E9 followed by a dot is not valid UTF-8, so the text is read as Latin-1, where it is
  // é.
  std::tie(ok, entries) = read("latin.m3u", QByteArray("caf\xe9.mp4\n"));
  EXPECT_TRUE(ok);
  EXPECT_EQ(entries, QStringList({folder + QString::fromUtf8("/café.mp4")}));
  // The length of 13 is passed because a plain C string would end at the zero byte, and the list
  // would look like a good one.
  std::tie(ok, entries) = read("nul.m3u", QByteArray("a.mp4\nb\0.mp4\n", 13));
  EXPECT_FALSE(ok);
  // Five MiB without a line break: a file of this size is refused rather than read as one huge
  // entry.
  std::tie(ok, entries) = read("big.m3u", QByteArray(5 * 1024 * 1024, 'a'));
  EXPECT_FALSE(ok);
  // The last suffix alone decides, in any case.
  EXPECT_TRUE(isPlaylistName("x.M3U8"));
  EXPECT_FALSE(isPlaylistName("x.m3u.mp4"));

  // The page adds a list's entries in place and refuses a bad one whole.
  InputSelect dialog(Engine::get(), "List", "");
  QWidget* page = dialog.currentPage();
  {
    // The second list starts with a readable entry, a.mp4, before its zero byte. The total of four
    // below shows that not even that entry was taken.
    ModalAnswers answers({filesAnswer(folder, {"a.M3U8", "nul.m3u"})});
    button(page, "Add")->click();
  }
  const auto inputsToAdd = answer(dialog, "List");
  ASSERT_EQ(inputsToAdd.size(), 1u);
  EXPECT_EQ(inputsToAdd[0].source.files->size(), 4u);
  // The files travel in the source, but the play list state is filled in only when init runs on
  // the new input, so the test has to call it as adding an input would.
  InputState state;
  inputsToAdd[0].init(state);
  ASSERT_TRUE(state.list.has_value());
  EXPECT_EQ(state.list->items.size(), 4u);
  EXPECT_TRUE(state.list->autoPlayNext);
  EXPECT_FALSE(state.list->autoPlayFirst);
}

TEST_F(InputSelectTest, CameraPageListsProvidersFirstAndSurvivesAFailingOne) {
  // Two cameras share one label to test the numbering, and the third has the name that the
  // provider below also offers.
  PageDevices::cameras() = [] {
    return std::vector<CaptureDeviceInfo>{{"v1", "Webcam", {"1280x720 30.00fps"}},
                                          {"v2", "Webcam", {}},
                                          {"v3", "DeckLink Mini", {}}};
  };
  CameraDeviceRegistry::Provider failing;
  // Throws when asked for its devices. The page must go on to the next provider and to the
  // system's cameras.
  failing.devices = []() -> std::vector<CameraDeviceRegistry::Device> { throw std::runtime_error("boom"); };
  failing.build = [](const auto&, const auto&) { return NewInput(); };
  CameraDeviceRegistry::add(failing);
  CameraDeviceRegistry::Provider card;
  CameraDeviceRegistry::Device device;
  device.id = "dl0";
  device.name = "DeckLink Mini";
  device.detail = "SDI";
  device.resolutions = {"1080p", "720p"};
  device.frameRates = {{"1080p", {"25", "50"}}};
  card.devices = [device] { return std::vector<CameraDeviceRegistry::Device>{device}; };
  // Keeps the same hardware from being listed twice: v3 matches, so only the provider's own entry
  // for it remains.
  card.hidesCamera = [](const QString& name) { return name.contains("DeckLink"); };
  card.build = [](const CameraDeviceRegistry::Device& d, const CameraDeviceRegistry::Choices& c) {
    // Packs the choices into the title so that the test can read them back: dl0|25| means device
    // dl0 at 25 frames with no key source.
    return NewInput{"DeckLink", InputSource(), (d.id + "|" + c.frameRate + "|" + c.keyFrom).toStdString()};
  };
  CameraDeviceRegistry::add(card);
  store.settings.display.frameRate = "PAL 25p";
  InputSelect dialog(Engine::get(), "Camera", "");
  auto* camera = dialog.currentPage()->findChild<QComboBox*>("camera");
  QStringList items;
  for (int i = 0; i < camera->count(); ++i) items << camera->itemText(i);
  EXPECT_EQ(items, QStringList({"DeckLink Mini  —  SDI", "Webcam", "Webcam (2)"}));
  EXPECT_EQ(answer(dialog, "Camera").front().title, "dl0|25|");
  // Row 2 is the second Webcam. The number in brackets is for display and the title; the device
  // label stays as the system gave it, and the id tells the two apart.
  camera->setCurrentIndex(2);
  const auto inputsToAdd = answer(dialog, "Camera");
  ASSERT_EQ(inputsToAdd.size(), 1u);
  EXPECT_EQ(inputsToAdd[0].title, "Webcam (2)");
  EXPECT_EQ(inputsToAdd[0].source.deviceId.value_or(""), "v2");
  EXPECT_EQ(inputsToAdd[0].source.deviceLabel.value_or(""), "Webcam");
  EXPECT_EQ(inputsToAdd[0].source.frameRate.value_or(""), "25");
  // The rate is stored twice: as the plain number 25 for the source, and with its full label in
  // the parameters.
  EXPECT_EQ(inputsToAdd[0].source.params->value("frameRateLabel", ""), "PAL 25p");
  EXPECT_FALSE(inputsToAdd[0].source.audioDeviceLabel.has_value());
}

TEST_F(InputSelectTest, ThePowerPointPageNamesOnlyTheProgramUsedHere) {
  InputSelect dialog(Engine::get(), "PowerPoint", "");
  QStringList texts;
  for (QLabel* label : dialog.currentPage()->findChildren<QLabel*>()) texts << label->text();
  // The line breaks keep the end of one label from joining the start of the next and forming a
  // match that no label shows.
  const QString all = texts.join('\n');
  EXPECT_TRUE(all.contains("LibreOffice is used when installed")) << all.toStdString();
  EXPECT_FALSE(all.contains("Keynote")) << all.toStdString();
  EXPECT_FALSE(all.contains("PowerPoint,")) << all.toStdString();
}

TEST_F(InputSelectTest, CameraPageWithoutDevicesExplainsWhy) {
  CameraDeviceRegistry::Provider card;
  card.devices = [] { return std::vector<CameraDeviceRegistry::Device>(); };
  card.build = [](const auto&, const auto&) { return NewInput(); };
  card.status = [] { return QString("The capture driver does not respond."); };
  CameraDeviceRegistry::add(card);
  // Copies the first provider and changes only its status. The hint must carry the first message
  // and leave out the one about a driver that is not installed.
  CameraDeviceRegistry::Provider missing = card;
  missing.status = [] { return QString("The driver is not installed."); };
  CameraDeviceRegistry::add(missing);
  InputSelect dialog(Engine::get(), "Camera", "");
  auto* hint = dialog.currentPage()->findChild<QLabel*>("cameraHint");
  EXPECT_EQ(hint->text(),
            "No cameras found. Connect a camera or capture card (and allow camera access in System "
            "Settings ▸ Privacy).\n\nThe capture driver does not respond.");
  QString error;
  answer(dialog, "Camera", &error);
  EXPECT_EQ(error, "Please select a Camera.");
}

TEST_F(InputSelectTest, StreamPageSrtTitlesAndAddressHistoryWithoutSecrets) {
  InputSelect dialog(Engine::get(), "Stream / SRT", "");
  QWidget* page = dialog.currentPage();
  auto* type = page->findChildren<QComboBox*>().front();
  type->setCurrentText("SRT (Caller)");
  auto* host = page->findChild<QLineEdit*>("srtHostname");
  // Set too short from the start, yet the first error is about the empty host name: the host is
  // checked before the pass phrase.
  page->findChild<QLineEdit*>("srtPassphrase")->setText("s3cret");
  QString error;
  answer(dialog, "Stream / SRT", &error);
  EXPECT_EQ(error, "Please enter a Hostname.");
  host->setText("bad host");
  answer(dialog, "Stream / SRT", &error);
  EXPECT_FALSE(error.isEmpty());
  host->setText(" 127.0.0.1 ");
  // A pass phrase SRT would refuse (10 to 79 characters, or none) is told
  // before the input is added, without the phrase.
  answer(dialog, "Stream / SRT", &error);
  EXPECT_EQ(
      error,
      "The SRT pass phrase has 6 characters: SRT takes one of 10 to 79 characters, or none for no "
      "encryption.");
  page->findChild<QLineEdit*>("srtPassphrase")->setText("s3cret-phrase");
  auto inputsToAdd = answer(dialog, "Stream / SRT", &error);
  ASSERT_EQ(inputsToAdd.size(), 1u);
  EXPECT_EQ(inputsToAdd[0].title, "SRT 127.0.0.1:5000");
  EXPECT_EQ(inputsToAdd[0].source.srt->hostname, "127.0.0.1");
  EXPECT_EQ(inputsToAdd[0].source.srt->passphrase, "s3cret-phrase");
  // An SRT address lives in its own structure, not in the URL field.
  EXPECT_FALSE(inputsToAdd[0].source.url.has_value());
  type->setCurrentText("SRT (Listener)");
  host->clear();
  EXPECT_EQ(answer(dialog, "Stream / SRT").front().title, "SRT 0.0.0.0:5000");

  // A port beyond 65535 cannot be typed.
  auto* port = page->findChildren<QSpinBox*>().front();
  port->clear();
  // Typed key by key so that the box's own validation is exercised, which setValue would bypass.
  // The check allows any value up to the limit, as the result depends on which digits were
  // accepted.
  QTest::keyClicks(port, "70000");
  EXPECT_LE(port->value(), 65535);

  type->setCurrentText("RTSP over TCP");
  auto* url = page->findChild<QComboBox*>("streamUrl");
  url->setEditText("  rtmp://u:p@127.0.0.1/app?key=k  ");
  inputsToAdd = answer(dialog, "Stream / SRT");
  // The input receives the full address, trimmed, with the user and the key it needs to connect.
  // The history keeps it without the user part and the query. The SRT inputs answered earlier left
  // no entry there.
  EXPECT_EQ(inputsToAdd[0].source.url.value_or(""), "rtmp://u:p@127.0.0.1/app?key=k");
  EXPECT_EQ(readSetting("streamHistory"), QStringList({"rtmp://127.0.0.1/app"}));

  EXPECT_EQ(historyAddress("srt://h:1?streamid=a&latency=20&passphrase=p"), "srt://h:1?latency=20");
  // An @ with no user before it is part of the usual UDP listening notation, so it is kept.
  EXPECT_EQ(historyAddress("udp://@:5000"), "udp://@:5000");
  // The stream id contains a #, which formally begins a fragment. What follows it must go too, or
  // the rest of the id would be stored.
  EXPECT_EQ(historyAddress("srt://h:1?streamid=#!::r=live/S3CRET,m=request"), "srt://h:1");
  EXPECT_EQ(historyAddress("https://h/a.m3u8?access_token=t&sig=s&api_key=k&auth=a&x=1"),
            "https://h/a.m3u8?x=1");
  // A fragment can hold a token as well as the query can, so it is dropped here; the plain part=2
  // below stays.
  EXPECT_EQ(historyAddress("https://h/a.m3u8?X-Amz-Signature=s&x=1#access_token=t"),
            "https://h/a.m3u8?x=1");
  EXPECT_EQ(historyAddress("https://h/a.m3u8#part=2"), "https://h/a.m3u8#part=2");
  // The password itself contains an @, so the host begins after the last one. Splitting at the
  // first would leave part of the password in the history.
  EXPECT_EQ(historyAddress("rtsp://u:pa@ss@h/x"), "rtsp://h/x");
  QStringList many;
  for (int i = 0; i < 20; ++i) many << QString("rtsp://h/%1").arg(i);
  // An address already present is moved to the front, not added again, so the full list stays at
  // 20. The new one after it pushes out the oldest.
  many = withAddress(many, "rtsp://h/2");
  EXPECT_EQ(many.front(), "rtsp://h/2");
  EXPECT_EQ(many.size(), 20);
  many = withAddress(many, "rtsp://H/new");
  EXPECT_EQ(many.size(), 20);
  EXPECT_EQ(many.count("rtsp://h/2"), 1);
}

TEST_F(InputSelectTest, ComputedTexts) {
  // 1e12 bytes are 8e12 bits; at 576 Mbps that is 13,888 s, or 03:51:28. The preset fixes the rate
  // here, and the last argument counts only for Custom: 25 Mbps for each of 4 cameras is 100. A
  // negative free space gives zero time.
  EXPECT_EQ(replayEstimate(1e12, "HQ", 10), "03:51:28 recording time available for 4 cameras @ 576 Mbps");
  EXPECT_EQ(replayEstimate(1e12, "SQ", 10), "07:42:57 recording time available for 4 cameras @ 288 Mbps");
  EXPECT_EQ(replayEstimate(1e12, "LQ", 10), "15:25:55 recording time available for 4 cameras @ 144 Mbps");
  EXPECT_EQ(replayEstimate(-1, "Custom", 25), "00:00:00 recording time available for 4 cameras @ 100 Mbps");
  // The frames are rate times seconds, 50 * 5 = 250. The sizes fit 2,073,600 bytes a frame for the
  // two larger formats and 921,600 for 640x360, in units of 1,048,576 bytes with the fraction
  // dropped: 494.4 becomes 494 and 219.7 becomes 219.
  EXPECT_EQ(delayEstimate(50, "1920x1080", 5), "250.0 frames, 5 seconds @ 50 FPS (494 MB)");
  EXPECT_EQ(delayEstimate(50, "640x360", 5), "250.0 frames, 5 seconds @ 50 FPS (219 MB)");
  EXPECT_EQ(delayEstimate(29.97, "1280x720", 10), "299.7 frames, 10 seconds @ 29.97 FPS (592 MB)");
  EXPECT_EQ(audioChannelChoices(1), QStringList({"1"}));
  // Full pairs come first, then single channels, then All; the third channel has no partner and so
  // no pair. Eight channels give 4 + 8 + 1 = 13.
  EXPECT_EQ(audioChannelChoices(3), QStringList({"1 + 2", "1", "2", "3", "All"}));
  EXPECT_EQ(audioChannelChoices(8).size(), 13);
  // An address without a scheme gets https. The about: prefix counts only in lower case, and
  // localhost:3000 must not be mistaken for a scheme named localhost.
  const std::vector<std::pair<QString, QString>> urls = {
      {"scores/today", "https://scores/today"},   {"file:///tmp/p.html", "file:///tmp/p.html"},
      {"about:blank", "about:blank"},             {"ABOUT:blank", "https://ABOUT:blank"},
      {"localhost:3000", "https://localhost:3000"}};
  for (const auto& [in, out] : urls) EXPECT_EQ(normaliseBrowserUrl(in), out);
  const QString password = newCallPassword();
  EXPECT_EQ(password.size(), 10);
  // Kept as text, since a password may begin with zeros that a number would lose.
  EXPECT_TRUE(QRegularExpression("^[0-9]{10}$").match(password).hasMatch());
}

TEST_F(InputSelectTest, ColourAndCallPagesAnswer) {
  InputSelect dialog(Engine::get(), "Colour", "");
  auto inputsToAdd = answer(dialog, "Colour");
  EXPECT_EQ(inputsToAdd[0].type, "Colour");
  EXPECT_EQ(inputsToAdd[0].source.colour.value_or(""), "#000000");
  dialog.selectPage("Video Call");
  QWidget* page = dialog.currentPage();
  // Switches to joining a call, which cannot be answered until an id is entered.
  page->findChildren<QComboBox*>().front()->setCurrentIndex(1);
  QString error;
  answer(dialog, "Video Call", &error);
  EXPECT_FALSE(error.isEmpty());
  // The spaces are for reading only and are removed from the id. No password was typed, yet the
  // answer carries one of ten characters.
  page->findChildren<QLineEdit*>()[0]->setText("123 456 789");
  inputsToAdd = answer(dialog, "Video Call");
  EXPECT_EQ(inputsToAdd[0].source.call->connectId, "123456789");
  EXPECT_EQ(inputsToAdd[0].source.call->tab, "Connect to Call");
  EXPECT_EQ(inputsToAdd[0].source.call->password.size(), 10u);
}

// A master size and frame rate the pages' lists lack are the new Replay's
// and Video Delay's, as the settings hold them, rather than the lists' first.
TEST_F(InputSelectTest, ReplayAndDelayPagesTakeAMasterFormatTheirListsLack) {
  store.settings.display.outputSize = "2400x1350";
  store.settings.display.frameRate = "PAL 48p";
  InputSelect dialog(Engine::get(), "Instant Replay", "");
  dialog.selectPage("Instant Replay");
  const auto replay = answer(dialog, "Instant Replay");
  // One replay page adds two inputs; the first of them carries the replay settings checked here.
  ASSERT_EQ(replay.size(), 2u);
  ASSERT_TRUE(replay[0].source.replay);
  EXPECT_EQ(replay[0].source.replay->size, "2400x1350");
  EXPECT_EQ(replay[0].source.replay->frameRate, "PAL 48p");
  dialog.selectPage("Video Delay");
  const auto delay = answer(dialog, "Video Delay");
  ASSERT_EQ(delay.size(), 1u);
  EXPECT_EQ(delay[0].source.resolution, "2400x1350");
}

// An Instant Replay transition duration it cannot read is refused with the
// reason; a readable one is taken.
TEST_F(InputSelectTest, TheReplayPageRefusesAnUnreadableTransitionDuration) {
  InputSelect dialog(Engine::get(), "Instant Replay", "");
  dialog.selectPage("Instant Replay");
  QComboBox* duration = nullptr;
  // The box has no object name to search for, so it is found by being editable and showing 500. Of
  // several that match, the last is kept.
  for (QComboBox* box : dialog.currentPage()->findChildren<QComboBox*>())
    if (box->isEditable() && box->currentText() == "500") duration = box;
  ASSERT_NE(duration, nullptr);
  // Covers trailing text, the special words that number parsers often accept, and a value below
  // zero. Each refuses the whole answer, so neither of the two inputs is added.
  for (const char* bad : {"1h30", "inf", "nan", "-1", "500ms"}) {
    duration->setCurrentText(bad);
    QString error;
    EXPECT_TRUE(answer(dialog, "Instant Replay", &error).empty()) << bad;
    EXPECT_EQ(error,
              QString("Invalid transition duration \"%1\": type milliseconds, 0 or more").arg(bad));
  }
  duration->setCurrentText("750");
  const auto added = answer(dialog, "Instant Replay");
  ASSERT_EQ(added.size(), 2u);
  ASSERT_TRUE(added[0].source.replay);
  const auto& r = *added[0].source.replay;
  // The sum avoids depending on which transition the box belongs to: one takes 750 and the other
  // two keep 500, which makes 1750.
  EXPECT_EQ(r.inTransition.duration + r.outTransition.duration + r.eventTransition.duration, 1750);
}

}  // namespace
}  // namespace brv::test
