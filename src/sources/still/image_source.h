// The "Image" input: a still or animated image file, decoded on a loader
// thread, reloaded when the file changes on disk and animated by the
// engine's frame clock.
//
// A change on disk is confirmed by two checks at least 250 ms apart that see
// the same modification time and size; the old picture stays until the new
// first frame is published. Only regular files are read (a pipe or a device
// would block the loader and then whoever joins it). A remote caller's file
// is judged as it is opened, and read from that open file.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/sources/source.h"
#include "sources/base/settled_file.h"

namespace brv {

class ImageSource : public Source {
 public:
  explicit ImageSource(const InputState& input);
  ~ImageSource() override;

  void start() override;
  void update(double nowMs, const InputState& input) override;

  // Starts a load of the file; a reload that reads nothing keeps the frames.
  void load(bool reload);
  // Waits until a running load has finished.
  void waitForLoader();

 private:
  void loaderMain(bool reload);

  SettledFileWatch watch;
  std::atomic<bool> loading{false};
  std::atomic<bool> reloadFailed{false};
  const QString path;
  // Set for a remote caller's input: the folders its file must lie in.
  const std::optional<QStringList> remoteFolders;
  QList<QImage> frames;
  QList<std::int32_t> delays;  // ms
  std::int64_t index = 0;
  double nextFrameMs = 0;
  std::thread loader;
  std::mutex mutex;  // guards the staged lists
  std::atomic<bool> ready{false};
  QList<QImage> stagedFrames;
  QList<std::int32_t> stagedDelays;
};

}  // namespace brv
