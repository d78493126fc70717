/*
 * Opens and writes one serial port behind the `TallyLink` interface, after checking that the name
 * really is a serial port. `openSerialTallyLink` only makes the link; `open` runs the check
 * through `acceptableTallyPort` and keeps the reason of a failure for `errorText`. Writes are
 * queued by QSerialPort, and `waitForWritten` is the call that blocks for them.
 */
#include "control/tally/tally_link.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brv {

namespace {

// Longer names are no port names (and would fill the log).
constexpr int kMaxNameBytes = 1024;

// Takes the short name or the full path, such as "ttyUSB0" or "/dev/ttyUSB0".
bool listedPort(const QString& name) {
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    if (info.portName() == name || info.systemLocation() == name) return true;
  return false;
}

// A path to a character device that is a terminal (serial lines, ptys).
bool terminalPath(const QByteArray& path) {
  struct stat st {};
  // Checked before opening, so a regular file or a pipe is never opened. `stat` follows symbolic
  // links, so a link to a terminal passes.
  if (::stat(path.constData(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the terminal from
  // becoming the process's controlling one.
  const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // Turns away character devices that are no terminals, such as /dev/null.
  const bool tty = ::isatty(fd) == 1;
  ::close(fd);
  return tty;
}

class SerialTallyLink : public TallyLink {
 public:
  explicit SerialTallyLink(const QString& name) : name_(name) {
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_, [this](QSerialPort::SerialPortError e) {
      // A device that vanishes, as when unplugged, raises ResourceError. Closing makes `isOpen`
      // false, which is how `SerialTally` learns to open the port again.
      if (e == QSerialPort::ResourceError && port_.isOpen()) port_.close();
    });
  }

  bool open() override {
    QString why;
    if (!acceptableTallyPort(name_, &why)) {
      error_ = why;
      return false;
    }
    port_.setPortName(name_);
    port_.setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections);
    if (!port_.open(QIODevice::WriteOnly)) {
      error_ = port_.errorString();
      return false;
    }
    return true;
  }
  bool isOpen() const override { return port_.isOpen(); }
  QString errorText() const override { return error_; }
  void write(const QByteArray& bytes) override {
    if (port_.isOpen()) port_.write(bytes);
  }
  void flush() override {
    if (port_.isOpen()) port_.flush();
  }
  bool waitForWritten(int ms) override {
    QDeadlineTimer deadline(ms);
    // One wait may cover only part of the queue, so it repeats within a single deadline. A closed
    // port counts as done and gives true.
    while (port_.isOpen() && port_.bytesToWrite() > 0) {
      const qint64 left = deadline.remainingTime();
      if (left <= 0 || !port_.waitForBytesWritten(int(left))) return false;
    }
    return true;
  }

 private:
  QString name_;
  QString error_;
  QSerialPort port_;
};

}  // namespace

TallyLink::~TallyLink() = default;

bool acceptableTallyPort(const QString& name, QString* why) {
  const QByteArray bytes = name.toLocal8Bit();
  auto refuse = [why](const char* reason) {
    if (why) *why = QString::fromLatin1(reason);
    return false;
  };
  // The limit counts bytes in the local encoding, not characters.
  if (name.isEmpty() || bytes.size() > kMaxNameBytes) return refuse("not a serial port name");
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return refuse("not a serial port name");
  if (listedPort(name)) return true;
  // Lets through terminals that the port list may lack, such as ptys, but only by absolute path.
  if (name.startsWith(QLatin1Char('/')) && terminalPath(bytes)) return true;
  return refuse("not a serial port");
}

std::unique_ptr<TallyLink> openSerialTallyLink(const QString& name) {
  return std::make_unique<SerialTallyLink>(name);
}

}  // namespace brv
