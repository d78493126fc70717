// The source of a "Syphon" input: bound to one server through a client of
// the platform, found again by app and name when the server restarts, and
// every new picture of the server copied into a frame.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "engine/sources/source.h"
#include "outputs/netvideo/syphon/syphon_platform.h"

class QString;

namespace brv::syphon {

// Shared by a source and the frame handlers of its clients; `owner` is null
// once the source is going away.
struct Rx {
  std::mutex mutex;
  class SyphonSource* owner = nullptr;
};

class SyphonSource : public Source {
 public:
  explicit SyphonSource(const InputState& input);
  ~SyphonSource() override;

  bool playing() const override { return true; }
  bool live() const override { return true; }
  void start() override { connect(); }
  void update(double nowMs, const InputState& input) override;
  std::int64_t droppedFrames() const override { return refused_.load(); }

  bool bound() const { return client_ != nullptr; }
  const std::string& boundUuid() const { return boundUuid_; }
  const Server& target() const { return target_; }
  const std::string& label() const { return label_; }

  // Always with the rx mutex held.
  void deliver(Client& client);

 private:
  void connect();
  void unbind();
  void showCard(const QString& message);
  void notRunning();

  Server target_;
  std::string label_;
  std::shared_ptr<Rx> rx_;
  std::unique_ptr<Client> client_;
  std::string boundUuid_;
  std::atomic<std::int64_t> lastFrameUs_{0};
  double lastCheckMs_ = -1e9;
  double lastProbeMs_ = -1e9;
  double lastFps_ = 0;
  bool errorShown_ = false;
  const Surface* cachedSurface_ = nullptr;  // the surface last read (identity only)
  std::atomic<int> width_{0}, height_{0};
  std::atomic<std::int64_t> refused_{0};
  bool refusalLogged_ = false;
};

// The source factory of the type "Syphon".
std::unique_ptr<Source> makeInput(const InputState& input);

}  // namespace brv::syphon
