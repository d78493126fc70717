/*
 * Drives the serial tally sender with a clock that moves by hand, two sets of input keys (on air
 * and in preview) and a factory that hands out recording ports. A pass compares the lit inputs
 * with what each port was last told and sends the difference as "P<pin>=<0 or 1>" lines. The rig's
 * tests open a port, move the clock past the settling time, run another pass and read what was
 * written. The later tests put the real port on a pair of linked pseudo terminals, to cover name
 * checks, a full buffer and a lost device.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "app/store.h"
#include "control/tally/serial_tally.h"
#include "control/tally/tally_link.h"
#include "engine/engine_test_support.h"
#include "test_support.h"

namespace brv::test {
namespace {

// A port that records what it is given; `unplug` makes it report itself closed.
struct FakeTallyPort {
  QString name;
  bool openOk = true;
  bool open = false;
  bool destroyed = false;
  std::vector<QByteArray> writes;
  int flushes = 0;
};

// The tally owns this link, the rig owns the port record behind it. The record therefore stays
// readable after the link is gone, and the destructor's mark can be checked. The record must
// outlive the link, as the destructor writes to it.
class FakeTallyLink : public TallyLink {
 public:
  explicit FakeTallyLink(FakeTallyPort* port) : port_(port) {}
  ~FakeTallyLink() override { port_->destroyed = true; }
  // Sets the open state and returns it in one go, so a refused open also leaves the port closed.
  bool open() override { return port_->open = port_->openOk; }
  bool isOpen() const override { return port_->open; }
  QString errorText() const override { return "No such file or directory"; }
  void write(const QByteArray& bytes) override { port_->writes.push_back(bytes); }
  void flush() override { ++port_->flushes; }
  bool waitForWritten(int) override { return true; }

 private:
  FakeTallyPort* port_;
};

struct TallyRig {
  int64_t now = 1000000;
  std::set<std::string> program, preview;
  std::vector<std::unique_ptr<FakeTallyPort>> opened;  // every port object made, in order
  bool openOk = true;
  // Declared after the sets, the clock and the port records, so it is destroyed before them: its
  // links still write to the records as they die. The callbacks hold this rig's address, so a rig
  // must stay where it was made.
  SerialTally tally{Store::get(), [this] { return std::make_pair(&program, &preview); },
                    [this](const QString& name) {
                      // Held by pointer, so the record keeps its address when the vector grows;
                      // the links point at it.
                      opened.push_back(std::make_unique<FakeTallyPort>());
                      opened.back()->name = name;
                      // Copied when the port is made: a later change of the rig's flag affects
                      // just the ports made after it.
                      opened.back()->openOk = openOk;
                      return std::make_unique<FakeTallyLink>(opened.back().get());
                    },
                    [this] { return now; }};

  TallyRig() {
    resetProduction();
    // A row reads tally number, preview pin, active pin. An input with number 1 lights pin 3 in
    // preview and pin 4 on air.
    Store::get().settings.tally.arduino = {{1, 3, 4}};
  }
  static InputState& wired(const std::string& key, const std::string& port, int number) {
    InputState& in = addInput(key, key);
    in.comPort = port;
    in.tallyNumber = number;
    return in;
  }
  // Opens the ports and lets them settle.
  void settle() {
    // This pass opens the port and writes nothing. The clock then stands exactly at the end of the
    // settling time, so the caller's next update sends the first lines.
    tally.update(false);
    now += SerialTally::kSettleMs;
  }
  FakeTallyPort& last() { return *opened.back(); }
  // The writes since the last call, each as text.
  std::vector<std::string> take() {
    // Collects from all ports ever made, in the order they were opened, including those already
    // released. Clearing as it goes makes an empty result mean that nothing was sent since the
    // last call.
    std::vector<std::string> out;
    for (auto& p : opened) {
      for (const QByteArray& w : p->writes) out.push_back(w.toStdString());
      p->writes.clear();
    }
    return out;
  }
};

using Writes = std::vector<std::string>;

// Other code may warn during the test too, so the capture is narrowed to the tally's own prefix
// before whole lists are compared.
QStringList tallyWarnings(const WarningCapture& capture) {
  QStringList mine;
  for (const QString& w : capture.warnings())
    if (w.startsWith("Tally: ")) mine << w;
  return mine;
}

TEST(SerialTally, PreviewThenAirThenOffInOneWriteEach) {
  TallyRig rig;
  TallyRig::wired("cam", "ttyA", 1);
  rig.preview = {"cam"};
  rig.tally.update(false);
  ASSERT_EQ(rig.opened.size(), 1u);
  EXPECT_EQ(rig.last().name, "ttyA");
  // One millisecond short of the settling time must still be silent; the next millisecond ends it.
  rig.now += SerialTally::kSettleMs - 1;
  rig.tally.update(false);
  EXPECT_EQ(rig.take(), Writes{});  // still settling
  rig.now += 1;
  rig.tally.update(false);
  // The first write states both pins, the dark one too. After that a pass names just the pins that
  // changed: both when preview turns to air, pin 4 alone when the input goes off.
  EXPECT_EQ(rig.take(), Writes{"P3=1\nP4=0\n"});
  rig.tally.update(false);
  EXPECT_EQ(rig.take(), Writes{});  // nothing changed
  rig.preview.clear();
  rig.program = {"cam"};
  rig.tally.update(false);
  EXPECT_EQ(rig.take(), Writes{"P3=0\nP4=1\n"});
  rig.program.clear();
  rig.tally.update(false);
  EXPECT_EQ(rig.take(), Writes{"P4=0\n"});
  EXPECT_EQ(rig.opened.size(), 1u);
}

TEST(SerialTally, RowsAndInputsDecideThePins) {
  struct Case {
    const char* what;
    std::vector<ArduinoTally> rows;
    std::vector<std::pair<std::string, int>> inputs;  // key and tally number, all on "ttyA"
    std::set<std::string> program, preview;
    // What the first pass after settling sends; empty means no write at all, not an empty one.
    Writes first;
    std::size_t ports;
  };
  // In the second case input a is dark and wants pin 4 off, while b is on air and wants it on: lit
  // wins, so the line is P4=1. In the third, number 1 has two rows and the pins of the first, 3
  // and 4, never appear. The last cases differ in the port count: a row with unusable pins still
  // opens the port, while a number without a row, or number 0, does not.
  const Case cases[] = {
      {"on air and in preview: only the active pin", {{1, 3, 4}}, {{"a", 1}}, {"a"}, {"a"}, {"P3=0\nP4=1\n"}, 1},
      {"a pin lit by any input", {{1, 3, 4}, {2, 5, 4}}, {{"a", 1}, {"b", 2}}, {"b"}, {}, {"P3=0\nP4=1\nP5=0\n"}, 1},
      {"the later row wins", {{1, 3, 4}, {1, 6, 7}}, {{"a", 1}}, {"a"}, {}, {"P6=0\nP7=1\n"}, 1},
      {"preview pin 0", {{1, 0, 5}}, {{"a", 1}}, {}, {"a"}, {"P5=0\n"}, 1},
      {"both pins 0: opened, silent", {{1, 0, 0}}, {{"a", 1}}, {"a"}, {}, {}, 1},
      {"pins out of range", {{1, -5, 10000}}, {{"a", 1}}, {"a"}, {}, {}, 1},
      {"no row for the number", {{1, 3, 4}}, {{"a", INT_MAX}}, {"a"}, {}, {}, 0},
      {"tally number 0", {{0, 3, 4}}, {{"a", 0}}, {"a"}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    TallyRig rig;
    Store::get().settings.tally.arduino = c.rows;
    for (const auto& [key, number] : c.inputs) TallyRig::wired(key, "ttyA", number);
    rig.program = c.program;
    rig.preview = c.preview;
    rig.settle();
    rig.tally.update(false);
    EXPECT_EQ(rig.take(), c.first) << c.what;
    EXPECT_EQ(rig.opened.size(), c.ports) << c.what;
  }
}

TEST(SerialTally, PortsWithoutInputsAreNotOpenedAndReleasedPortsGoDark) {
  TallyRig rig;
  // Both carry number 1, which has a row, so it is the port name alone that keeps them from
  // opening anything.
  InputState& none = TallyRig::wired("n", "None", 1);
  InputState& empty = TallyRig::wired("e", "", 1);
  (void)none;
  (void)empty;
  TallyRig::wired("cam", "ttyA", 1);
  rig.program = {"cam"};
  rig.settle();
  rig.tally.update(false);
  ASSERT_EQ(rig.opened.size(), 1u);
  EXPECT_EQ(rig.take(), Writes{"P3=0\nP4=1\n"});

  // The number changes from 1 to 2 on air: the old pin darkens once, in the same write.
  Store::get().settings.tally.arduino = {{1, 3, 4}, {2, 6, 7}};
  Store::get().input("cam")->tallyNumber = 2;
  rig.tally.update(false);
  // Pin 3 was dark already and gets no line. Pins 6 and 7 are new to this port, so both are
  // stated, though 6 is off.
  EXPECT_EQ(rig.take(), Writes{"P4=0\nP6=0\nP7=1\n"});

  // The last input leaves the port: its lit pins get a line each, then a flush.
  Store::get().input("cam")->comPort = "None";
  rig.tally.update(false);
  // Pin 6 was last sent as 0, so 7 is the one lit pin left to darken.
  EXPECT_EQ(rig.take(), Writes{"P7=0\n"});
  EXPECT_EQ(rig.opened[0]->flushes, 1);
  // The record is still there to ask, because the rig and not the tally owns it.
  EXPECT_TRUE(rig.opened[0]->destroyed);
  EXPECT_TRUE(rig.tally.ports().empty());
}

TEST(SerialTally, EveryPinIsWrittenAgainAfterTenSeconds) {
  TallyRig rig;
  TallyRig::wired("cam", "ttyA", 1);
  rig.preview = {"cam"};
  rig.tally.tick();  // the first tick is full
  rig.now += SerialTally::kSettleMs;
  rig.tally.tick();
  EXPECT_EQ(rig.take(), Writes{"P3=1\nP4=0\n"});
  for (int i = 0; i < 15; ++i) {
    rig.now += SerialTally::kTickMs;
    rig.tally.tick();
  }
  EXPECT_EQ(rig.take(), Writes{});  // 9.5 s after the full pass
  // This second takes the clock past ten seconds since the full pass. Nothing about the input has
  // changed, yet both pins are stated again.
  rig.now += 1000;
  rig.tally.tick();
  EXPECT_EQ(rig.take(), Writes{"P3=1\nP4=0\n"});
}

TEST(SerialTally, AFailedOpenWarnsAndIsRetriedAfterFiveSeconds) {
  TallyRig rig;
  rig.openOk = false;
  TallyRig::wired("cam", "ttyGone", 1);
  WarningCapture capture;
  rig.tally.update(false);
  // One millisecond before the retry is due, the second pass must neither make another port object
  // nor repeat the warning.
  rig.now += SerialTally::kRetryMs - 1;
  rig.tally.update(false);
  EXPECT_EQ(rig.opened.size(), 1u);
  EXPECT_EQ(tallyWarnings(capture), QStringList{"Tally: unable to open ttyGone: No such file or directory"});
  rig.now += 1;
  rig.openOk = true;
  rig.tally.update(false);
  // The retry asks the factory for a new port object instead of opening the failed one again.
  EXPECT_EQ(rig.opened.size(), 2u);
  // Settling counts from the open that succeeded. The input is in neither set by then, and the
  // first write still states both pins as 0.
  rig.now += SerialTally::kSettleMs;
  rig.tally.update(false);
  EXPECT_EQ(rig.take(), Writes{"P3=0\nP4=0\n"});
}

TEST(SerialTally, AnUnpluggedPortIsReopenedAndShutdownDarkensTheLights) {
  TallyRig rig;
  TallyRig::wired("cam", "ttyA", 1);
  rig.program = {"cam"};
  rig.settle();
  rig.tally.update(false);
  EXPECT_EQ(rig.take(), Writes{"P3=0\nP4=1\n"});
  rig.last().open = false;  // the board went away
  // The clock has not moved since the last pass, so a port lost after a good open is replaced at
  // once, without the wait that follows a failed open.
  rig.tally.update(false);
  ASSERT_EQ(rig.opened.size(), 2u);
  EXPECT_EQ(rig.take(), Writes{});  // a new settling period
  rig.now += SerialTally::kSettleMs;
  rig.tally.update(false);
  // The same two lines as before the loss: what the old link was told does not count for the new
  // one, so the full state goes out again.
  EXPECT_EQ(rig.take(), Writes{"P3=0\nP4=1\n"});

  rig.tally.darken(200);
  // Pin 3 is dark already, so darkening sends a line for pin 4 alone, then flushes.
  EXPECT_EQ(rig.take(), Writes{"P4=0\n"});
  EXPECT_EQ(rig.last().flushes, 1);
}

// ---- the real port, on a socat pty pair ----

struct PtyPair {
  // Declared first and so destroyed last: the directory holds the links and must outlast the
  // process that made them.
  QTemporaryDir dir;
  QProcess socat;
  QString a, b;
  bool ok = false;

  PtyPair() {
    a = dir.filePath("brvA");
    b = dir.filePath("brvB");
    const QString program = QStandardPaths::findExecutable("socat");
    // Without socat the flag stays false, and the tests that assert it fail instead of skipping.
    if (program.isEmpty()) return;
    socat.start(program, {"-d", "-d", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    // The process starts in the background, so both links have to appear before either end can be
    // opened.
    ok = waitFor([&] { return QFile::exists(a) && QFile::exists(b); }, 30000);
  }
  ~PtyPair() {
    // A test may have ended socat itself to play a lost device; then there is nothing left to
    // stop.
    if (socat.state() != QProcess::NotRunning) {
      socat.terminate();
      socat.waitForFinished(5000);
    }
  }
};

TEST(SerialTallyPort, OnlyTerminalsAndListedPortsAreOpened) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok) << "socat did not make its pty pair";
  QString why;
  // The terminal is reached through a link in a temporary directory, not under a usual serial port
  // name, and is still accepted.
  EXPECT_TRUE(acceptableTallyPort(pty.a, &why)) << why.toStdString();
  for (const QString& name : {QString("/dev/zero"), QString("/etc/passwd"), QString("../../x"),
                              QString(4096, 'x'), QString("/tmp/" + QString(4096, 'y')), QString(),
                              QString("/dev/pts/\n")})
    EXPECT_FALSE(acceptableTallyPort(name, &why)) << name.left(40).toStdString();
  // Each call overwrites the reason, so this is the one for the last name, the path with a line
  // break. /dev/zero fails for another reason, seen in the warning below.
  EXPECT_EQ(why, "not a serial port name");

  // Through the tally: the warning, and nothing opened or written.
  resetProduction();
  Store::get().settings.tally.arduino = {{1, 3, 4}};
  InputState& in = addInput("cam", "cam");
  in.comPort = "/dev/zero";
  in.tallyNumber = 1;
  // The clock and the sets are handed over by reference or address, so they stand before the tally
  // and outlive it.
  int64_t now = 1000000;
  std::set<std::string> program{"cam"}, preview;
  SerialTally tally(Store::get(), [&] { return std::make_pair(&program, &preview); }, &openSerialTallyLink,
                    [&] { return now; });
  WarningCapture capture;
  tally.update(false);
  EXPECT_EQ(tallyWarnings(capture), QStringList{"Tally: unable to open /dev/zero: not a serial port"});
  // A failed open leaves the port's entry in the map with no link in it.
  EXPECT_EQ(tally.ports().at("/dev/zero").port, nullptr);
}

TEST(SerialTallyPort, LinesReachTheBoardAndAFullPtyNeverBlocks) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok) << "socat did not make its pty pair";
  // Non-blocking, so a read with nothing there returns at once and the wait loop can go on.
  // O_NOCTTY keeps the terminal from becoming the test's controlling one.
  const int reader = ::open(pty.b.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto readSome = [reader] {
    char buffer[4096];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
  };

  resetProduction();
  Store::get().settings.tally.arduino = {{1, 3, 4}};
  InputState& in = addInput("cam", "cam");
  in.comPort = pty.a.toStdString();
  in.tallyNumber = 1;
  int64_t now = 1000000;
  std::set<std::string> program, preview{"cam"};
  SerialTally tally(Store::get(), [&] { return std::make_pair(&program, &preview); }, &openSerialTallyLink,
                    [&] { return now; });
  tally.update(false);
  now += SerialTally::kSettleMs;
  tally.update(false);
  QByteArray got;
  // The bytes may arrive in pieces, so they are added up between rounds of events. The comparison
  // is exact: a repeated or extra line would make the wait run out.
  EXPECT_TRUE(waitFor([&] {
    processPending();
    got += readSome();
    return got == "P3=1\nP4=0\n";
  }, 30000)) << got.toStdString();

  // Nobody reads any more: thousands of passes only fill the port's buffer.
  for (int i = 0; i < 20000; ++i) tally.update(true);
  // Must also return although the lines ahead of it cannot drain.
  tally.darken(200);
  ::close(reader);
}

TEST(SerialTallyPort, AnUnpluggedBoardClosesItsPort) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok) << "socat did not make its pty pair";
  std::unique_ptr<TallyLink> link = openSerialTallyLink(pty.a);
  ASSERT_TRUE(link->open()) << link->errorText().toStdString();
  pty.socat.terminate();  // the board's end goes away
  ASSERT_TRUE(pty.socat.waitForFinished(10000));
  // The next writes fail with a resource error, which closes the port so
  // that the tally opens it again.
  EXPECT_TRUE(waitFor([&] {
    link->write("P3=1\n");
    processPending();
    return !link->isOpen();
  }, 30000));
}

}  // namespace
}  // namespace brv::test
