// The "Photos" input, a slide show of still images with timed advance and
// animated transitions, and the "ImageSequence" input of numbered stills,
// played as video at a fixed rate. Images are decoded on the engine's thread
// when first needed and kept in two small caches (decoded and fitted). A
// picture file written again is decoded again: the one shown once the file
// has settled, a cached one as it comes back on screen.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>

#include "engine/sources/source.h"
#include "sources/base/settled_file.h"

namespace brv {

class PhotosSource : public Source {
 public:
  PhotosSource(const InputState& input, QList<QString> files, bool sequence, double fps);
  ~PhotosSource() override;

  void play() override;
  void pause() override;
  void seek(double ms) override;
  void setLoop(bool loop) override;
  double position() const override;
  double duration() const override;
  bool playing() const override { return isPlaying; }
  void selectIndex(int index) override;
  int itemCount() const override { return static_cast<int>(files.size()); }
  void start() override;
  void update(double nowMs, const InputState& state) override;

  // The decoded image of the index (null when unreadable), cached.
  const QImage& image(int index);
  // The image fitted to 1920 by 1080 on black, cached.
  const QImage& fitted(int index);

  // Figures for tests.
  std::size_t decodedCount() const { return imageCache.size(); }
  std::size_t fittedCount() const { return fittedCache.size(); }
  int currentIndex() const { return current; }

 private:
  void updateSequence(double nowMs);
  void updateSlideShow(double nowMs, const InputState& state);
  // Forgets the shown picture when its file was written again.
  void followShownFile(double nowMs);
  void forget(int index);
  // Forgets the index's pictures when its file changed since it was read.
  void dropIfWritten(int index);

  const QList<QString> files;
  // Set for a remote caller's input: the folders each picture must lie in
  // as it is opened.
  const std::optional<QStringList> remoteFolders;
  const bool sequence;
  const double fps;
  std::map<int, QImage> imageCache;
  std::map<int, QImage> fittedCache;
  std::map<int, FileStamp> decodedStamps;  // each decoded file as it was read
  SettledFileWatch shownFile;
  int watchedIndex = -1;
  std::int32_t current = 0;
  std::int32_t previous = -1;
  double transitionStartMs = 0;  // 0: begin at the next update
  double lastAdvanceMs = 0;      // 0: restart the timer at the next update
  bool isPlaying = false;
  bool looping = false;
  bool dirty = true;
};

}  // namespace brv
