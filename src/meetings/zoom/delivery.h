// Where the Zoom service and the Zoom inputs meet: a process-wide table from
// input key to the picture and sound streams bound to it, the last status
// card and the attached source. Each stream number has one owner, the input
// bound to it last. One mutex guards it all and is held while a source is
// fed, so a source is never destroyed during a delivery. Any thread.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

namespace brv {
struct VideoFrame;
}

namespace brv::zoom {

class ZoomSource;

namespace delivery {

void bind(const std::string& key, std::uint32_t videoId, std::uint32_t audioId);
void showCard(const std::string& key, const QImage& picture);
void forget(const std::string& key);
void frame(std::uint32_t id, std::shared_ptr<const VideoFrame> frame);
// Interleaved stereo float at 48 kHz.
void audio(std::uint32_t id, const float* samples, std::size_t frames);
std::uint64_t frames(const std::string& key);
std::uint64_t audioFrames(const std::string& key);

// The source's side: attach shows the slot's card (or the "Not connected"
// card) at once; detach only when the slot still names this source.
void attach(const std::string& key, ZoomSource* source);
void detach(const std::string& key, ZoomSource* source);

}  // namespace delivery

// A 1280 x 720 status card: "zoom" above the line for a problem, else the
// title's initials in a circle, then the title and the line.
QImage card(const QString& title, const QString& line, bool problem);

}  // namespace brv::zoom
