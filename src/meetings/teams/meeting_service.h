// The one meeting of all Teams inputs: joins and leaves it, rejoins after a
// drop with a growing delay, turns the client's reports into the status and
// the participant list. The inputs' side (which participant each input
// shows, status cards, titles) and the return feed attach through the
// callbacks.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "meetings/teams/meeting_setup.h"
#include "meetings/teams/teams.h"

namespace brv::teams {

class MeetingService : public QObject {
 public:
  explicit MeetingService(QObject* parent = nullptr);
  ~MeetingService() override;

  // The join action: nothing while the same meeting runs or is pending;
  // otherwise the meeting of `setup` is joined afresh.
  void joinMeeting(const MeetingSetup& setup);
  void leaveMeeting();
  void muteSelf(bool mute);
  void failMeeting(const QString& message);
  // The setup of the running meeting changed without a new link (nothing
  // otherwise): the name
  // applies at the next join, the bit rate at once, the media route by
  // joining again, the return sources by restarting the return feed.
  void updateSetup(const MeetingSetup& setup);

  Status status() const;
  const std::vector<Participant>& participants() const { return participants_; }
  std::uint64_t version() const { return version_; }
  const MeetingSetup& setup() const { return setup_; }
  bool active() const { return active_; }
  Teams& client() { return *client_; }
  // Milliseconds before the next rejoin after `drops` drops in a row.
  static int rejoinDelayMs(unsigned drops);

  std::function<void()> onChanged;
  std::function<void()> startReturn;
  std::function<void()> stopReturn;
  // From the client's picture threads and its mixer thread.
  std::function<void(const std::string& stream, const std::shared_ptr<const VideoFrame>& frame)>
      onVideo;
  std::function<void(const float* samples, size_t frames)> onMixed;

 private:
  friend struct MeetingServiceProbe;  // the tests' view of the inside
  void join();
  void clientState(const std::string& state, const std::string& detail);
  void clientPeers();
  void changed();
  void stopFeed() {
    if (stopReturn) stopReturn();
  }

  Status status_;
  std::vector<Participant> participants_;
  std::uint64_t version_ = 1;
  MeetingSetup setup_;
  bool active_ = false;
  Teams* client_;
  QTimer reconnectTimer_;
  unsigned reconnectAttempts_ = 0;
  unsigned mediaFailures_ = 0;
};

}  // namespace brv::teams
