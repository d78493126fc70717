// A Syphon platform inside one process: servers this process publishes are
// listed in the directory (app "Brivane") and their pictures go to this
// process's clients, on the publishing thread. Knobs imitate what servers
// of other applications do: restart with a new UUID, appear twice, stop
// delivering frames, lose their port.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "outputs/netvideo/syphon/syphon_platform.h"

namespace brv::syphon {

class LoopbackPlatform : public Platform {
 public:
  struct ServerState;

  LoopbackPlatform();
  ~LoopbackPlatform() override;

  std::vector<Server> directory() override;
  bool portAlive(const std::string& uuid) override;
  void postAnnounceRequest() override;
  std::unique_ptr<Client> connect(const Server& description, FrameHandler onFrame) override;
  bool available(std::string* error) override;
  std::unique_ptr<PublishedServer> createServer(const std::string& name) override;

  // Knobs, by server name.
  // The server restarts: a new UUID, its clients become invalid.
  void restart(const std::string& name);
  // A second description of the same app and name (another instance).
  void addDuplicate(const std::string& name);
  // Pictures are kept but no frame handler runs.
  void setStalled(const std::string& name, bool stalled);
  // The server's port stops answering.
  void killPort(const std::string& name);
  // A description of another application, with no pictures.
  void addForeign(const Server& description, bool portAlive);
  int announceRequests() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ServerState>> servers_;
  std::vector<std::pair<Server, bool>> foreign_;
  int announces_ = 0;
};

}  // namespace brv::syphon
