// Pixels a test reads back from an X display, owned by the test that reads
// them: tests running beside it on the shared display put their windows
// where they like, so a read of the screen sees theirs.
#pragma once

#include <sys/types.h>
#include <QImage>
#include <QString>
#include <cstdint>

namespace brv::test {

// A window's own picture, whatever stands over it or beside it: while this
// lives the window is redirected off the screen (the Composite extension;
// the server still shows it) and read() gives the picture it holds.
class WindowPixels {
 public:
  // Redirects the window: do it before anything is drawn into it, since
  // the off-screen picture starts empty.
  explicit WindowPixels(std::uint32_t window);
  ~WindowPixels();
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;

  // Empty when the display has no Composite extension.
  const QString& error() const { return error_; }
  // The window's picture as it stands now (RGB32); null when it cannot be
  // read (not mapped yet, or an error).
  QImage read();

 private:
  struct Connection;
  Connection* c_ = nullptr;
  std::uint32_t window_ = 0;
  QString error_;
};

// An X server of the test's own (Xvfb, 1920x1080x24), which DISPLAY names
// while this lives: what the test puts on its screen and reads from it is
// all there is. Stopped by its process id.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Empty once the server answers.
  const QString& error() const { return error_; }
  const QString& name() const { return name_; }  // ":N"

 private:
  pid_t pid_ = -1;
  QString name_, error_;
  bool hadDisplay_ = false;
  QByteArray oldDisplay_;
};

}  // namespace brv::test
