// One protocol's network outputs: the wanted senders from the settings and
// the production, exactly one running sender per wanted plan, and the
// compositor frame hook that captures each video sender's view and queues
// the frames to it.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/view_kind.h"
#include "outputs/netvideo/netout/sender.h"
#include "outputs/netvideo/netout/sender_plan.h"

namespace brv {
class Compositor;
}

namespace brv::netout {

using SenderFactory = std::function<std::unique_ptr<Sender>(const SenderPlan&, std::string* error)>;
using AvailabilityCheck = std::function<bool(std::string* error)>;

// What the controller uses of the rest of the program.
struct ControllerServices {
  Compositor* compositor = nullptr;                         // captures and the frame hook
  std::function<ViewKind(int slot)> viewForSlot;            // an output slot's view
  std::function<bool(int slot, int& w, int& h)> sizeForSlot;  // false: the program size
  std::function<void(int change)> multiview;                // +1 / -1 multiview users
  std::function<bool()> makeCurrent;                        // the GPU context, before a release
};

class OutputController : public QObject {
 public:
  struct Feed {
    std::string id, captureId;
    std::shared_ptr<Sender> sender;
    ViewKind view;
    int width = 0, height = 0;  // 0: the program size at capture time
    CaptureFormat format = CaptureFormat::Uyvy;
    bool straightAlpha = false;
    bool surfaces = false;
  };
  struct Shared {
    std::mutex mutex;
    Compositor* compositor = nullptr;
    std::vector<Feed> feeds;
    std::map<std::string, Frame> frames;  // one scratch frame per sender
  };

  OutputController(QObject* parent, std::string name, Proto proto, SenderFactory factory,
                   AvailabilityCheck available, ControllerServices services);
  ~OutputController() override;

  // The body of the frame hook; render thread.
  static void frame(Shared& shared, long long frameNumber, double fps);
  // Frame rate as a fraction: whole rates over 1, others over 1001.
  static std::pair<int, int> rateFraction(double fps);

  const std::map<std::string, std::shared_ptr<Sender>>& senders() const { return senders_; }
  const std::vector<std::string>& errors() const { return errors_; }
  std::shared_ptr<Shared> shared() const { return shared_; }
  std::vector<NetSenderStats> stats() const;

  void reconcile();
  void publish();
  void shutdown();

 private:
  void onChanged();
  void stopSender(const std::string& id);
  void setHold(const std::string& id, bool hold);
  void warn(const std::string& message) const;

  std::string name_;
  Proto proto_;
  SenderFactory factory_;
  AvailabilityCheck available_;
  ControllerServices services_;
  std::map<std::string, std::shared_ptr<Sender>> senders_;
  std::map<std::string, std::string> keys_;
  std::map<std::string, SenderPlan> plans_;
  std::map<std::string, bool> holds_;
  std::set<std::string> failedKeys_;
  std::vector<std::string> errors_;
  bool offFlag_ = false;
  bool quitting_ = false;
  bool destroying_ = false;
  std::shared_ptr<Shared> shared_;
};

}  // namespace brv::netout
