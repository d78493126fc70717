/*
 * Reads the plug-in's pipe until it closes and passes on what arrives. Messages are queued to the
 * Service, pictures are copied out of shared rings into video frames, and sound is converted to 48
 * kHz stereo float; the last two go straight to delivery from the reading thread. Queued calls
 * carry the generation of their connection and are dropped once the Service has moved on. The
 * converters and buffers belong to runReader and are reused from one packet to the next.
 */
#include "meetings/zoom/reader.h"
#include "state/json_reader.h"
#include <QDebug>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <chrono>
#include <cstring>
#include <map>

#include "app/queued_call.h"
#include "engine/sources/video_frame.h"
#include "meetings/zoom/delivery.h"
#include "meetings/zoom/service.h"

namespace brv::zoom {

namespace {

// Owns its resampler. swr_free accepts null and resets the pointer, so an entry that was never set
// up is destroyed without harm.
struct Converter {
  SwrContext* swr = nullptr;
  int rate = 0;
  int channels = 0;
  ~Converter() { swr_free(&swr); }
};

// Builds the resampler anew for another input format. After a failure swr is null, which makes
// sound() try again with the next packet.
bool setUp(Converter& c, int rate, int channels) {
  swr_free(&c.swr);
  AVChannelLayout in, out;
  av_channel_layout_default(&in, channels);
  av_channel_layout_default(&out, 2);
  // A mono participant plays at its own level on both sides, not 3 dB down
  // (as a mono file does).
  static const double kBothSides[2] = {1.0, 1.0};
  if (swr_alloc_set_opts2(&c.swr, &out, AV_SAMPLE_FMT_FLT, 48000, &in, AV_SAMPLE_FMT_S16, rate, 0,
                          nullptr) < 0 ||
      (channels == 1 && swr_set_matrix(c.swr, kBothSides, 1) < 0) || swr_init(c.swr) < 0) {
    swr_free(&c.swr);
    return false;
  }
  c.rate = rate;
  c.channels = channels;
  return true;
}

std::int64_t nowUs() {
  // The steady clock does not jump when the system time is changed.
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void post(Service* service, std::uint64_t generation, std::function<void(Service&)> fn) {
  // The generation is compared when the queued call runs, not here, because it can change while
  // the call waits.
  queueCall(service, [service, generation, fn = std::move(fn)] {
    if (service->generation_ == generation) fn(*service);
  });
}

void picture(RingTable& table, const std::vector<std::uint8_t>& body, zipc::RingPicture& copy) {
  zipc::PictureNotice notice;
  if (!zipc::decodeNotice(body.data(), body.size(), notice)) return;
  std::shared_ptr<zipc::Shm> ring;
  {
    // The lock covers only the lookup. The shared pointer keeps the ring alive during the copy,
    // even if the table drops it meanwhile.
    std::lock_guard lock(table.mutex);
    auto it = table.rings.find(notice.stream);
    if (it != table.rings.end()) ring = it->second;
  }
  if (!ring) return;
  // A pooled I420 frame has the ring's packed layout: one copy out of the
  // ring. Otherwise the picture goes through `copy` row by row.
  std::shared_ptr<VideoFrame> frame;
  bool packed = false;
  const bool read = zipc::readPictureTo(*ring, notice, [&](int w, int h) -> std::uint8_t* {
    frame = VideoFrame::allocate(PixFmt::I420, w, h);
    if (!frame) return nullptr;
    // Chroma planes round up: a 5 by 3 picture has chroma planes of 3 by 2.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    // True only if the three planes follow each other without gaps or row padding.
    packed = frame->stride[0] == w && frame->stride[1] == cw && frame->stride[2] == cw &&
             frame->data[1] == frame->data[0] + std::size_t(w) * h &&
             frame->data[2] == frame->data[1] + std::size_t(cw) * ch;
    if (packed) return frame->data[0];
    copy.width = w;
    copy.height = h;
    copy.bytes.resize(zipc::pictureBytes(w, h));
    return copy.bytes.data();
  });
  if (!read || !frame) return;
  const int w = frame->width, h = frame->height;
  if (!packed) {
    const std::uint8_t* in = copy.bytes.data();
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const int widths[3] = {w, cw, cw}, heights[3] = {h, ch, ch};
    for (int plane = 0; plane < 3; ++plane)
      for (int r = 0; r < heights[plane]; ++r) {
        // The source rows lie end to end while the frame's rows are a stride apart, so each side
        // advances by its own step.
        std::memcpy(frame->data[plane] + std::size_t(r) * frame->stride[plane], in, widths[plane]);
        in += widths[plane];
      }
  }
  frame->fullRange = false;
  // The colour matrix goes by height: 720 rows and more count as BT.709, 360 rows as BT.601.
  frame->matrix = h >= 720 ? 709 : 601;
  frame->timeUs = nowUs();
  delivery::frame(notice.stream, std::move(frame));
}

void sound(std::map<std::uint32_t, Converter>& converters, const std::vector<std::uint8_t>& body,
           std::vector<float>& out) {
  // Samples start at byte 20, after the header whose first 12 bytes are read here. Shorter packets
  // are dropped.
  if (body.size() < 20) return;
  std::uint32_t stream, rate;
  std::uint16_t channels, format;
  // Copied with memcpy because the bytes need not be aligned for these types.
  std::memcpy(&stream, body.data(), 4);
  std::memcpy(&rate, body.data() + 4, 4);
  std::memcpy(&channels, body.data() + 8, 2);
  std::memcpy(&format, body.data() + 10, 2);
  if (format != 1 || (channels != 1 && channels != 2) || rate < 8000 || rate > 96000) return;
  // Two bytes per sample and channel: a stereo packet of 1940 bytes holds (1940 - 20) / 4 = 480
  // frames. An incomplete last frame is left out.
  const int frames = static_cast<int>((body.size() - 20) / (2u * channels));
  if (frames < 1) return;
  // One converter per stream, since a resampler carries samples over from one packet to the next.
  Converter& c = converters[stream];
  if ((c.rate != int(rate) || c.channels != channels || !c.swr) && !setUp(c, rate, channels))
    return;
  // swr_get_out_samples gives an upper bound, which includes samples still buffered. The vector
  // holds two floats per frame.
  const int room = swr_get_out_samples(c.swr, frames) + 16;
  out.resize(std::size_t(room) * 2);
  const std::uint8_t* in[1] = {body.data() + 20};
  std::uint8_t* o[1] = {reinterpret_cast<std::uint8_t*>(out.data())};
  const int made = swr_convert(c.swr, o, room, in, frames);
  // The resampler may hold everything back for now; then there is nothing to deliver.
  if (made > 0) delivery::audio(stream, out.data(), std::size_t(made));
}

}  // namespace

// Blocks until the connection ends, so it needs a thread of its own. Both ways out post lost() to
// the Service.
void runReader(Service* service, std::shared_ptr<zipc::Pipe> link, std::shared_ptr<RingTable> rings,
               std::uint64_t generation, pid_t child) {
  // Only the process that was started may connect; with a child id of 0 or less every peer is
  // turned down.
  if (!link->accept(20000, [child](pid_t peer) { return child > 0 && peer == child; })) {
    post(service, generation, [](Service& s) { s.lost("the Zoom plug-in did not connect"); });
    return;
  }
  std::map<std::uint32_t, Converter> converters;
  zipc::RingPicture copy;
  std::vector<float> samples;
  std::uint8_t type = 0;
  std::vector<std::uint8_t> body;
  while (link->recv(type, body)) {
    if (type == zipc::Message) {
      nlohmann::json message =
          brv::readJson(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
      if (!message.is_object()) continue;
      // "mapped" is dealt with here and not passed to the Service: the ring's pending entry is
      // unlinked and removed under the table's lock. A name that is unknown or not a string is
      // ignored.
      if (message.value("t", nlohmann::json()).is_string() && message["t"] == "mapped") {
        if (!message["name"].is_string()) continue;
        std::lock_guard lock(rings->mutex);
        auto it = rings->pending.find(message["name"].get<std::string>());
        if (it != rings->pending.end()) {
          it->second->unlink();
          rings->pending.erase(it);
        }
        continue;
      }
      post(service, generation, [message = std::move(message), generation](Service& s) {
        s.handleMessage(message, generation);
      });
    } else if (type == zipc::Picture) {
      picture(*rings, body, copy);
    } else if (type == zipc::Audio) {
      sound(converters, body, samples);
    }
  }
  // If the Service has already moved to another generation, this is dropped and no loss is
  // reported.
  post(service, generation, [](Service& s) { s.lost("the Zoom plug-in closed the connection"); });
}

}  // namespace brv::zoom
