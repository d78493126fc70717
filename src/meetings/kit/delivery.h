// What each meeting input receives: one table per meeting client, keyed by
// input key, that the client's service fills (which participant's picture,
// whose sound or the meeting's mix, the status card) and that the media
// threads use to hand pictures and sound to the inputs' sources. A stream
// or a participant's sound may feed several inputs. Sources register
// themselves while they exist; the table never owns them.
#pragma once

#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brv {
struct VideoFrame;
}

namespace brv::meet {

class ParticipantSource;

class Delivery {
 public:
  // `brand`: the client's name painted on brand cards ("Jitsi").
  explicit Delivery(QString brand);
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  // The stream the input shows, the participant whose sound it plays, or
  // the meeting's mix.
  void bind(const std::string& key, const std::string& stream, const std::string& audioFrom, bool mixed);
  void setBrand(const QString& brand);
  QString brand() const;
  void showCard(const std::string& key, const QImage& card);
  // The input is gone: its picture and sound stop; a source still
  // registered keeps its card on screen.
  void forget(const std::string& key);

  // From the media threads.
  void frame(const std::string& stream, const std::shared_ptr<const VideoFrame>& frame);
  void audio(const std::string& participant, const float* samples, std::size_t frames);
  void mixed(const float* samples, std::size_t frames);

  // Delivered since the stream or the sound last changed.
  std::uint64_t frames(const std::string& key) const;
  std::uint64_t audioFrames(const std::string& key) const;

  // Called by the sources: registering (the source shows its first
  // picture at once) and leaving.
  void attach(const std::string& key, ParticipantSource* source);
  void detach(const std::string& key, ParticipantSource* source);

 private:
  struct Binding {
    ParticipantSource* source = nullptr;
    std::string stream;
    std::string audioFrom;
    bool mixed = false;
    QImage card;
    std::uint64_t frameCount = 0;
    std::uint64_t audioCount = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Binding> bindings_;
  QString brand_;
};

}  // namespace brv::meet
