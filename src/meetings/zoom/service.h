// The Zoom service: the one object that owns the meeting of all Zoom inputs.
// It starts the plug-in process, accepts its link, reads it on a reader
// thread, follows the meeting, routes participants to inputs and feeds the
// production back into the meeting. Everything but the reader thread, the
// return-notice sender and the return-sound pump runs on the GUI thread.
// Private to the Zoom folder: the rest of the program uses zoom.h.
#pragma once

#include <QObject>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/child_process.h"
#include "meetings/zoom/link/pipe.h"
#include "meetings/zoom/link/shm.h"
#include "meetings/zoom/return_feed.h"
#include "meetings/zoom/zoom.h"

namespace brv {
class Engine;
struct AudioTap;
}  // namespace brv

namespace brv::zoom {

struct InputRoute {
  std::uint32_t participant = 0;
  std::string participantName;
  std::string videoKind;
  std::string videoRes;
  std::uint32_t videoStream = 0;
  std::uint32_t videoUser = 0;
  std::string audioMode;
  std::uint32_t audioUser = 0;
  std::uint32_t audioStream = 0;
  std::string cardKey;
  std::string lastTitle;
};

// The rings the reader thread looks up, shared with it.
struct RingTable {
  std::mutex mutex;
  std::map<std::uint32_t, std::shared_ptr<zipc::Shm>> rings;
  std::map<std::string, std::shared_ptr<zipc::Shm>> pending;
};

class Service : public QObject {
 public:
  explicit Service(Engine& engine);
  ~Service() override;

  // ---- plug-in process ----
  void start();
  void stopPlugin();
  void refreshPluginState();
  void fail(const std::string& text);
  void lost(const std::string& reason);
  void sendJson(const nlohmann::json& object);

  // ---- meeting ----
  void connect();
  void leave();
  void muteSelf(bool on);
  void sendChat(const std::string& text);
  void applySetup(const MeetingSetup& setup, bool rejoin);
  Status status() const;
  Participant participantOf(const std::string& key) const;

  // ---- messages and the join ----
  void handleMessage(const nlohmann::json& message, std::uint64_t generation);
  void startJoin();
  void sendJoin();
  void addNote(const std::string& text);
  void appendChat(const ChatLine& line);

  // ---- routes, rings and return feeds ----
  void refreshInputs();
  bool openRing(std::uint32_t stream, std::uint64_t bytes);
  void onNeed(std::uint32_t stream, std::uint64_t bytes);
  void unsubscribe(InputRoute& route);
  void unsubscribeAudio(InputRoute& route);
  void startReturn();
  void stopReturn();
  void updateReturnFeed();
  void updateReturnSound();
  void onReturnSize(int w, int h);

  void changed() { ++revision_; }

  Engine& engine_;
  Status status_;
  std::vector<Participant> participants_;
  std::vector<std::string> languages_;
  std::vector<ChatLine> chat_;
  std::uint64_t revision_ = 1;
  MeetingSetup setup_;
  bool joinWanted_ = false;
  QTimer refreshTimer_;
  QTimer startTimer_;
  QProcess* process_ = nullptr;
  // Ends the plug-in and whatever it started when it is stopped or when the
  // application ends, however it ends.
  std::unique_ptr<ChildGuard> processGuard_;
  std::mutex linkMutex_;
  std::shared_ptr<zipc::Pipe> link_;
  std::thread reader_;
  std::atomic<std::uint64_t> generation_{0};
  bool ready_ = false;
  bool authed_ = false;
  bool simulating_ = false;
  std::string nameAtJoin_;
  std::string joinToken_;
  std::string recordingToken_;
  std::uint32_t speaker_ = 0;
  int reconnects_ = 0;
  std::map<std::string, InputRoute> routes_;
  std::uint32_t nextStream_ = 1;
  int shmSerial_ = 0;
  std::string shmBase_;
  std::string linkDir_;  // the private folder of the socket
  std::shared_ptr<RingTable> rings_ = std::make_shared<RingTable>();

  // Return feeds.
  std::shared_ptr<zipc::Shm> returnRing_;
  int returnW_ = 1280, returnH_ = 720;
  int askedW_ = 0, askedH_ = 0;
  QMetaObject::Connection hook_;
  bool multiview_ = false;
  std::shared_ptr<ReturnFeed> feed_ = std::make_shared<ReturnFeed>();
  std::mutex soundMutex_;
  std::shared_ptr<AudioTap> tap_;
  std::string tapName_;
  std::atomic<bool> pumpRunning_{false};
  std::thread pump_;

  // Restart delays armed so far (tests read them).
  std::vector<int> armedDelays_;
};

// The process-wide service, or null.
Service* service();

}  // namespace brv::zoom
