// The Telemost service: keeps the program in one meeting on behalf of
// every Telemost input. It asks the REST front for the way in, joins the
// Goloom session, retries and reconnects, keeps the participants and the
// status, binds each input to a participant stream and tells the session
// which streams and sizes the inputs need. Lives on the GUI thread.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "meet/telemost/goloom.h"
#include "meet/telemost/meeting_setup.h"

namespace brv::telemost {

class ReturnFeed;

struct InputBinding {
  std::string participantId;
  std::string participantName;
  std::string stream;
  QString cardKey;
  std::string autoTitle;
};

class Service : public QObject {
 public:
  Service();
  ~Service() override;

  void connect();
  void leave();
  void setMuted(bool muted);
  void requestWay();
  void fail(const QString& reason);
  void refreshInputs();
  void startFeeds();
  void stopFeeds();
  void refreshAudioTap();

  MeetingStatus status;
  std::vector<Participant> participants;
  std::uint64_t version = 1;
  MeetingSetup setup;
  bool wanted = false;
  Goloom* goloom = nullptr;
  QNetworkAccessManager networkManager;
  QTimer refreshTimer;
  QTimer retryTimer;
  std::uint64_t joinGeneration = 0;
  int attempts = 0;
  int mediaFailures = 0;
  std::map<std::string, InputBinding> bindings;
  std::unique_ptr<ReturnFeed> returnFeed;

 private:
  void onState(const QString& state, const QString& reason);
  void onParticipants();
};

// The process's service, null before initService.
Service* service();

}  // namespace brv::telemost
