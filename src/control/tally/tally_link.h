// One serial port of the tally lights, opened write-only at 9600 baud.
// The serial tally talks to its ports through this interface, so tests can
// put a recording port in its place.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace brv {

class TallyLink {
 public:
  virtual ~TallyLink();
  // Opens the port write-only; false with `errorText` set when it cannot.
  virtual bool open() = 0;
  virtual bool isOpen() const = 0;
  virtual QString errorText() const = 0;
  // Buffered, never blocking.
  virtual void write(const QByteArray& bytes) = 0;
  // Hands what is buffered to the device without blocking.
  virtual void flush() = 0;
  // Waits up to `ms` for the buffered bytes to leave; false when some stay.
  virtual bool waitForWritten(int ms) = 0;
};

using TallyLinkFactory = std::function<std::unique_ptr<TallyLink>(const QString& name)>;

// Port names come from presets: only a port the system lists, or a path
// that leads to a terminal device, may be opened. False with the reason
// otherwise.
bool acceptableTallyPort(const QString& name, QString* why);

// A QSerialPort behind the name checks above. A port that reports a
// resource error (the board was unplugged) closes itself, so that the
// tally opens it again.
std::unique_ptr<TallyLink> openSerialTallyLink(const QString& name);

}  // namespace brv
