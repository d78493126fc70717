// Where the Telemost meeting's pictures and sound go: the kit's delivery
// table of the Telemost inputs. The service binds each input to a
// participant stream and sets its card on the GUI thread; participant
// frames arrive from the receivers' threads and the meeting's mix, which
// every live input plays, from the mixer's thread.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "meetings/kit/delivery.h"

namespace brv {
struct VideoFrame;
}

namespace brv::telemost {

// The table of the Telemost inputs (made on first use, kept to the end).
meet::Delivery& deliveryTable();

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

}  // namespace delivery
}  // namespace brv::telemost
