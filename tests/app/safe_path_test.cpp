#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "app/safe_path.h"
#include "test_support.h"

using namespace brv;

// Every kind of file that is not a regular one is refused by name, in both
// directions, before anything opens it.
TEST(SafePath, OnlyRegularFilesPass) {
  QTemporaryDir dir;
  const auto path = [&](const char* name) { return dir.filePath(name); };
  ASSERT_TRUE(test::writeFile(path("plain.txt"), "bytes"));
  ASSERT_TRUE(QDir().mkdir(path("folder")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(path("plain.txt"), path("link")));
  ASSERT_TRUE(QFile::link("/dev/null", path("device link")));
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketPath = QFile::encodeName(path("sock"));
  ASSERT_LT(static_cast<size_t>(socketPath.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    QString file;
    const char* reading;  // refusal; "" passes
    const char* writing;
  } cases[] = {
      {path("plain.txt"), "", ""},
      {path("link"), "", ""},
      {path("missing"), "No such file or directory", ""},
      {path("folder"), "a folder", "a folder"},
      {path("pipe"), "a FIFO", "a FIFO"},
      {"/dev/null", "a device", "a device"},
      {path("device link"), "a device", "a device"},
      {path("sock"), "a socket", "a socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    EXPECT_EQ(checkPathForReading(c.file, PathCaller::Local).refusal, c.reading);
    EXPECT_EQ(checkPathForWriting(c.file, PathCaller::Local).refusal, c.writing);
  }
  QString reason;
  EXPECT_FALSE(readRegularFile(path("pipe"), 1024, &reason)) << "a FIFO would block the reader";
  EXPECT_EQ(reason, "a FIFO");
  ::close(s);
}
