// The source of "PowerPoint" and "PDF" inputs: the deck is loaded on a
// thread of its own (a title card shows meanwhile), then one slide at a time
// is drawn on a 1920 x 1080 canvas, advanced by the slide-show settings and
// blended with their transition. A deck saved again while the input lives
// is loaded again beside the one shown, which stays on air until the new
// one is ready; the same slide is then cut to in the new deck.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/sources/source.h"
#include "sources/base/settled_file.h"
#include "sources/presentation/slide_loader.h"
#include "sources/presentation/slide_video.h"

class QFile;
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
  // The slides a load found, opened for drawing.
  struct OpenedDeck {
    QList<QString> files;
    std::shared_ptr<QFile> pdfFile;  // what `pdf` reads, for a remote caller's deck
    std::unique_ptr<QPdfDocument> pdf;
    int count = 0;
    QString error;
  };
  static OpenedDeck openDeck(const presentation::SlideSet& slides);
  // Starts loading the deck again when its file was written again, and
  // puts a finished reload on air.
  void followFile(double t);
  void takeReload(presentation::SlideSet fresh);
  void reportReady();
  QImage renderSlide(int k, QRect* slideRect = nullptr);
  void startVideos(int k);
  void stopVideos();
  void updateVideos(double t);
  void publishCard(const QString& title, const QString& detail);

  const QString path_;
  // The remote callers' folders the deck is judged in when a remote caller
  // made the input; nothing for the operator's.
  const std::optional<QStringList> remoteFolders_;
  std::shared_ptr<LoadJob> job_ = std::make_shared<LoadJob>();
  SettledFileWatch watch_;
  std::shared_ptr<LoadJob> reload_;  // a load of the deck saved again, while it runs
  bool cutNext_ = false;             // the next slide drawn comes without a transition
  mutable std::mutex mutex_;
  presentation::SlideSet slides_;
  bool loaded_ = false;
  bool ready_ = false;
  bool failed_ = false;
  bool indexChanged_ = true;
  QList<QString> files_;
  std::shared_ptr<QFile> pdfFile_;  // outlives pdf_, which reads it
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
