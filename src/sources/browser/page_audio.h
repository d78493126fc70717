// The program's end of a page's sound: the capture script in the page posts
// chunks of interleaved stereo floats as Base64 console messages, one
// stream per document; this decodes them, keeps each stream's pending
// frames, sums the streams frame-aligned and writes the mix to the input's
// audio ring. GUI thread.
#pragma once

#include <QSet>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brv {

class AudioRing;

namespace browser {

class PageAudioMixer {
 public:
  static constexpr std::int64_t kStreamTimeoutMs = 251;
  // The most frames a stream may run ahead of the slowest (200 ms).
  static constexpr std::size_t kMaxLeadFrames = 9600;
  // Silence written before the first frames into an empty ring (40 ms).
  static constexpr std::size_t kCushionFrames = 1920;

  explicit PageAudioMixer(std::string inputKey) : inputKey_(std::move(inputKey)) {}

  // One console message with the page's tag removed: "!" + URL reports a
  // media element that cannot be captured; id + ":" + Base64 is a chunk.
  // `ring` may be null (chunks are then ignored).
  void handle(QStringView message, std::int64_t nowMs, AudioRing* ring);

  const std::vector<float>& mixBuffer() const { return mix_; }
  std::size_t streamCount() const { return streams_.size(); }
  // Frames waiting in a stream; 0 when there is no such stream.
  std::size_t pendingFrames(const QString& id) const;

 private:
  struct Stream {
    std::vector<float> samples;  // interleaved stereo, oldest first
    std::int64_t lastSeen = 0;
  };

  void reportUncapturable(const QString& url);
  void debugLine(std::int64_t nowMs, std::size_t frames, const AudioRing& ring);

  const std::string inputKey_;
  std::map<QString, Stream> streams_;
  std::vector<float> mix_;
  std::int32_t debugChunks_ = 0;
  QSet<QString> reportedUrls_;
};

}  // namespace browser
}  // namespace brv
