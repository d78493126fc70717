// The Telemost service: keeps the program in one meeting on behalf of
// every Telemost input. It asks the REST front for the way in, joins the
// Goloom session, retries and reconnects, keeps the participants and the
// status, binds each input to a participant stream and tells the session
// which streams and sizes the inputs need. Lives on the GUI thread.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/bounded_network.h"
#include "meetings/telemost/goloom.h"
#include "meetings/telemost/meeting_setup.h"

namespace brv {
class Engine;
struct ViewKind;
}  // namespace brv
namespace brv::meet {
class ReturnAudio;
class ReturnVideo;
}  // namespace brv::meet

namespace brv::telemost {

// The view a return-video choice sends: "Output n" follows that output
// slot's source; "Preview", "MultiView", "MultiView2", "Mix n" and
// "Input <ref>" their views; anything else the program.
ViewKind returnView(const std::string& videoSource, const std::vector<std::string>& outputSources,
                    const std::function<std::string(int)>& mixContext,
                    const std::function<std::string(const std::string&)>& inputKey);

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
  BoundedNetworkAccess networkManager;
  QTimer refreshTimer;
  QTimer retryTimer;
  std::uint64_t joinGeneration = 0;
  int attempts = 0;
  int mediaFailures = 0;
  std::map<std::string, InputBinding> bindings;
  QMetaObject::Connection frameConnection;
  bool videoOn = false;
  std::shared_ptr<meet::ReturnVideo> returnVideo;
  std::unique_ptr<meet::ReturnAudio> returnAudio;
  Engine* const engine;

  void installFeeds();

 private:
  void onState(const QString& state, const QString& reason);
  void onParticipants();
};

// The process's service, null before initService.
Service* service();

}  // namespace brv::telemost
