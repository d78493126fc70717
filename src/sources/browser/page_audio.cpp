/*
 * Mixes the sound of a page's documents into one stereo signal for an audio ring. Each chunk is
 * decoded and appended to its document's stream, streams gone quiet are dropped, and as many
 * frames as every remaining stream can supply are summed and written. All of this runs inside
 * handle, so output advances only when a chunk arrives.
 */
#include "sources/browser/page_audio.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/mix/audio_types.h"

namespace brv::browser {

namespace {

const std::vector<float>& silenceBlock() {
  static const std::vector<float> block(PageAudioMixer::kCushionFrames * 2, 0.0f);
  return block;
}

}  // namespace

std::size_t PageAudioMixer::pendingFrames(const QString& id) const {
  const auto it = streams_.find(id);
  return it == streams_.end() ? 0 : it->second.samples.size() / 2;
}

void PageAudioMixer::reportUncapturable(const QString& url) {
  if (reportedUrls_.contains(url)) return;
  reportedUrls_.insert(url);
  qInfo("Web Browser %s - media from another site without CORS cannot be captured (no sound): %s",
        inputKey_.c_str(), qPrintable(url));
}

void PageAudioMixer::handle(QStringView message, std::int64_t nowMs, AudioRing* ring) {
  if (message.isEmpty()) return;
  if (message.front() == QLatin1Char('!')) {
    reportUncapturable(message.mid(1).toString());
    return;
  }
  const qsizetype colon = message.indexOf(QLatin1Char(':'));
  if (colon <= 0 || !ring) return;

  const QByteArray bytes = QByteArray::fromBase64(message.mid(colon + 1).toLatin1());
  if (bytes.size() < 8) return;
  // A frame is two 32-bit floats, 8 bytes; leftover bytes short of a whole frame are not copied.
  const std::size_t frames = static_cast<std::size_t>(bytes.size()) / 8;

  Stream& stream = streams_[message.left(colon).toString()];
  stream.lastSeen = nowMs;
  const std::size_t old = stream.samples.size();
  stream.samples.resize(old + frames * 2);
  std::memcpy(stream.samples.data() + old, bytes.constData(), frames * 8);

  // The page stops posting during silence, so a stream that has ended its sound must go, or its
  // empty queue would hold ready at 0 for the others. The stream just fed has an age of 0 and
  // stays.
  std::erase_if(streams_, [nowMs](const auto& entry) {
    return nowMs - entry.second.lastSeen >= kStreamTimeoutMs;
  });
  if (streams_.empty()) return;

  std::size_t ready = std::numeric_limits<std::size_t>::max();
  for (const auto& [id, s] : streams_) ready = std::min(ready, s.samples.size() / 2);
  // With 1,024 frames ready, a stream keeps at most 10,624; its oldest frames beyond that are
  // dropped before mixing, which bounds the delay a lagging stream can cause.
  const std::size_t keep = (ready + kMaxLeadFrames) * 2;
  for (auto& [id, s] : streams_)
    if (s.samples.size() > keep) s.samples.erase(s.samples.begin(), s.samples.end() - keep);
  if (ready == 0) return;

  mix_.assign(ready * 2, 0.0f);
  for (auto& [id, s] : streams_) {
    for (std::size_t i = 0; i < ready * 2; ++i) mix_[i] += s.samples[i];
    s.samples.erase(s.samples.begin(), s.samples.begin() + ready * 2);
  }
  // An empty ring means a start or an underrun, so the cushion goes in before the mix.
  if (ring->queued() == 0) ring->write(silenceBlock().data(), kCushionFrames);
  ring->write(mix_.data(), ready);
  if (qEnvironmentVariableIsSet("BRV_BROWSER_DEBUG")) debugLine(nowMs, ready, *ring);
}

void PageAudioMixer::debugLine(std::int64_t nowMs, std::size_t frames, const AudioRing& ring) {
  if (++debugChunks_ % 250 != 1) return;
  float peak = 0;
  for (float v : mix_) peak = std::max(peak, std::fabs(v));
  std::fprintf(stderr, "[browser-audio] %lld %s chunk %d frames %zu streams %zu ring %zu peak %.3f\n",
               static_cast<long long>(nowMs), inputKey_.c_str(), debugChunks_, frames,
               streams_.size(), ring.queued(), static_cast<double>(peak));
}

}  // namespace brv::browser
