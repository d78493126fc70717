// Where the Telemost meeting's pictures and sound go: a registry from
// input key to the participant stream the input shows, its last status
// card and its live source. The service binds and cards on the GUI thread;
// participant frames arrive from the receivers' threads and the meeting
// mix from the mixer's thread. One mutex guards it all; the registry
// outlives sources and service alike.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace brv {
struct VideoFrame;
}

namespace brv::telemost {

class TelemostSource;

// The 1280 × 720 status card: a pending card shows the service's name over
// the text; a participant card the initials, the name and the text.
QImage card(const QString& title, const QString& text, bool pending);

namespace delivery {

void bind(const std::string& key, const std::string& stream, bool live);
void showCard(const std::string& key, const QImage& image);
void forget(const std::string& key);
void frame(const std::string& stream, std::shared_ptr<const VideoFrame> frame);
void audio(const float* samples, std::size_t count);
std::uint64_t frames(const std::string& key);
std::uint64_t audioFrames(const std::string& key);

// The sources' side (under the registry's mutex).
void attach(const std::string& key, TelemostSource* source);
void detach(const std::string& key, TelemostSource* source);

}  // namespace delivery
}  // namespace brv::telemost
