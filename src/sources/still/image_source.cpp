/*
 * Decodes an image file into a list of frames on a loader thread and steps through them from
 * update. The loader publishes the first frame itself, stages the full lists under the mutex and
 * then raises `ready`; the next update moves them into the lists it animates, which the loader
 * never touches. A reload that reads nothing raises `reloadFailed` instead, so the old frames go
 * on playing.
 */
#include "sources/still/image_source.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "app/remote_read.h"
#include "app/safe_path.h"
#include "sources/still/gif_delays.h"
#include "state/input_origin.h"
#include "state/input_state.h"

namespace brv {

namespace {

// No value means the caller is not remote and no folder check applies; an empty list still counts
// as remote.
std::optional<QStringList> remoteFoldersOf(const InputState& input) {
  if (!inputOrigin(input.source).remote()) return std::nullopt;
  return remoteMediaFolders();
}

}  // namespace

ImageSource::ImageSource(const InputState& input)
    : Source(input),
      path(QString::fromStdString(input.source.path.value_or(""))),
      remoteFolders(remoteFoldersOf(input)) {}

// The loader uses this object's members, and destroying a std::thread that is still joinable ends
// the program.
ImageSource::~ImageSource() { waitForLoader(); }

void ImageSource::start() { load(false); }

void ImageSource::waitForLoader() {
  if (loader.joinable()) loader.join();
}

void ImageSource::load(bool reload) {
  waitForLoader();
  watch.watch(path);
  // Set before the thread exists, so that an update in between cannot start a second load.
  loading = true;
  loader = std::thread([this, reload] { loaderMain(reload); });
}

void ImageSource::loaderMain(bool reload) {
  QList<QImage> images;
  QList<std::int32_t> imageDelays;
  // Only regular files: a pipe or a device would never end the read. A
  // remote caller's is read from the descriptor it was judged by.
  DescriptorFile file;
  QString refusal;
  const bool opened = remoteFolders ? openRemoteFile(file, path, *remoteFolders, &refusal)
                                    : QFileInfo(path).isFile() &&
                                          (file.setFileName(path), file.open(QIODevice::ReadOnly));
  if (remoteFolders && !opened)
    qWarning("image: the file of a remote caller's input is refused: %s", qPrintable(refusal));
  if (opened) {
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QList<std::int32_t> gifDelays;
    if (reader.format() == "gif") {
      // The delays are read from the whole file, so the position is put back for the reader to go
      // on from.
      const qint64 at = file.pos();
      if (file.seek(0)) gifDelays = gifFrameDelays(file.readAll());
      file.seek(at);
    }
    for (;;) {
      const QImage image = reader.read();
      if (image.isNull()) break;
      const qsizetype at = images.size();
      images.append(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
      // The delays a GIF states; Qt shows its shortest ones as 100 ms.
      const int delay = at < gifDelays.size() ? gifDelays[at] : reader.nextImageDelay();
      // Delays up to 20 ms all become 20: a stated 0 or 10 gives 20, while 30 stays 30.
      imageDelays.append(delay < 21 ? 20 : delay);
      if (!reader.supportsAnimation() || reader.imageCount() < 2) break;
    }
  }

  if (images.isEmpty()) {
    if (reload) {
      reloadFailed = true;
    } else if (onInfo) {
      SourceInfo info;
      info.error = "Unable to load image";
      onInfo(info);
    }
  } else {
    // Publishing and reporting come first because the list is moved away below.
    publishImage(images.first());
    if (onInfo) {
      SourceInfo info;
      info.width = images.first().width();
      info.height = images.first().height();
      info.clearError = true;
      onInfo(info);
    }
    {
      std::lock_guard lock(mutex);
      stagedFrames = std::move(images);
      stagedDelays = std::move(imageDelays);
    }
    // Raised after the staged lists are complete; `loading` falls last, so update starts no new
    // load before that.
    ready = true;
  }
  loading = false;
}

void ImageSource::update(double nowMs, const InputState& input) {
  if (ready.exchange(false)) {
    std::lock_guard lock(mutex);
    frames = std::move(stagedFrames);
    delays = std::move(stagedDelays);
    stagedFrames.clear();
    stagedDelays.clear();
    index = 0;
    nextFrameMs = 0;
  }
  // A reload that read nothing tries again once the file looks settled.
  if (reloadFailed.exchange(false)) watch.settle({-2, -2});
  if (!loading && watch.changed(nowMs)) load(true);

  if (frames.size() > 1) {
    if (nextFrameMs == 0) nextFrameMs = nowMs + delays.first();
    // At most one step is taken per update, and the next is timed from now, so a late update
    // delays the animation and skips no frame. With delays of 40 ms and a first update at 1000,
    // frame 1 is due at 1040; if the update comes at 1050, frame 2 is due at 1090.
    if (nowMs >= nextFrameMs) {
      index = (index + 1) % frames.size();
      nextFrameMs = nowMs + delays.at(index);
      publishImage(frames.at(index));
    }
  }
}

}  // namespace brv
