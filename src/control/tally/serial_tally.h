// Tally lights on boards at serial ports. Each input that names a port and
// has a tally number is mapped, through the settings' table of Arduino
// rows, to a preview pin and an on-air pin of that port's board; every
// change of a pin travels as one line "P<pin>=<0|1>\n" at 9600 baud. The
// lines of one pass go to a port in one write, in ascending pin order; a
// port waits two seconds after opening before its first line, a failed one
// is tried again five seconds later, and every ten seconds all pins are
// written again. GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "control/tally/tally_link.h"

namespace brv {

class Store;

class SerialTally : public QObject {
 public:
  using Clock = std::function<int64_t()>;  // wall-clock milliseconds
  using TallySets = std::function<std::pair<const std::set<std::string>*, const std::set<std::string>*>()>;

  static constexpr int kTickMs = 500;
  static constexpr int64_t kFullEveryMs = 10000;
  static constexpr int64_t kRetryMs = 5000;
  static constexpr int64_t kSettleMs = 2000;
  // The highest pin the boards have; rows naming others drive nothing.
  static constexpr int kMaxPin = 69;

  // `tally` gives the program and preview sets of input keys.
  SerialTally(Store& store, TallySets tally, TallyLinkFactory links, Clock now);
  ~SerialTally() override;

  // Starts the 500 ms timer.
  void start();
  // One pass over the inputs and the ports; `full` writes every wanted pin
  // of every live port again.
  void update(bool full);
  // The timer's pass: full when the last full one is more than ten seconds old.
  void tick();
  // Darkens every lit pin of every open port and waits up to `waitMs` for
  // the lines to leave.
  void darken(int waitMs);

  struct TallyPort {
    std::unique_ptr<TallyLink> port;
    int64_t openedMs = 0;
    std::map<int, int> sent;
    bool failed = false;
  };
  const std::map<QByteArray, TallyPort>& ports() const { return ports_; }

 private:
  Store& store_;
  TallySets tally_;
  TallyLinkFactory links_;
  Clock now_;
  std::map<QByteArray, TallyPort> ports_;  // by the UTF-8 name: byte-wise order
  QTimer timer_;
  int64_t lastFullMs_ = 0;
};

}  // namespace brv
