// The SlideShow Settings window of a Photos or presentation input: the
// slides as thumbnails (a click selects one), first / previous / next, and
// the advance time, effect and effect duration, all run as named functions.
// Thumbnails are made on a thread pool; a closed window's jobs stop at
// their next slide and shutdown waits for the pool.
#pragma once

#include <QImage>
#include <QStringList>
#include <string>

class QThreadPool;

namespace brv {

class Engine;

// The window lists the slides of `engine`'s running source of the input.
void openSlideShowSettings(Engine& engine, const std::string& key);
// The window id's choice: the preview input when it has slides, else the
// first Photos or PowerPoint input; empty when there is none.
std::string slideShowInputForId();
// The pictures of a Photos input: its file list, else its folder's images.
QStringList slidePictures(const std::string& key);
// A 288 x 162 thumbnail of a picture or PDF page (all black when unreadable).
QImage slideThumbnail(const QString& picture, const QString& pdf, int page);
// The pool the thumbnails are made on; stopped and waited for at shutdown.
QThreadPool& slideThumbPool();
void stopSlideThumbnails();

}  // namespace brv
