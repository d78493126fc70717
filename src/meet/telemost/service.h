// The Telemost service: keeps the program in one meeting on behalf of
// every Telemost input. It asks the REST front for the way in, joins the
// Goloom session, retries and reconnects, keeps the participants and the
// status, binds each input to a participant stream and tells the session
// which streams and sizes the inputs need. Lives on the GUI thread.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "meet/telemost/goloom.h"
#include "meet/telemost/meeting_setup.h"

namespace brv {
class Engine;
struct AudioTap;
}  // namespace brv

namespace brv::telemost {

struct ReturnFeed;

struct InputBinding {
  std::string participantId;
  std::string participantName;
  std::string stream;
  QString cardKey;
  std::string autoTitle;
};

class Service : public QObject {
 public:
  explicit Service(Engine* engine);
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
  void configureReturnVideo();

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
  QMetaObject::Connection frameConnection;
  bool videoOn = false;
  bool multiviewHeld = false;
  std::shared_ptr<ReturnFeed> returnFeed;
  std::mutex tapMutex;
  std::shared_ptr<AudioTap> audioTap;
  std::string tapName;
  std::atomic<bool> audioRunning{false};
  std::thread audioThread;
  Engine* const engine;

  void installFrameHook();
  void pump();

 private:
  void onState(const QString& state, const QString& reason);
  void onParticipants();
};

// The process's service, null before initService.
Service* service();

}  // namespace brv::telemost
