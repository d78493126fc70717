// The one meeting of all Jitsi inputs: joins and leaves it, rejoins after a
// drop, keeps the status and the participant list the windows and the
// state route show. The inputs' side (which participant each input shows,
// status cards, titles) and the return feeds attach to it.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "app/bounded_network.h"
#include "meetings/jitsi/meeting_setup.h"
#include "meetings/jitsi/session.h"

namespace brv::jitsi {

class MeetingService : public QObject {
 public:
  MeetingService(QObject* parent = nullptr);
  ~MeetingService() override;

  // Joins the meeting of `setup` (nothing when already in or joining it).
  void joinMeeting(const MeetingSetup& setup);
  void leaveMeeting();
  void muteSelf(bool mute);
  void fail(const QString& message);
  // The running meeting's setup changed without a new link.
  void updateSetup(const MeetingSetup& setup) { setup_ = setup; changed(); }
  // Joins the same meeting again (the media route changed).
  void rejoin();

  Status status() const;
  const std::vector<Participant>& participants() const { return participants_; }
  std::uint64_t version() const { return version_; }
  const MeetingSetup& setup() const { return setup_; }
  bool wanted() const { return wanted_; }
  Jitsi& client() { return *client_; }

  // Called after every change the inputs must follow.
  std::function<void()> onChanged;
  // The return feeds: started on "connected", stopped on every close,
  // leave, failure and rejoin.
  std::function<void()> startReturn;
  std::function<void()> stopReturn;

 private:
  void requestWay();
  void clientState(const std::string& state, const std::string& reason);
  void clientParticipants();
  void changed();

  Status status_;
  std::vector<Participant> participants_;
  std::uint64_t version_ = 1;
  MeetingSetup setup_;
  bool wanted_ = false;
  Jitsi* client_;
  BoundedNetworkAccess network_;
  QTimer rejoinTimer_;
  std::uint64_t generation_ = 0;
  int attempt_ = 0;
  int mediaFailures_ = 0;
};

}  // namespace brv::jitsi
