// The source of "PowerPoint" and "PDF" inputs: the deck is loaded on a
// thread of its own (a title card shows meanwhile), then one slide at a time
// is drawn on a 1920 x 1080 canvas, advanced by the slide-show settings and
// blended with their transition.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/sources/source.h"
#include "sources/presentation/slide_loader.h"
#include "sources/presentation/slide_video.h"

class QPdfDocument;

namespace brv::presentation {

class PresentationSource : public Source {
 public:
  explicit PresentationSource(const InputState& input);
  ~PresentationSource() override;

  void play() override;
  void pause() override;
  void restart() override;
  void seek(double ms) override;
  double position() const override;
  double duration() const override;
  bool playing() const override { return playing_; }
  void selectIndex(int index) override;
  int itemCount() const override;
  brv::SlideSet slides() override;
  void start() override;
  void update(double nowMs, const InputState& input) override;

  // What the presenter view reads, each under the source's lock: the shown
  // slide (wrapped; -1 before the deck is ready), the picture of slide k
  // fitted into `size` (null when there is none; the last six sizes asked
  // are kept) and the notes of slide k.
  int currentSlide() const;
  QImage slidePicture(int k, QSize size);
  QString slideNotes(int k) const;

  // The slide shown on the canvas after wrapping the index.
  static int wrapIndex(int index, int count);

 private:
  QImage renderSlide(int k, QRect* slideRect = nullptr);
  void startVideos(int k);
  void stopVideos();
  void updateVideos(double t);
  void publishCard(const QString& title, const QString& detail);

  const QString path_;
  std::shared_ptr<LoadJob> job_ = std::make_shared<LoadJob>();
  mutable std::mutex mutex_;
  presentation::SlideSet slides_;
  bool loaded_ = false;
  bool ready_ = false;
  bool failed_ = false;
  bool indexChanged_ = true;
  QList<QString> files_;
  std::unique_ptr<QPdfDocument> pdf_;
  int count_ = 0;
  int index_ = 0;
  QImage previous_, current_;
  double transitionStart_ = 0;
  double slideStart_ = 0;
  bool transitioning_ = false;
  bool playing_ = true;
  bool started_ = false;
  std::vector<std::pair<QString, QImage>> previewCache_;
  QImage composite_;
  QRect slideRect_{0, 0, 1920, 1080};
  int videoSlide_ = -1;
  std::vector<SlideVideoPlayer> players_;
};

}  // namespace brv::presentation
