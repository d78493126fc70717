/*
 * Forwards the Telemost client's pictures and sound to one shared delivery table.
 */
#include "meetings/telemost/delivery.h"

#include "meetings/kit/status_card.h"

namespace brv::telemost {

// A function static is built once even if several threads make the first call, which matters as
// frames and sound come from other threads than the GUI's.
meet::Delivery& deliveryTable() {
  static meet::Delivery table(QStringLiteral("Telemost"));
  return table;
}

QImage card(const QString& title, const QString& text, bool pending) {
  return meet::card(title, text, pending ? QStringLiteral("Telemost") : QString());
}

namespace delivery {

void bind(const std::string& key, const std::string& stream, bool live) {
  deliveryTable().bind(key, stream, std::string(), live);
}
void showCard(const std::string& key, const QImage& image) { deliveryTable().showCard(key, image); }
void forget(const std::string& key) { deliveryTable().forget(key); }
// A picture without a stream id belongs to no participant and is dropped here, before it reaches
// the table.
void frame(const std::string& stream, std::shared_ptr<const VideoFrame> frame) {
  if (!stream.empty()) deliveryTable().frame(stream, frame);
}
void audio(const float* samples, std::size_t count) { deliveryTable().mixed(samples, count); }
std::uint64_t frames(const std::string& key) { return deliveryTable().frames(key); }
std::uint64_t audioFrames(const std::string& key) { return deliveryTable().audioFrames(key); }

}  // namespace delivery
}  // namespace brv::telemost
