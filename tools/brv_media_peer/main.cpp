// brv-media-peer: a peer that answers one offer with the media engine.
//
// Reads one JSON line {"sdp": "<offer>"} on standard input and writes one
// JSON line {"sdp": "<answer>"} (candidates included). Each video section
// keeps VP8 (or H.264 with --h264) and its retransmissions, each audio
// section Opus. What arrives is decoded by the engine's receivers and
// written to the --y4m and --wav files; a solid picture of --colour
// (RRGGBB) and a --tone (Hz) sine go back through the engine's senders.
// Each further line "stats" is answered with a JSON line of the counters;
// it ends when standard input closes, with a last such line. --loss N
// drops every Nth video RTP packet each way, as a lossy network would: on
// the way out after the retransmission store has kept it, on the way in
// before the receiver sees it.
//
// Usage: brv-media-peer [--bind ADDRESS] [--y4m FILE] [--wav FILE]
//                       [--colour RRGGBB] [--tone HZ] [--h264] [--loss N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/clock.h"
#include "meetings/media/track_attach.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"
#include "meetings/rtc/media_handler.h"
#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/track.h"

using namespace brv;

namespace {

struct Options {
  rtc::Configuration config;
  std::string y4m, wav;
  std::uint32_t colour = 0xCC6633;
  double tone = 880;
  bool h264 = false;
  int lossEvery = 0;  // 0 = no test loss
};

// Drops every Nth RTP packet passing in each direction.
class Dropper final : public rtc::MediaHandler {
 public:
  explicit Dropper(int every) : every_(every) {}
  void incoming(rtc::message_vector& messages, const rtc::message_callback&) override {
    drop(messages, inCount_, droppedIn);
  }
  void outgoing(rtc::message_vector& messages, const rtc::message_callback&) override {
    drop(messages, outCount_, droppedOut);
  }
  std::atomic<std::uint64_t> droppedIn{0}, droppedOut{0};

 private:
  void drop(rtc::message_vector& messages, std::atomic<std::uint64_t>& count, std::atomic<std::uint64_t>& dropped) {
    for (auto& m : messages)
      if (m && m->type == rtc::Message::Binary && ++count % std::uint64_t(every_) == 0) {
        m.reset();
        ++dropped;
      }
  }
  const int every_;
  std::atomic<std::uint64_t> inCount_{0}, outCount_{0};
};

// Writes received pictures as 4:2:0 Y4M at the size of the first one.
class Y4mWriter {
 public:
  explicit Y4mWriter(std::string path) : path_(std::move(path)) {}
  void frame(const VideoFrame& f) {
    std::lock_guard lock(mutex_);
    if (path_.empty() || (f.format != PixFmt::I420 && f.format != PixFmt::Nv12)) return;
    if (!out_.is_open()) {
      out_.open(path_, std::ios::binary);
      width_ = f.width;
      height_ = f.height;
      out_ << "YUV4MPEG2 W" << width_ << " H" << height_ << " F30:1 Ip A1:1 C420jpeg\n";
    }
    if (f.width != width_ || f.height != height_) return;
    out_ << "FRAME\n";
    for (int y = 0; y < height_; ++y) out_.write(reinterpret_cast<const char*>(f.data[0] + y * f.stride[0]), width_);
    const int cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
    std::vector<char> row(static_cast<std::size_t>(cw));
    for (int plane = 0; plane < 2; ++plane)
      for (int y = 0; y < ch; ++y) {
        if (f.format == PixFmt::I420) {
          out_.write(reinterpret_cast<const char*>(f.data[1 + plane] + y * f.stride[1 + plane]), cw);
        } else {
          const std::uint8_t* uv = f.data[1] + y * f.stride[1];
          for (int x = 0; x < cw; ++x) row[std::size_t(x)] = char(uv[2 * x + plane]);
          out_.write(row.data(), cw);
        }
      }
    ++frames;
  }
  std::atomic<std::uint64_t> frames{0};

 private:
  std::mutex mutex_;
  std::string path_;
  std::ofstream out_;
  int width_ = 0, height_ = 0;
};

// Collects 48 kHz stereo float and writes a 16-bit WAV at the end.
class WavWriter {
 public:
  void add(const float* s, std::size_t frames) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < 2 * frames; ++i)
      samples_.push_back(std::int16_t(std::lround(std::clamp(s[i], -1.0f, 1.0f) * 32767)));
  }
  void write(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = std::uint32_t(samples_.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples_.data()), bytes);
  }
  std::size_t frames() {
    std::lock_guard lock(mutex_);
    return samples_.size() / 2;
  }

 private:
  std::mutex mutex_;
  std::vector<std::int16_t> samples_;
};

// A solid NV12 picture of an RGB colour (BT.601, limited range).
media::SendPicture solid(std::uint32_t rgb, int w, int h) {
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const auto y = std::uint8_t(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
  const auto u = std::uint8_t(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255));
  const auto v = std::uint8_t(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255));
  media::SendPicture p;
  p.width = w;
  p.height = h;
  p.data.assign(std::size_t(w) * h, y);
  for (int i = 0; i < w * h / 4; ++i) {
    p.data.push_back(u);
    p.data.push_back(v);
  }
  return p;
}

constexpr const char* kUsage =
    "usage: brv-media-peer [--bind ADDRESS] [--y4m FILE] [--wav FILE] [--colour RRGGBB] [--tone "
    "HZ]\n"
    "                      [--h264] [--loss N]   (one JSON line {\"sdp\": \"<offer>\"} on standard "
    "input)\n";

// The options, or nothing when one is unknown, lacks its value or has a
// value that is no number.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      const bool more = i + 1 < argc;
      if (a == "--bind" && more)
        o.config.bindAddress = argv[++i];
      else if (a == "--y4m" && more)
        o.y4m = argv[++i];
      else if (a == "--wav" && more)
        o.wav = argv[++i];
      else if (a == "--colour" && more)
        o.colour = std::uint32_t(std::stoul(argv[++i], nullptr, 16));
      else if (a == "--tone" && more)
        o.tone = std::stod(argv[++i]);
      else if (a == "--h264")
        o.h264 = true;
      else if (a == "--loss" && more)
        o.lossEvery = std::max(0, std::stoi(argv[++i]));
      else
        return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> parsed = parse(argc, argv);
  if (!parsed) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const Options& options = *parsed;
  std::string line;
  if (!std::getline(std::cin, line)) {
    std::fprintf(stderr, "brv-media-peer: no offer on standard input\n%s", kUsage);
    return 2;
  }
  std::string offer;
  try {
    offer = nlohmann::json::parse(line).at("sdp").get<std::string>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brv-media-peer: bad offer line: %s\n", e.what());
    return 2;
  }

  Y4mWriter y4m(options.y4m);
  WavWriter wav;
  media::VideoReceiver videoIn("video", [&](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame> f) {
    if (f) y4m.frame(*f);
  });
  videoIn.retarget(1, true);
  media::AudioReceiver audioIn("audio", [&](const std::string&, const float* s, std::size_t n) { wav.add(s, n); });
  media::VideoSender videoOut;
  media::AudioSender audioOut;
  videoOut.maxKbps = 1000;

  rtc::PeerConnection pc(options.config);
  std::mutex mutex;
  std::vector<std::shared_ptr<rtc::Track>> tracks;
  bool haveVideo = false, haveAudio = false;
  const auto dropper = std::make_shared<Dropper>(std::max(options.lossEvery, 1));
  pc.onStateChange([](rtc::PeerConnection::State s) {
    std::fprintf(stderr, "brv-media-peer: %s\n", rtc::toString(s).c_str());
  });
  pc.onTrack([&](std::shared_ptr<rtc::Track> track) {
    std::lock_guard lock(mutex);
    auto m = track->description();
    const bool video = m.type() == "video";
    if ((video && haveVideo) || (!video && haveAudio)) return;
    const int pt = media::keepCodec(m, video ? (options.h264 ? "H264" : "VP8") : "opus");
    if (pt < 0) {
      std::fprintf(stderr, "brv-media-peer: section %s has no codec we take\n", m.mid().c_str());
      return;
    }
    if (video)
      media::announceSender(m, videoOut, "brivane", "brivane", "video");
    else
      m.addSSRC(audioOut.ssrc, "brivane", "brivane", "audio");
    track->setDescription(m);
    const media::CodecMap map = media::codecMapOf(m);
    if (video) {
      media::attachReceiver(track, videoIn, map);
      media::attachSender(track, videoOut, pt, options.h264, "brivane");
      if (options.lossEvery > 0) track->chainMediaHandler(dropper);
      haveVideo = true;
    } else {
      media::attachReceiver(track, audioIn, map);
      media::attachSender(track, audioOut, pt, "brivane");
      haveAudio = true;
    }
    std::fprintf(stderr, "brv-media-peer: %s section %s, payload type %d\n", m.type().c_str(), m.mid().c_str(), pt);
    tracks.push_back(track);
  });
  try {
    pc.setRemoteDescription(rtc::Description(offer, rtc::Description::Type::Offer));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brv-media-peer: offer refused: %s\n", e.what());
    return 1;
  }
  for (int i = 0; i < 1000 && pc.gatheringState() != rtc::PeerConnection::GatheringState::Complete; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::cout << nlohmann::json{{"sdp", pc.localDescription()->generateSdp()}}.dump() << std::endl;

  // The pictures and sound that go back, paced at 30 pictures and 100
  // blocks of sound a second.
  std::atomic<bool> stop{false};
  std::thread pump([&] {
    const media::SendPicture picture = solid(options.colour, 320, 240);
    std::vector<float> block(2 * 480);
    double phase = 0;
    auto next = std::chrono::steady_clock::now();
    for (int tick = 0; !stop; ++tick) {
      if (tick % 10 == 0 || tick % 10 == 3 || tick % 10 == 6) {
        media::SendPicture p = picture;
        p.timeUs = media::nowUs();
        videoOut.push(p);
      }
      for (std::size_t i = 0; i < 480; ++i) {
        const float s = float(0.3 * std::sin(phase));
        phase += 2 * M_PI * options.tone / 48000;
        block[2 * i] = block[2 * i + 1] = s;
      }
      audioOut.push(block.data(), 480);
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  });

  const auto counters = [&] {
    const auto vs = videoIn.stats();
    const auto out = videoOut.stats();
    return nlohmann::json{{"state", rtc::toString(pc.state())},
                          {"videoFrames", y4m.frames.load()},
                          {"videoDecoded", vs.frames},
                          {"videoCodec", vs.codec},
                          {"damaged", vs.damaged},
                          {"nacks", vs.nacks},
                          {"recovered", vs.recovered},
                          {"rtxIn", vs.rtx},
                          {"droppedIn", dropper->droppedIn.load()},
                          {"droppedOut", dropper->droppedOut.load()},
                          {"audioPackets", audioIn.packets.load()},
                          {"audioFrames", wav.frames()},
                          {"sentFrames", out.frames},
                          {"sentAudio", audioOut.packets.load()},
                          {"encoder", out.encoder}}
        .dump();
  };
  while (std::getline(std::cin, line))
    if (line == "stats") std::cout << counters() << std::endl;
  stop = true;
  pump.join();
  videoOut.stop();
  audioOut.stop();
  videoIn.stop();
  audioIn.stop();
  wav.write(options.wav);
  std::cout << counters() << std::endl;
  pc.close();
  return 0;
}
