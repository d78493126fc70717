#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "app/log.h"
#include "app/paths.h"
#include "test_support.h"

using namespace brv;

namespace {

struct LogFixture : ::testing::Test {
  QTemporaryDir dir;
  void SetUp() override { Paths::setDataDirOverride(dir.path()); }
  void TearDown() override { closeLog(); }
  QString rotated() const { return dir.path() + "/logs/brivane.1.log"; }
};

void fillFile(const QString& path, qint64 size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_TRUE(f.resize(size));
}

}  // namespace

TEST(LogFormat, LevelWordsAndLine) {
  EXPECT_STREQ(logLevelWord(QtDebugMsg), "debug");
  EXPECT_STREQ(logLevelWord(QtWarningMsg), "warning");
  EXPECT_STREQ(logLevelWord(QtCriticalMsg), "critical");
  EXPECT_STREQ(logLevelWord(QtFatalMsg), "fatal");
  EXPECT_STREQ(logLevelWord(QtInfoMsg), "info");
  EXPECT_STREQ(logLevelWord(-3), "debug");
  EXPECT_STREQ(logLevelWord(99), "info");
  // A "%1" in the text stays as it is.
  EXPECT_EQ(formatLogLine("2025-03-01T18:04:09.123", QtWarningMsg, "100% %1 done"),
            "2025-03-01T18:04:09.123 warning 100% %1 done\n");
}

TEST_F(LogFixture, StartLineMessagesAndDebugFilter) {
  ASSERT_TRUE(openLog());
  EXPECT_EQ(logFilePath(), dir.path() + "/logs/brivane.log");
  qInfo("hello %s", "world");
  qDebug("never in the file");
  qWarning("careful");
  const QString text = QString::fromUtf8(brv::test::readFile(logFilePath()));
  const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << text.toStdString();
  const QString iso = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})";
  EXPECT_TRUE(QRegularExpression("^---- " + iso + " Brivane " BRV_VERSION " started$")
                  .match(lines[0])
                  .hasMatch())
      << lines[0].toStdString();
  EXPECT_TRUE(QRegularExpression("^" + iso + " info hello world$").match(lines[1]).hasMatch());
  EXPECT_TRUE(QRegularExpression("^" + iso + " warning careful$").match(lines[2]).hasMatch());
  EXPECT_FALSE(text.contains("debug"));
}

TEST_F(LogFixture, FileAtTheLimitIsAppendedOneByteMoreIsRotated) {
  fillFile(logFilePath(), kLogSizeLimit);
  ASSERT_TRUE(openLog());
  EXPECT_FALSE(QFile::exists(rotated()));
  EXPECT_GT(QFileInfo(logFilePath()).size(), kLogSizeLimit);
  closeLog();

  QFile::remove(rotated());
  fillFile(logFilePath(), kLogSizeLimit + 1);
  ASSERT_TRUE(openLog());
  EXPECT_EQ(QFileInfo(rotated()).size(), kLogSizeLimit + 1);
  EXPECT_TRUE(brv::test::readFile(logFilePath()).startsWith("---- "));
}

TEST_F(LogFixture, MessagePastTheLimitIsWrittenThenRotated) {
  ASSERT_TRUE(openLog());
  const qint64 start = QFileInfo(logFilePath()).size();
  {
    // Bring the file to just below the limit.
    QFile f(logFilePath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    ASSERT_TRUE(f.write(QByteArray(kLogSizeLimit - start - 10, 'x')));
  }
  qWarning("%s", QByteArray(100, 'y').constData());
  ASSERT_TRUE(QFile::exists(rotated()));
  EXPECT_TRUE(brv::test::readFile(rotated()).contains(QByteArray(100, 'y')))
      << "the message that crossed the limit is written whole before rotating";
  EXPECT_EQ(QFileInfo(logFilePath()).size(), 0);
  qWarning("next");
  EXPECT_TRUE(brv::test::readFile(logFilePath()).contains("warning next"));

  // A second rotation keeps a single older copy holding the previous file.
  rotateLog();
  EXPECT_TRUE(brv::test::readFile(rotated()).contains("warning next"));
  EXPECT_EQ(QDir(dir.path() + "/logs").entryList(QDir::Files).size(), 2);
}

TEST_F(LogFixture, OtherThreadsLogWhileTheLogOpensAndCloses) {
  // A quiet handler behind the log's, so the worker's messages stay off stderr.
  const QtMessageHandler outer =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) qWarning("from a worker");
  });
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(openLog());
    closeLog();
  }
  EXPECT_TRUE(openLog());
  EXPECT_TRUE(brv::test::waitFor(
      [&] { return brv::test::readFile(logFilePath()).contains("warning from a worker"); }));
  stop.store(true);
  worker.join();
  closeLog();
  qInstallMessageHandler(outer);

  // Every line is whole: a start line or one worker message.
  const QString text = QString::fromUtf8(brv::test::readFile(logFilePath()));
  const QRegularExpression line(R"(^(---- .* started|\S+ warning from a worker)$)");
  for (const QString& l : text.split('\n', Qt::SkipEmptyParts))
    ASSERT_TRUE(line.match(l).hasMatch()) << l.toStdString();
}

TEST(Paths, OverrideIsCreatedAndUsed) {
  QTemporaryDir dir;
  const QString deep = dir.path() + "/x/y";
  Paths::setDataDirOverride(deep);
  EXPECT_TRUE(Paths::dataDirOverridden());
  EXPECT_EQ(Paths::dataDir(), deep);
  EXPECT_TRUE(QFileInfo(deep).isDir());
  EXPECT_EQ(Paths::settingsFile(), deep + "/settings.json");
  QDir(deep).removeRecursively();
  EXPECT_EQ(Paths::dataDir(), deep);
  EXPECT_TRUE(QFileInfo(deep).isDir()) << "created again on every call";

  Paths::setDataDirOverride("");
  qputenv("XDG_DATA_HOME", dir.path().toUtf8() + "/xdg");
  EXPECT_FALSE(Paths::dataDirOverridden());
  EXPECT_EQ(Paths::dataDir(), dir.path() + "/xdg/Brivane");
}

// A message of any length writes one bounded line that says how much of
// it was left out, in the file and to the console alike; a short one is
// written whole, and logToFileOnly writes the file alone.
TEST_F(LogFixture, ALongMessageWritesABoundedLine) {
  ASSERT_TRUE(openLog());
  QString list;
  for (int i = 1; i <= 20000; ++i) list += QStringLiteral("input %1 is missing; ").arg(i);
  qWarning("%s", qPrintable(list));
  logToFileOnly(QtWarningMsg, "only in the file");
  const QStringList lines =
      QString::fromUtf8(brv::test::readFile(logFilePath())).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_LT(lines[1].size(), kLogLineChars + 200);
  EXPECT_TRUE(lines[1].startsWith(lines[1].left(30)));
  EXPECT_TRUE(lines[1].contains("input 1 is missing; input 2 is missing"));
  EXPECT_TRUE(lines[1].endsWith(
      QStringLiteral("(%1 more characters left out)").arg(list.size() - kLogLineChars)))
      << lines[1].right(80).toStdString();
  EXPECT_TRUE(lines[2].endsWith(" warning only in the file"));
  EXPECT_EQ(boundedLogMessage("short"), "short");
  // A character of two halves is never cut between them.
  const QString astral = QString(kLogLineChars - 1, 'a') + QString::fromUtf8("\U0001F3A5") + "b";
  EXPECT_EQ(boundedLogMessage(astral).left(kLogLineChars - 1), QString(kLogLineChars - 1, 'a'));
  EXPECT_FALSE(boundedLogMessage(astral).at(kLogLineChars - 1).isHighSurrogate());
}
