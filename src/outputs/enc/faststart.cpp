/*
 * Copies the packets of a recording into a new MP4 without encoding them again, then puts the new
 * file in place of the old. copy does the reading and writing, and Rewrite releases what is open
 * on whichever return it takes. The recording itself is only read until the final rename, so a
 * failure before that costs just the temporary file.
 */
#include "outputs/enc/faststart.h"

#include <cstdio>
#include <vector>

#include "outputs/enc/clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace brv::enc {

namespace {

// The demuxer and muxer of one rewrite, closed on every path out.
struct Rewrite {
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  AVPacket* packet = av_packet_alloc();
  ~Rewrite() {
    av_packet_free(&packet);
    avformat_close_input(&in);
    // Freeing the output context does not close its file, so that comes first. After copy has
    // closed the file itself, pb is null and closing again does nothing.
    if (out) {
      avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }
};

bool fail(const std::string& what, int code, std::string* error) {
  *error = what + ": " + averr(code);
  return false;
}

bool copy(const std::string& path, const std::string& temp, std::string* error) {
  Rewrite r;
  if (!r.packet) return fail("Unable to rewrite", AVERROR(ENOMEM), error);
  int rc = avformat_open_input(&r.in, path.c_str(), nullptr, nullptr);
  if (rc < 0) return fail("Unable to read " + path, rc, error);
  rc = avformat_alloc_output_context2(&r.out, nullptr, "mp4", temp.c_str());
  if (rc < 0) return fail("Unable to rewrite", rc, error);
  // Maps input to output stream numbers, with -1 for streams left out. Video, data and audio
  // become 0, -1 and 1.
  std::vector<int> map(r.in->nb_streams, -1);
  for (unsigned i = 0; i < r.in->nb_streams; ++i) {
    const AVStream* from = r.in->streams[i];
    const AVMediaType type = from->codecpar->codec_type;
    // Timecode tracks come back from the stream's "timecode" tag.
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE) continue;
    AVStream* to = avformat_new_stream(r.out, nullptr);
    if (!to) return fail("Unable to rewrite", AVERROR(ENOMEM), error);
    rc = avcodec_parameters_copy(to->codecpar, from->codecpar);
    if (rc < 0) return fail("Unable to rewrite", rc, error);
    // This is a request: the muxer may choose another time base when it writes the header, which
    // is why packets are rescaled below.
    to->time_base = from->time_base;
    to->avg_frame_rate = from->avg_frame_rate;
    to->r_frame_rate = from->r_frame_rate;
    to->disposition = from->disposition;
    av_dict_copy(&to->metadata, from->metadata, 0);
    map[i] = to->index;
  }
  av_dict_copy(&r.out->metadata, r.in->metadata, 0);
  // The muxer writes its own brands and encoder name.
  for (const char* key : {"major_brand", "minor_version", "compatible_brands", "encoder"})
    av_dict_set(&r.out->metadata, key, nullptr, 0);
  rc = avio_open(&r.out->pb, temp.c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) return fail("Unable to write " + temp, rc, error);
  AVDictionary* options = nullptr;
  // With this flag the muxer moves the index to the front while it writes the trailer.
  av_dict_set(&options, "movflags", "+faststart", 0);
  rc = avformat_write_header(r.out, &options);
  av_dict_free(&options);
  if (rc < 0) return fail("Unable to rewrite", rc, error);
  while ((rc = av_read_frame(r.in, r.packet)) >= 0) {
    const int index = map[static_cast<size_t>(r.packet->stream_index)];
    if (index < 0) {
      av_packet_unref(r.packet);
      continue;
    }
    // The rescaling needs the input stream number, so it comes before stream_index is overwritten.
    av_packet_rescale_ts(r.packet, r.in->streams[r.packet->stream_index]->time_base, r.out->streams[index]->time_base);
    r.packet->stream_index = index;
    // The byte position belonged to the old file; -1 means unknown.
    r.packet->pos = -1;
    // This call takes over the packet's data and leaves the packet blank, so no unref is needed
    // before the next read.
    rc = av_interleaved_write_frame(r.out, r.packet);
    if (rc < 0) return fail("Unable to rewrite", rc, error);
  }
  // The loop also ends on a read error, and a copy cut short must not replace the recording.
  if (rc != AVERROR_EOF) return fail("Unable to read " + path, rc, error);
  rc = av_write_trailer(r.out);
  if (rc < 0) return fail("Unable to rewrite", rc, error);
  // Closing writes out what is still buffered, so it is done here, where a full disk can still be
  // reported, and not left to the destructor.
  rc = avio_closep(&r.out->pb);
  if (rc < 0) return fail("Unable to write " + temp, rc, error);
  return true;
}

}  // namespace

bool rewriteWithIndexFirst(const std::string& path, std::string* error) {
  // The same directory means the same file system, which rename needs to replace the file in one
  // step.
  const std::string temp = path + ".rewrite";
  if (!copy(path, temp, error)) {
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "Unable to replace " + path;
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace brv::enc
