// The "Desktop" input (also an NDI or OMT input naming a desktop source): a
// whole screen, or one application window. Windows saved with this
// platform's target are followed by the window capture stream, which finds
// the window again after it was closed and reopened; windows saved on other
// platforms are looked up once by title.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sources/source.h"
#include "state/input_state.h"

class QTimer;

namespace brv {

namespace wincap {
class Stream;
}
namespace x11 {
class ScreenStream;
}

struct DesktopTarget {
  std::string id;    // the text saved in the input's desktopSourceId
  std::string name;  // what the operator sees
  bool isWindow = false;
  std::uint32_t windowId = 0;
};

// The screens ("Display1 (name)", ...) then the windows, front-most first.
std::vector<DesktopTarget> listDesktopTargets(std::string* error);

class DesktopSource : public QObject, public Source {
 public:
  explicit DesktopSource(const InputState& input);
  ~DesktopSource() override;

  bool playing() const override { return true; }
  bool live() const override { return true; }
  void start() override;
  void startNative();

  bool waitingForWindow() const { return waitingForWindow_; }
  QTimer* retryTimer() const { return retryTimer_; }
  wincap::Stream* nativeStream() const { return native_.get(); }

 private:
  void report(const std::optional<std::string>& error);
  void startWindowByTitle(const std::string& title);
  void startScreen(const std::string& target);
  void nativeFrame(std::shared_ptr<const VideoFrame> frame);

  const InputState settings_;
  std::unique_ptr<x11::ScreenStream> screen_;
  std::unique_ptr<wincap::Stream> native_;
  QTimer* retryTimer_ = nullptr;
  std::atomic<int> lastWidth_{0};
  std::atomic<int> lastHeight_{0};
  bool waitingForWindow_ = false;
};

}  // namespace brv
