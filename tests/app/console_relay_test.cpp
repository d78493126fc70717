// The console relayed: a stream whose reader takes nothing never holds the
// threads that write to it; lines beyond the bound are dropped and counted,
// the count said on the stream once its reader takes lines again and in
// the log file; a reader gone ends nothing. A pipe and a terminal alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/console_relay.h"
#include "app/log.h"
#include "app/paths.h"
#include "test_support.h"

using namespace brv;

namespace {

enum class Console { Pipe, Terminal };

struct ConsoleRelayFixture : ::testing::TestWithParam<Console> {
  QTemporaryDir dir;
  int reader = -1;  // the far end: what a launcher or a terminal would read
  int stream = -1;  // the program's end, taken over by the relay

  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    ASSERT_TRUE(openLog());
    if (GetParam() == Console::Terminal) {
      // A pseudo-terminal whose far end reads only when the test says so,
      // passing the bytes as they were written.
      reader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      ASSERT_EQ(::grantpt(reader), 0);
      ASSERT_EQ(::unlockpt(reader), 0);
      stream = ::open(::ptsname(reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(stream, 0);
      termios raw{};
      ASSERT_EQ(::tcgetattr(stream, &raw), 0);
      ::cfmakeraw(&raw);
      ASSERT_EQ(::tcsetattr(stream, TCSANOW, &raw), 0);
      return;
    }
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    reader = ends[0];
    stream = ends[1];
  }
  void TearDown() override {
    if (stream >= 0) ::close(stream);  // the relay's threads end with it
    if (reader >= 0) ::close(reader);
    closeLog();
  }

  // Writes `lines` numbered lines to the stream; how long that took.
  std::chrono::milliseconds writeLines(int from, int lines) const {
    const auto started = std::chrono::steady_clock::now();
    for (int i = from; i < from + lines; ++i) {
      const std::string line = "line " + std::to_string(i) + " " + std::string(90, 'x') + "\n";
      EXPECT_EQ(::write(stream, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started);
  }

  // Reads what the reader gets until `done` says so or 60 s passed.
  std::string readUntil(const std::function<bool(const std::string&)>& done) const {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[65536];
    while (!done(got) && std::chrono::steady_clock::now() < until) {
      pollfd p{reader, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  QString logText() const { return QString::fromUtf8(test::readFile(logFilePath())); }
};

}  // namespace

TEST_P(ConsoleRelayFixture, AReaderThatTakesNothingHoldsNoWriterAndHearsWhatItMissed) {
  ConsoleRelay* relay = relayConsoleStream(stream, 64 * 1024);
  ASSERT_NE(relay, nullptr);
  // Far more than the pipe, the relay's own pipe and the bound hold: the
  // writes go on, none waits for the reader.
  writeLines(0, 40000);
  ASSERT_TRUE(
      test::waitFor([relay] { return consoleRelayCounts(*relay).droppedLines > 0; }, 60000));
  EXPECT_TRUE(logText().contains("Console: the reader of standard output takes no lines"))
      << logText().toStdString();

  // The reader takes lines again: what was kept comes whole and in order,
  // and how many were dropped, until every line is one or the other.
  const auto tally = [](const std::string& text, std::int64_t* lines, std::int64_t* dropped,
                        std::vector<int>* numbers) {
    *lines = *dropped = 0;
    for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts)) {
      if (line.startsWith("Brivane: ")) {
        EXPECT_TRUE(
            line.endsWith(" lines of standard output were dropped while its reader took none"))
            << line.toStdString();
        *dropped += line.section(' ', 1, 1).toLongLong();
      } else if (line.startsWith("line ")) {
        ++*lines;
        if (numbers) {
          EXPECT_EQ(line.size(),
                    QStringLiteral("line %1 ").arg(line.section(' ', 1, 1)).size() + 90)
              << line.toStdString();
          numbers->push_back(line.section(' ', 1, 1).toInt());
        }
      }
    }
  };
  const std::string got = readUntil([&tally](const std::string& text) {
    if (!text.ends_with('\n')) return false;
    std::int64_t lines = 0, dropped = 0;
    tally(text, &lines, &dropped, nullptr);
    return lines + dropped == 40000;
  });
  std::int64_t lines = 0, dropped = 0;
  std::vector<int> numbers;
  tally(got, &lines, &dropped, &numbers);
  ASSERT_EQ(lines + dropped, 40000) << got.substr(got.size() > 300 ? got.size() - 300 : 0);
  EXPECT_GT(dropped, 0);
  EXPECT_GT(lines, 0);
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  // The relay counts a batch once its write returned, which can be after
  // the reader took it.
  flushConsoleRelay(*relay, std::chrono::seconds(5));
  const ConsoleRelayCounts counts = consoleRelayCounts(*relay);
  EXPECT_EQ(counts.droppedLines, dropped);
  EXPECT_EQ(counts.relayedLines, lines);
  EXPECT_TRUE(
      logText().contains(" lines of standard output were dropped while its reader took none"))
      << logText().toStdString();

  // Taken again, lines flow as before.
  writeLines(50000, 3);
  const std::string after = readUntil(
      [](const std::string& text) { return text.find("line 50002 ") != std::string::npos; });
  EXPECT_EQ(after.find("line 50000 "), 0u) << after;
  flushConsoleRelay(*relay, std::chrono::seconds(5));
  EXPECT_EQ(consoleRelayCounts(*relay).relayedLines, counts.relayedLines + 3);
}

TEST_P(ConsoleRelayFixture, AReaderGoneEndsNothingAndWritesGoOn) {
  ConsoleRelay* relay = relayConsoleStream(stream, 64 * 1024);
  ASSERT_NE(relay, nullptr);
  ::close(std::exchange(reader, -1));
  // A write to a pipe without its reader would end the process with a
  // signal: the relay takes that answer on its own thread.
  writeLines(0, 5000);
  ASSERT_TRUE(test::waitFor(
      [relay] {
        return consoleRelayCounts(*relay).droppedLines + consoleRelayCounts(*relay).relayedLines ==
               5000;
      },
      60000));
  EXPECT_EQ(consoleRelayCounts(*relay).relayedLines, 0);
  EXPECT_TRUE(logText().contains("Console: the reader of standard output is gone"));
  flushConsoleRelay(*relay, std::chrono::seconds(1));
}

INSTANTIATE_TEST_SUITE_P(Consoles, ConsoleRelayFixture,
                         ::testing::Values(Console::Pipe, Console::Terminal), [](const auto& info) {
                           return info.param == Console::Pipe ? "Pipe" : "Terminal";
                         });

TEST(ConsoleRelay, AFileOrADeviceThatIsNoTerminalIsWrittenAsBefore) {
  QTemporaryDir dir;
  QFile file(dir.filePath("out.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  EXPECT_EQ(relayConsoleStream(file.handle()), nullptr);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  EXPECT_EQ(relayConsoleStream(null), nullptr);
  ::close(null);
}
