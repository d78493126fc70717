/*
 * Checks the text of the streaming status window and the log file it saves. The first test splits
 * streamingStatusText() into lines: an encoder and SRT summary, one line per destination, a blank
 * line, then the log with secrets masked. The second opens the window twice, then saves its log
 * once to a folder still to be created and once to a path that cannot be a folder. Both reset the
 * production first, because they write to the shared Store.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>

#include "app/store.h"
#include "engine/engine_test_support.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/enc/secrets.h"
#include "outputs/manager/outputs.h"
#include "test_support.h"
#include "ui/outputs/streaming_status.h"
#include "ui/ui_kit_support.h"

using namespace brv;

namespace {

// Catches the folder "View Log Files" would show in the file manager.
class FolderCatcher : public QObject {
  Q_OBJECT
 public:
  // Qt calls the handler by its slot name, so "open" must match the slot below and the class needs
  // Q_OBJECT.
  FolderCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
  ~FolderCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
  QList<QUrl> opened;
 public Q_SLOTS:
  void open(const QUrl& url) { opened << url; }
};

}  // namespace

TEST(StreamingStatus, LinesPerDestinationAndTheMaskedLog) {
  test::resetProduction();
  enc::probeHardware();  // no probing thread left running at the end
  const QString capability = streamingStatusText().section('\n', 0, 0);
  EXPECT_TRUE(capability.startsWith("FFmpeg: ")) << capability.toStdString();
  EXPECT_TRUE(capability.contains(" (in-process)  Hardware encoder: ")) << capability.toStdString();
  EXPECT_TRUE(capability.contains("  SRT: ")) << capability.toStdString();
  EXPECT_EQ(streamingStatusText().section('\n', 1, 1), "");

  auto& d = Store::get().production.streamingDestinations;
  d.resize(2);
  d[0].destination = "None";
  d[1].destination = "Custom RTMP Server";
  enc::addSecret("k3y-secret");
  Outputs::get().addLog("Stream 2: rtmp://127.0.0.1:1935/live/k3y-secret failed");
  const QStringList lines = streamingStatusText().split('\n');
  // Summary, two streams and the blank line make four; stopping here keeps the indexing below in
  // range.
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[1], "Stream 1: Disabled");
  EXPECT_EQ(lines[2], "Stream 2: Stopped (Custom RTMP Server)");
  EXPECT_EQ(lines[3], "");
  EXPECT_FALSE(lines.join('\n').contains("k3y-secret"));
  EXPECT_TRUE(lines.last().endsWith("rtmp://127.0.0.1:1935/live/**** failed")) << lines.last().toStdString();
}

TEST(StreamingStatus, OneWindowThatSavesWhatItShows) {
  test::resetProduction();
  enc::probeHardware();
  QTemporaryDir dir;
  // Neither "new" nor "folder" exists yet, so saving has to create both levels.
  Store::get().settings.recording.folder = dir.filePath("new/folder").toStdString();
  openStreamingStatus();
  QWidget* first = streamingStatusWindow();
  openStreamingStatus();
  ASSERT_EQ(streamingStatusWindow(), first);
  auto* window = static_cast<StreamingStatusWin*>(first);
  // In place before saveLog(), so no real file manager opens during the test.
  FolderCatcher catcher;
  window->saveLog();
  QFile saved(dir.filePath("new/folder/Brivane Streaming Log.txt"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(saved.readAll()), window->view()->toPlainText());
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("new/folder"))});

  // A plain file where the folder should be makes the write fail whatever the user's permissions.
  ASSERT_TRUE(test::writeFile(dir.filePath("file"), "x"));
  Store::get().settings.recording.folder = dir.filePath("file").toStdString();
  test::ModalAnswers answers({test::closeIt()});
  window->saveLog();
  ASSERT_EQ(answers.count(), 1);
  EXPECT_TRUE(answers.seen[0].contains("Unable to write " + dir.filePath("file") + "/Brivane Streaming Log.txt"));
  // Once the window is deleted, the accessor must return null, not a dangling pointer.
  delete window;
  EXPECT_EQ(streamingStatusWindow(), nullptr);
}

#include "streaming_status_test.moc"
