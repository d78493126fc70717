// Snapshot pictures for the web pages are encoded on one thread of their
// own, one after another: the scaled pictures and the encoder's memory then
// come and go in one allocator arena, where the next snapshot reuses them,
// instead of staying behind in the arena of every HTTP worker that once
// encoded one.
#pragma once

#include <QImage>
#include <string>

namespace brv::net {

// JPEG bytes of `picture` scaled to `width` (as encodeJpeg), encoded on the
// encoder thread; the caller waits. Empty on failure. Any thread.
std::string encodeJpegOnEncoderThread(const QImage& picture, int width, int quality);

}  // namespace brv::net
