// The MTS Link inputs' delivery table (the meeting kit's, branded "MTS
// Link"): which stream each input shows, whether it plays the meeting's
// mixed sound, and its status card. The service fills it from the GUI thread
// and its media threads; the inputs' sources attach to it. Any thread.
#pragma once

#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace brv {
struct VideoFrame;
}

namespace brv::meet {
class Delivery;
}

namespace brv::mtslink::delivery {

meet::Delivery& table();
void bind(const std::string& key, const std::string& video, const std::string& audio, bool mixed);
void setBrand(const QString& text);
QString brand();
void showCard(const std::string& key, const QImage& picture);
void forget(const std::string& key);
void frame(const std::string& video, const std::shared_ptr<const VideoFrame>& frame);
void audio(const std::string& key, const float* samples, std::size_t frames);
void mixed(const float* samples, std::size_t frames);
std::uint64_t frames(const std::string& key);
std::uint64_t audioFrames(const std::string& key);

}  // namespace brv::mtslink::delivery
