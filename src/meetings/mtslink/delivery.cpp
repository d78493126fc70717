/*
 * Forwards every call to one table that lives as long as the process, so the code that fills it
 * and the code that reads it see the same bindings, cards and counters.
 */
#include "meetings/mtslink/delivery.h"

#include "meetings/kit/delivery.h"

namespace brv::mtslink::delivery {

meet::Delivery& table() {
  // Built on first use; the language guarantees a single construction even when several threads
  // get here at once.
  static meet::Delivery d(QStringLiteral("MTS Link"));
  return d;
}

void bind(const std::string& key, const std::string& video, const std::string& audio, bool mixed) {
  table().bind(key, video, audio, mixed);
}
void setBrand(const QString& text) { table().setBrand(text); }
QString brand() { return table().brand(); }
void showCard(const std::string& key, const QImage& picture) { table().showCard(key, picture); }
void forget(const std::string& key) { table().forget(key); }
void frame(const std::string& video, const std::shared_ptr<const VideoFrame>& f) { table().frame(video, f); }
void audio(const std::string& key, const float* s, std::size_t n) { table().audio(key, s, n); }
void mixed(const float* s, std::size_t n) { table().mixed(s, n); }
std::uint64_t frames(const std::string& key) { return table().frames(key); }
std::uint64_t audioFrames(const std::string& key) { return table().audioFrames(key); }

}  // namespace brv::mtslink::delivery
