// Camera tally: a camera whose PTZ settings ask for it shows the program
// tally on its lamp (its own input or one of its PTZ virtual inputs on
// program). A state counts as shown only once its message left; a camera
// whose lamp may be wrong is sent again every five seconds until it is not.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace brv {
class Store;
}

namespace brv::ptz {

class Tally : public QObject {
 public:
  using ProgramKeys = std::function<const std::set<std::string>&()>;
  static constexpr int kRetryMs = 5000;

  Tally(Store& store, ProgramKeys program);

  // Sends the lamp state of every tally camera whose shown state differs;
  // a camera whose last send failed waits for the retry.
  void update();
  // The five-second retry: failed cameras are tried again.
  void retry();
  bool retrying() const { return retryTimer_.isActive(); }

 private:
  struct Lamp {
    std::optional<bool> shown;  // the last state known to have left
    bool sending = false;       // a message is on its way
    bool failed = false;        // the last one did not leave: wait for the retry
  };
  void send(const std::string& key, bool on);

  Store& store_;
  ProgramKeys program_;
  std::map<std::string, Lamp> lamps_;
  QTimer retryTimer_;
};

}  // namespace brv::ptz
