/*
 * Shows a slide deck as a video source. A loader thread turns the file into slide images or a PDF,
 * and update(), called with the current time, takes the result, advances slides, renders the
 * current one, runs transitions and then lays videos over it. When the file changes on disk a
 * second load runs while the old deck stays up, and its result is swapped in on success. The mutex
 * guards the deck, index and preview cache shared with the query methods; the loader hands over
 * through a job with its own lock.
 */
#include "sources/presentation/presentation_source.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QtDebug>

#include "app/remote_address.h"
#include "app/safe_path.h"
#include "engine/mix/audio_types.h"
#include "sources/media/media_source.h"
#include "sources/presentation/deck_files.h"
#include "sources/presentation/title_card.h"
#include "sources/still/slide_show.h"
#include "state/input_origin.h"
#include "state/input_state.h"
#include "state/slide_show_settings.h"

namespace brv::presentation {

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

}  // namespace

PresentationSource::PresentationSource(const InputState& input)
    : Source(input),
      path_(QString::fromStdString(input.source.path.value_or(std::string()))),
      remoteFolders_(inputOrigin(input.source).remote() ? std::optional(remoteMediaFolders())
                                                        : std::nullopt),
      index_(input.selectedIndex) {
  // Videos on slides write their sound into this source's ring, so it is made before any of them
  // can start.
  if (isPptxFamily(path_)) ensureAudioRing(2, 96000);
}

PresentationSource::~PresentationSource() { players_.clear(); }

// Maps any index into the deck, negative ones too: with 5 slides, -1 gives 4 and 7 gives 2. The
// second modulo is needed because C++ keeps the sign of the dividend.
int PresentationSource::wrapIndex(int index, int count) {
  if (count < 1) return 0;
  return ((index % count) + count) % count;
}

void PresentationSource::publishCard(const QString& title, const QString& detail) {
  publishImage(titleCard(title, detail));
}

void PresentationSource::start() {
  if (started_) return;
  started_ = true;
  publishCard(QString::fromUtf8("Loading presentation\u2026"), QString());
  watch_.watch(path_);
  const std::shared_ptr<LoadJob> job = job_;
  const QString path = path_;
  const QString root = cacheRoot();
  const ConvertOptions options = defaultConvertOptions();
  // The lambda captures copies and a shared job but not this object, so the loader does not depend
  // on the source staying alive.
  startLoader([job, path, root, options, folders = remoteFolders_] {
    loadPresentation(job, path, root, options, folders);
  });
}

// Opens a loaded result without touching the deck being shown, so a reload that fails leaves it as
// it was. An empty slide folder name means the pages come from the PDF. On failure the returned
// error is set.
PresentationSource::OpenedDeck PresentationSource::openDeck(const presentation::SlideSet& slides) {
  OpenedDeck deck;
  deck.error = slides.error;
  if (!deck.error.isEmpty()) return deck;
  if (slides.slideDir.isEmpty()) {
    deck.pdf = std::make_unique<QPdfDocument>();
    deck.pdfFile = slides.pdfFile;
    QPdfDocument::Error opened;
    if (deck.pdfFile) {
      // A file on disk is read whole at once, as a name is.
      deck.pdf->load(deck.pdfFile.get());
      // Loading from a device returns nothing, so the outcome is read from error().
      opened = deck.pdf->error();
    } else {
      opened = deck.pdf->load(slides.pdfPath);
    }
    if (opened != QPdfDocument::Error::None || deck.pdf->pageCount() < 1) {
      deck.pdf.reset();
      deck.error = "The PDF cannot be opened";
    } else {
      deck.count = deck.pdf->pageCount();
    }
  } else {
    deck.files = slideFiles(slides.slideDir);
    deck.count = static_cast<int>(deck.files.size());
    if (deck.count < 1) deck.error = "The presentation has no slides to show";
  }
  return deck;
}

void PresentationSource::reportReady() {
  if (!onInfo) return;
  SourceInfo info;
  info.width = kWidth;
  info.height = kHeight;
  info.hasAudio = slides_.pptx.hasVideos;
  info.clearError = true;
  onInfo(info);
}

// Runs at the start of each update. A pending reload is looked at first, and until it is finished
// no other one starts. It takes the mutex itself, so the caller must not hold it.
void PresentationSource::followFile(double t) {
  if (reload_) {
    presentation::SlideSet fresh;
    {
      std::lock_guard<std::mutex> jobLock(reload_->mutex);
      if (!reload_->done) return;
      fresh = std::move(reload_->result);
    }
    reload_.reset();
    takeReload(std::move(fresh));
    return;
  }
  {
    // The first load reads the file as it is; a change before it ends is
    // seen afterwards.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_) return;
  }
  if (!watch_.changed(t)) return;
  reload_ = std::make_shared<LoadJob>();
  const std::shared_ptr<LoadJob> job = reload_;
  const QString path = path_;
  const QString root = cacheRoot();
  const ConvertOptions options = defaultConvertOptions();
  startLoader([job, path, root, options, folders = remoteFolders_] {
    loadPresentation(job, path, root, options, folders);
  });
}

// The new deck is opened before the mutex is taken, then all its parts are swapped together, so
// other callers never see a page count from one version with files of another.
void PresentationSource::takeReload(presentation::SlideSet fresh) {
  OpenedDeck deck = openDeck(fresh);
  const QString name = QFileInfo(path_).fileName();
  if (!deck.error.isEmpty()) {
    bool failed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failed = failed_;
    }
    // The deck on air stays; a deck that could not be shown before shows
    // why the new one cannot either.
    qWarning().noquote() << QString("Presentation %1 changed on disk: %2").arg(name, deck.error);
    if (!failed) return;
    publishCard("PowerPoint", deck.error);
    if (onInfo) {
      SourceInfo info;
      info.error = deck.error.toStdString();
      onInfo(info);
    }
    return;
  }
  qInfo().noquote() << QString("Presentation %1 changed on disk: slides by %2")
                           .arg(name, fresh.origin.isEmpty() ? QString("nothing") : fresh.origin);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slides_ = std::move(fresh);
    files_ = std::move(deck.files);
    pdf_ = std::move(deck.pdf);
    pdfFile_ = std::move(deck.pdfFile);
    count_ = deck.count;
    failed_ = false;
    // Cache keys hold only slide number and size, so pictures of the old version would otherwise
    // be returned for the new one.
    previewCache_.clear();
    indexChanged_ = true;
    // The new version replaces the old picture directly, without a transition.
    cutNext_ = true;
  }
  reportReady();
}

void PresentationSource::play() {
  playing_ = true;
  // Zero marks the slide's time as not started; the next update puts its own time there, so the
  // slide gets its full duration from then.
  slideStart_ = 0;
  for (SlideVideoPlayer& p : players_) {
    p.ended = false;
    p.media->play();
  }
}

void PresentationSource::pause() {
  playing_ = false;
  for (SlideVideoPlayer& p : players_) p.media->pause();
}

void PresentationSource::restart() {
  for (SlideVideoPlayer& p : players_) {
    p.ended = false;
    p.media->restart();
    if (playing_) p.media->play();
  }
}

void PresentationSource::seek(double ms) {
  for (SlideVideoPlayer& p : players_) {
    p.ended = false;
    p.media->seek(ms);
    if (playing_) p.media->play();
  }
}

// The first player speaks for the slide; without videos the position is 0.
double PresentationSource::position() const {
  return players_.empty() ? 0 : players_.front().media->position();
}

double PresentationSource::duration() const {
  return players_.empty() ? 0 : players_.front().media->duration();
}

void PresentationSource::selectIndex(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored as given, since the slide count may not be known yet. It is wrapped where it is used.
  index_ = index;
  indexChanged_ = true;
  slideStart_ = 0;
}

int PresentationSource::itemCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

brv::SlideSet PresentationSource::slides() {
  std::lock_guard<std::mutex> lock(mutex_);
  brv::SlideSet set;
  set.images = files_;
  if (files_.isEmpty() && pdf_) {
    set.document = slides_.pdfPath;
    set.documentFile = pdfFile_;
  }
  return set;
}

int PresentationSource::currentSlide() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ready_ && !failed_ && count_ > 0 ? wrapIndex(index_, count_) : -1;
}

// Notes delivered with the slides win over those read from the pptx. The pptx list includes hidden
// slides, so when its length differs from the slide count, k is counted over the visible ones:
// with the second of four hidden, k = 1 returns the third slide's notes.
QString PresentationSource::slideNotes(int k) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (k < 0 || !ready_) return {};
  if (!slides_.notes.isEmpty()) return k < slides_.notes.size() ? slides_.notes[k].trimmed() : QString();
  const auto& notes = slides_.pptx.notes;
  if (notes.empty()) return {};
  if (static_cast<int>(notes.size()) == count_) return k < count_ ? notes[k] : QString();
  int shown = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i < slides_.pptx.hidden.size() && slides_.pptx.hidden[i]) continue;
    if (shown++ == k) return notes[i];
  }
  return {};
}

// Fits slide k into a black canvas of the fixed output size and reports where it landed, which
// startVideos needs to place videos. A 4:3 page of 720 by 540 points becomes 1440 by 1080 with 240
// pixels of black on each side.
QImage PresentationSource::renderSlide(int k, QRect* slideRect) {
  QImage slide;
  bool pdfPage = false;
  if (files_.isEmpty() && pdf_) {
    const QSizeF points = pdf_->pagePointSize(k);
    QSize size(kWidth, kHeight);
    if (points.width() > 0 && points.height() > 0)
      size = points.scaled(QSizeF(kWidth, kHeight), Qt::KeepAspectRatio).toSize();
    slide = pdf_->render(k, size);
    pdfPage = true;
  } else if (k < files_.size()) {
    slide = QImage(files_[k]);
  }
  QImage canvas(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
  canvas.fill(Qt::black);
  if (slide.isNull()) return canvas;
  const QSize fitted = slide.size().scaled(kWidth, kHeight, Qt::KeepAspectRatio);
  const QRect rect((kWidth - fitted.width()) / 2, (kHeight - fitted.height()) / 2, fitted.width(),
                   fitted.height());
  QPainter p(&canvas);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Rendered PDF pages are transparent where nothing is painted, so without this the black canvas
  // would show through as the paper.
  if (pdfPage) p.fillRect(rect, Qt::white);
  p.drawImage(rect, slide);
  if (slideRect) *slideRect = rect;
  return canvas;
}

// Gives a preview fitted into the size, or a null image when there is no such slide. It works
// under the mutex throughout, so the deck cannot be swapped while a page is rendered.
QImage PresentationSource::slidePicture(int k, QSize size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ready_ || failed_ || k < 0 || k >= count_) return {};
  const QString key = QString("%1|%2x%3").arg(k).arg(size.width()).arg(size.height());
  for (const auto& [cached, picture] : previewCache_)
    if (cached == key) return picture;
  QImage picture;
  if (!files_.isEmpty()) {
    picture = QImage(files_[k]);
  } else if (pdf_) {
    const QSizeF points = pdf_->pagePointSize(k);
    const QSize renderSize = points.width() > 0 && points.height() > 0
                                 ? points.scaled(QSizeF(size), Qt::KeepAspectRatio).toSize()
                                 : size;
    const QImage page = pdf_->render(k, renderSize);
    if (!page.isNull()) {
      picture = QImage(page.size(), QImage::Format_RGB32);
      picture.fill(Qt::white);
      QPainter(&picture).drawImage(0, 0, page);
    }
  }
  if (picture.isNull()) return {};
  picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  previewCache_.emplace_back(key, picture);
  // The oldest entry added goes first, whether or not it was used recently.
  if (previewCache_.size() > 6) previewCache_.erase(previewCache_.begin());
  return picture;
}

// Works in a fixed order: follow the file, take the first load, advance the index, render a
// changed slide, run the transition, then the videos. Times are in milliseconds.
void PresentationSource::update(double t, const InputState& input) {
  followFile(t);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!loaded_) {
    std::lock_guard<std::mutex> jobLock(job_->mutex);
    if (job_->done) {
      // Taken, not copied: a copy left in the job would hold the deck's
      // cache folder for the source's life, past a newer version.
      slides_ = std::move(job_->result);
      loaded_ = true;
    }
  }
  if (loaded_ && !ready_) {
    // Set before the deck is opened, so a deck that fails is tried and reported once and not on
    // each update.
    ready_ = true;
    qInfo().noquote() << QString("Presentation %1: slides by %2%3")
                             .arg(QFileInfo(path_).fileName(),
                                  slides_.origin.isEmpty() ? QString("nothing") : slides_.origin,
                                  slides_.pptx.hasVideos ? QString(", with videos") : QString());
    OpenedDeck deck = openDeck(slides_);
    files_ = std::move(deck.files);
    pdf_ = std::move(deck.pdf);
    pdfFile_ = std::move(deck.pdfFile);
    count_ = deck.count;
    const QString error = deck.error;
    if (!error.isEmpty()) {
      failed_ = true;
      lock.unlock();
      publishCard("PowerPoint", error);
      if (onInfo) {
        SourceInfo info;
        info.error = error.toStdString();
        onInfo(info);
      }
      return;
    }
    indexChanged_ = true;
    reportReady();
  }
  if (!ready_ || failed_ || count_ < 1) return;
  const SlideShow show = SlideShow::of(input);
  bool advanced = false;
  // With automatic advance off the start time keeps moving along, so switching it on later gives
  // the current slide its full time.
  if (slideStart_ == 0 || show.slideSeconds <= 0) {
    slideStart_ = t;
  } else if (playing_ && t - slideStart_ >= show.slideSeconds * 1000) {
    slideStart_ = t;
    index_ = (index_ + 1) % count_;
    indexChanged_ = true;
    advanced = true;
  }
  const bool changed = indexChanged_;
  indexChanged_ = false;
  // The flag is cleared on each pass, so a cut asked for by a reload applies to that one change
  // only.
  const bool cut = std::exchange(cutNext_, false) && changed;
  const int index = index_, count = count_;
  // The index and count were copied under the lock, so the slow rendering below does not hold up
  // callers such as selectIndex.
  lock.unlock();
  if (advanced && onIndex) onIndex(wrapIndex(index, count));

  if (changed) {
    if (!players_.empty()) {
      stopVideos();
      if (onInfo) {
        SourceInfo info;
        info.duration = 0;
        onInfo(info);
      }
    }
    const int k = wrapIndex(index, count);
    const QImage canvas = renderSlide(k, &slideRect_);
    // When videos were running, the transition starts from the picture with their last frames on
    // it and not from the bare slide.
    previous_ = composite_.isNull() ? current_ : composite_;
    composite_ = QImage();
    current_ = canvas;
    transitionStart_ = t;
    // Remembered here but started only further down, after the transition has ended.
    videoSlide_ = k;
    if (!previous_.isNull() && !cut && show.slideEffect != "Cut" && show.slideEffectMs > 0) {
      transitioning_ = true;
    } else {
      transitioning_ = false;
      publishImage(current_);
    }
  }
  if (transitioning_) {
    // With an effect of 500 ms, 125 ms after the change gives 0.25. The floor of 1 rules out a
    // division by zero.
    const double progress = (t - transitionStart_) / std::max(show.slideEffectMs, 1.0);
    if (progress >= 1) {
      transitioning_ = false;
      publishImage(current_);
    } else {
      publishImage(composeSlides(previous_, current_, show.slideEffect, std::max(progress, 0.0)));
      return;
    }
  }
  if (videoSlide_ >= 0) {
    startVideos(videoSlide_);
    videoSlide_ = -1;
  }
  if (!players_.empty()) updateVideos(t);
}

void PresentationSource::stopVideos() {
  players_.clear();
  // Drops sound still queued from the old slide, so it is not heard over the next one.
  if (auto ring = audioRing.load()) ring->flush();
}

// Creates a player for each video of slide k, matching slides to the video list as slideNotes does
// for notes. Call it with the players cleared, because the first one created gets the sound.
void PresentationSource::startVideos(int k) {
  const PptxSlideInfo& info = slides_.pptx;
  if (!info.hasVideos) return;
  const std::vector<SlideVideo>* list = nullptr;
  if (static_cast<int>(info.videos.size()) == count_) {
    if (k < count_) list = &info.videos[k];
  } else {
    int shown = 0;
    for (std::size_t i = 0; i < info.videos.size(); ++i) {
      if (i < info.hidden.size() && info.hidden[i]) continue;
      if (shown++ == k) {
        list = &info.videos[i];
        break;
      }
    }
  }
  if (!list || list->empty()) return;
  // Frames are painted onto this copy, so current_ stays the slide without videos.
  composite_ = current_;
  for (const SlideVideo& v : *list) {
    const QRect rect = videoRect(v.x, v.y, v.w, v.h, slideRect_, composite_.rect());
    if (rect.isEmpty()) continue;
    SlideVideoPlayer player;
    player.state.key = key + "|slide-video";
    player.state.type = "Video";
    player.state.loop = v.loop;
    if (v.trimStart > 0) player.state.markIn = v.trimStart;
    MediaOptions options;
    options.url = v.path.toStdString();
    options.loop = v.loop;
    options.markIn = player.state.markIn;
    // The frames are asked for at the size of their place on the canvas, and updateVideos draws
    // them without scaling.
    options.scaleWidth = rect.width();
    options.scaleHeight = rect.height();
    // Only the first player carries audio. One skipped above for an empty rectangle does not
    // count, so the next visible video takes its place.
    options.noAudio = !players_.empty();
    // Slide videos are local files only.
    options.formatOptions = {{"protocol_whitelist", "file"}};
    // A remote caller's deck plays a video beside it as that caller's
    // media: the file is judged as it stands open when the player opens it.
    if (remoteFolders_ && v.linked)
      options.remote = RemoteMediaRule{currentRemoteAddressRule(), *remoteFolders_};
    player.media = std::make_unique<MediaSource>(player.state, options);
    if (players_.empty())
      if (auto ring = audioRing.load()) {
        player.media->audioRing.store(ring);
        player.media->fixedStereo = true;
      }
    player.media->start();
    if (v.trimStart > 0) player.media->seek(v.trimStart);
    if (playing_) player.media->play();
    player.rect = rect;
    player.trimEnd = v.trimEnd;
    players_.push_back(std::move(player));
  }
  // The callbacks hold pointers into the vector, so they are set only once it is complete: an
  // earlier push_back could reallocate it and leave them dangling. Nothing may be added to
  // players_ while these callbacks are in use.
  for (SlideVideoPlayer& p : players_) {
    bool* ended = &p.ended;
    p.media->endedAction = [ended] { *ended = true; };
  }
}

void PresentationSource::updateVideos(double t) {
  bool copied = false;
  for (SlideVideoPlayer& p : players_) {
    const double length = p.media->duration();
    // The trim counts back from the end, so it can become an out mark only once the length is
    // known: 10000 ms with a trim of 2000 gives 8000.
    if (p.trimEnd > 0 && p.trimEnd < length) p.state.markOut = length - p.trimEnd;
    p.media->update(t, p.state);
    const std::int64_t counter = p.media->feed->counter.load();
    // An unchanged counter means no new frame, and the last one is already on the composite.
    if (counter == p.lastFrame) continue;
    p.lastFrame = counter;
    const auto frame = p.media->feed->current();
    if (!frame || frame->width != p.rect.width() || frame->height != p.rect.height()) continue;
    const QImage picture = frameToRgba(*frame);
    if (picture.isNull()) continue;
    QPainter painter(&composite_);
    // Replaces the pixels instead of blending, so nothing of the previous frame shows through a
    // transparent one.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(p.rect.topLeft(), picture);
    copied = true;
  }
  // Published once for all players, and only when a frame was painted.
  if (copied) publishImage(composite_);
}
}  // namespace brv::presentation
