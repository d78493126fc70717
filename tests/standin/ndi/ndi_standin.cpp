// A stand-in NDI runtime for tests: the entry points the program calls,
// carried over the stand-in transport (standin_wire.h) instead of a network.
// Knobs (environment, read when called):
//   BRV_STANDIN_NDI_INIT_FAIL=1      initialise answers false
//   BRV_STANDIN_NDI_CAPTURE_ERRORS=n the first n captures of a receiver fail
//   BRV_STANDIN_NDI_NO_PTZ=1         receivers say they have no camera control
//   BRV_STANDIN_NDI_SEND_FAIL=1      senders cannot be made
// Built a second time with BRV_STANDIN_PARTIAL to lack two required entry
// points. `brv_standin_ndi_log` answers the camera commands and tallies seen.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outputs/netvideo/ndi/ndi_abi.h"
#include "standin_wire.h"

using namespace brv::ndi;
namespace wire = brv::standin;

// Moves pictures, sound, metadata and tally between senders and receivers over sockets, behind a C
// interface. A sender listens, announces its name and runs one service thread that accepts
// receivers and reads what they return, while the caller's thread writes the frames. A receiver
// keeps its source's name and connects only when a capture is made, so it can exist before its
// source does. The payload of a captured frame belongs to the caller until it is passed to the
// matching free call.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kSuffix = ".ndi-source";

// An unset or empty variable, or one starting with '0', counts as off; other text, even "no",
// counts as on.
bool knob(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && *v != '0';
}

std::mutex logMutex;
std::string logText;
void logLine(const std::string& line) {
  std::lock_guard lock(logMutex);
  logText += line + "\n";
}

// The entries in sources point into the strings held by list, so the two must be refreshed
// together.
struct Finder {
  std::vector<wire::Announced> list;
  std::vector<source_t> sources;
};

struct Receiver {
  std::string name, url;
  std::string socket;
  int fd = -1;
  int captureErrors = 0;
  std::mutex writeMutex;  // tally and commands come from another thread
  tally_t tally;
  // False until the caller sets a tally, so a new connection does not report one that nobody
  // chose.
  bool tallySet = false;
};

// The service thread works on this object through a plain pointer, so it must be joined before the
// object is deleted. While it runs, clients and tally are guarded by mutex.
struct Sender {
  std::string name, socket, file;
  int listenFd = -1;
  std::mutex mutex;
  std::vector<int> clients;
  tally_t tally;
  std::atomic<bool> stop{false};
  std::thread service;
};

std::atomic<int> counter{0};

// Called both when a tally is set and when a connection is made, so the order of the two does not
// matter. serve reads the values in this order, program then preview.
void sendTally(Receiver* r) {
  if (r->fd < 0 || !r->tallySet) return;
  wire::MsgHeader h;
  h.type = wire::MsgTally;
  h.v[0] = r->tally.on_program;
  h.v[1] = r->tally.on_preview;
  std::lock_guard lock(r->writeMutex);
  wire::sendMsg(r->fd, h, nullptr);
}

// Looks the source up by its exact full name on each attempt, so one that appears later is found
// by a later capture. Only the first entry with that name is tried.
bool connectReceiver(Receiver* r) {
  if (r->fd >= 0) return true;
  int fd = -1;
  for (const wire::Announced& a : wire::announced(kSuffix))
    if (a.name == r->name) {
      fd = wire::connectTo(a.socket);
      break;
    }
  if (fd < 0) return false;
  {
    // Tally is sent from other threads under this lock.
    std::lock_guard lock(r->writeMutex);
    r->fd = fd;
  }
  // Must stay outside the block above: sendTally locks writeMutex itself, and one thread cannot
  // lock a std::mutex twice.
  sendTally(r);
  return true;
}

// Closing under the write lock keeps the descriptor from going away in the middle of an outgoing
// message. The next capture connects again.
void dropConnection(Receiver* r) {
  std::lock_guard lock(r->writeMutex);
  if (r->fd >= 0) close(r->fd);
  r->fd = -1;
}

// Reads what receivers send back and accepts new ones.
[[maybe_unused]] void serve(Sender* s) {
  while (!s->stop) {
    // Slot 0 is the listener and clients start at 1. The list is copied so that broadcast can take
    // the lock during the poll.
    std::vector<pollfd> fds{{s->listenFd, POLLIN, 0}};
    {
      std::lock_guard lock(s->mutex);
      for (int c : s->clients) fds.push_back({c, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), 50) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      int c = accept4(s->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        // A send to a receiver that has stopped reading gives up after two seconds, so it cannot
        // hold broadcast and the sender's lock for good.
        timeval tv{2, 0};
        setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        std::lock_guard lock(s->mutex);
        s->clients.push_back(c);
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      wire::MsgHeader h;
      std::vector<char> payload;
      bool ok = wire::readAll(fds[i].fd, &h, sizeof h) && h.bytes < (1u << 20);
      if (ok && h.bytes) {
        payload.resize(h.bytes);
        // Payloads are read even though only tally is acted on; bytes left behind would be taken
        // for the next header.
        ok = wire::readAll(fds[i].fd, payload.data(), h.bytes);
      }
      std::lock_guard lock(s->mutex);
      if (!ok) {
        std::erase(s->clients, fds[i].fd);
        close(fds[i].fd);
        continue;
      }
      // The latest tally replaces the one before, whichever client sent it; they are not merged.
      if (h.type == wire::MsgTally) s->tally = {h.v[0] != 0, h.v[1] != 0};
    }
  }
}

// Holds the lock through all the sends, so serve cannot add or close a client meanwhile. After the
// shutdown of a failed client, serve's poll reports it, its read fails and serve removes it.
void broadcast(Sender* s, const wire::MsgHeader& h, const void* payload) {
  std::lock_guard lock(s->mutex);
  for (auto it = s->clients.begin(); it != s->clients.end();) {
    if (wire::sendMsg(*it, h, payload)) {
      ++it;
    } else {
      // The service thread reads this socket: it closes and forgets it.
      shutdown(*it, SHUT_RDWR);
      ++it;
    }
  }
}

// Bytes a picture of this layout spans with its line stride: the rows of
// all its planes, as a sender lays them out.
std::int64_t pictureBytes(std::uint32_t fourcc, std::int64_t yres, std::int64_t stride) {
  std::int64_t rows = yres;
  // Chroma adds half the rows, rounded up: 1080 lines span 1080 + 540 = 1620 strides, and 1081
  // lines span 1081 + 541 = 1622.
  if (fourcc == kNv12 || fourcc == kI420 || fourcc == kYv12) rows = yres + (yres + 1) / 2;
  if (fourcc == kUyva) rows = yres * 2;  // the alpha plane's rows are half as long
  return rows * stride;
}

// Whether a message's payload is what its header describes: a picture's
// planes, a sound block's channels of at least its samples each.
bool consistent(const wire::MsgHeader& h) {
  // The length must match exactly: a 1920x1080 UYVY picture with a stride of 3840 must carry
  // 4,147,200 bytes.
  if (h.type == wire::MsgVideo)
    return h.v[0] > 0 && h.v[1] > 0 && h.v[6] > 0 &&
           pictureBytes(std::uint32_t(h.v[2]), h.v[1], h.v[6]) == std::int64_t(h.bytes);
  // Samples take four bytes, so 1600 of them need a stride of at least 6400, and two such channels
  // must carry exactly 12,800 bytes. The 64-bit products keep large header values from
  // overflowing.
  if (h.type == wire::MsgAudio)
    return h.v[1] > 0 && h.v[2] > 0 && std::int64_t(h.v[4]) >= std::int64_t(h.v[2]) * 4 &&
           std::int64_t(h.v[4]) * h.v[1] == std::int64_t(h.bytes);
  return true;
}

// Only logs the command: nothing goes to the sender and no connection is needed. A pan of 0.5 with
// a tilt of -0.25 becomes "ptz pan_tilt 0.50 -0.25".
bool sendCommand(Receiver* r, const std::string& what, float a, float b) {
  if (!r || knob("BRV_STANDIN_NDI_NO_PTZ")) return false;
  char line[128];
  std::snprintf(line, sizeof line, "ptz %s %.2f %.2f", what.c_str(), a, b);
  logLine(line);
  return true;
}

}  // namespace

EXPORT bool NDIlib_initialize() { return !knob("BRV_STANDIN_NDI_INIT_FAIL"); }
EXPORT const char* NDIlib_version() { return "Brivane stand-in 6.0"; }

EXPORT find_instance_t NDIlib_find_create_v2(const find_create_t*) { return new Finder; }
// Sleeps instead of watching for changes: 5000 ms is cut to 200, and true does not mean that a
// source was found.
EXPORT bool NDIlib_find_wait_for_sources(find_instance_t, std::uint32_t timeoutMs) {
  usleep(std::min<std::uint32_t>(timeoutMs, 200) * 1000);
  return true;
}
// The array and its strings last until the next call with this finder or its destruction. list
// gets its final contents before sources is filled with pointers into it.
EXPORT const source_t* NDIlib_find_get_current_sources(find_instance_t f, std::uint32_t* count) {
  auto* finder = static_cast<Finder*>(f);
  finder->list = wire::announced(kSuffix);
  finder->sources.clear();
  for (const wire::Announced& a : finder->list)
    finder->sources.push_back({a.name.c_str(), a.url.empty() ? nullptr : a.url.c_str()});
  if (count) *count = std::uint32_t(finder->sources.size());
  return finder->sources.data();
}
#ifndef BRV_STANDIN_PARTIAL
EXPORT void NDIlib_find_destroy(find_instance_t f) { delete static_cast<Finder*>(f); }
#endif

EXPORT recv_instance_t NDIlib_recv_create_v3(const recv_create_v3_t* settings) {
  if (!settings || !settings->source_to_connect_to.p_ndi_name) return nullptr;
  auto* r = new Receiver;
  r->name = settings->source_to_connect_to.p_ndi_name;
  if (settings->source_to_connect_to.p_url_address) r->url = settings->source_to_connect_to.p_url_address;
  const char* errors = std::getenv("BRV_STANDIN_NDI_CAPTURE_ERRORS");
  r->captureErrors = errors ? std::atoi(errors) : 0;
  logLine("recv " + r->name + " bandwidth " + std::to_string(settings->bandwidth));
  return r;
}
EXPORT void NDIlib_recv_destroy(recv_instance_t p) {
  auto* r = static_cast<Receiver*>(p);
  if (!r) return;
  dropConnection(r);
  delete r;
}

EXPORT frame_type_e NDIlib_recv_capture_v3(recv_instance_t p, video_frame_v2_t* video, audio_frame_v3_t* audio,
                                           metadata_frame_t* meta, std::uint32_t timeoutMs) {
  auto* r = static_cast<Receiver*>(p);
  // Checked before connecting, so forced failures come even with no source present. With a count
  // of 2, two calls fail and the third goes on.
  if (r->captureErrors > 0) {
    --r->captureErrors;
    return frame_type_error;
  }
  if (!connectReceiver(r)) {
    // Waits out the timeout so that a caller polling in a loop does not spin while its source is
    // missing.
    usleep(timeoutMs * 1000);
    return frame_type_none;
  }
  pollfd pfd{r->fd, POLLIN, 0};
  // The timeout covers only the wait for data to arrive; the reads below are not given it.
  if (poll(&pfd, 1, int(timeoutMs)) <= 0) return frame_type_none;
  wire::MsgHeader h;
  // After a failed read or a wrong magic there is no telling where the next message starts, so the
  // connection is given up.
  if (!wire::readAll(r->fd, &h, sizeof h) || h.magic != wire::MsgHeader{}.magic) {
    dropConnection(r);
    return frame_type_error;
  }
  if (!consistent(h)) {
    // The runtime never hands on a frame its sizes do not describe: the
    // payload is read past, so the next message is read whole.
    if (!wire::skip(r->fd, h.bytes)) dropConnection(r);
    return frame_type_none;
  }
  // Comes from malloc because the free calls use std::free.
  auto* data = static_cast<std::uint8_t*>(std::malloc(std::max<std::uint32_t>(h.bytes, 1)));
  if (h.bytes && !wire::readAll(r->fd, data, h.bytes)) {  // the sender vanished mid-frame
    std::free(data);
    dropConnection(r);
    return frame_type_error;
  }
  if (h.type == wire::MsgVideo && video) {
    *video = video_frame_v2_t{};
    video->xres = h.v[0];
    video->yres = h.v[1];
    video->FourCC = std::uint32_t(h.v[2]);
    video->frame_rate_N = h.v[3];
    video->frame_rate_D = h.v[4];
    video->frame_format_type = h.v[5];
    video->line_stride_in_bytes = h.v[6];
    video->timestamp = h.timestamp;
    video->p_data = data;
    return frame_type_video;
  }
  if (h.type == wire::MsgAudio && audio) {
    *audio = audio_frame_v3_t{};
    audio->sample_rate = h.v[0];
    audio->no_channels = h.v[1];
    audio->no_samples = h.v[2];
    audio->FourCC = std::uint32_t(h.v[3]);
    audio->channel_stride_in_bytes = h.v[4];
    audio->timestamp = h.timestamp;
    audio->p_data = data;
    return frame_type_audio;
  }
  if (h.type == wire::MsgMeta && meta) {
    *meta = metadata_frame_t{};
    meta->length = std::int32_t(h.bytes);
    meta->p_data = reinterpret_cast<char*>(data);
    return frame_type_metadata;
  }
  // The caller gave no place for this kind of message, so the buffer is released here instead of
  // being handed over.
  std::free(data);
  return frame_type_status_change;
}
// Frees the payload but leaves the frame's pointer as it was, so a captured frame must be freed
// just once.
EXPORT void NDIlib_recv_free_video_v2(recv_instance_t, const video_frame_v2_t* f) {
  if (f) std::free(f->p_data);
}
EXPORT void NDIlib_recv_free_audio_v3(recv_instance_t, const audio_frame_v3_t* f) {
  if (f) std::free(f->p_data);
}
EXPORT void NDIlib_recv_free_metadata(recv_instance_t, const metadata_frame_t* f) {
  if (f) std::free(f->p_data);
}
// Succeeds even without a connection: the tally is kept and connectReceiver sends it later.
// Program on with preview off is logged as "tally 10".
EXPORT bool NDIlib_recv_set_tally(recv_instance_t p, const tally_t* t) {
  auto* r = static_cast<Receiver*>(p);
  if (!r || !t) return false;
  r->tally = *t;
  r->tallySet = true;
  logLine(std::string("tally ") + (t->on_program ? "1" : "0") + (t->on_preview ? "1" : "0"));
  sendTally(r);
  return true;
}
// Unlike tally, metadata is not kept for later, so it is refused without a connection. The log
// reads p_data up to its terminator while the message takes length bytes, so both must be valid.
EXPORT bool NDIlib_recv_send_metadata(recv_instance_t p, const metadata_frame_t* m) {
  auto* r = static_cast<Receiver*>(p);
  if (!r || r->fd < 0 || !m || !m->p_data) return false;
  logLine(std::string("metadata ") + m->p_data);
  wire::MsgHeader h;
  h.type = wire::MsgMeta;
  h.bytes = std::uint32_t(m->length);
  std::lock_guard lock(r->writeMutex);
  return wire::sendMsg(r->fd, h, m->p_data);
}
// Shows what the last capture left: 0 before one has connected, and still 1 after the sender has
// gone until a capture notices.
EXPORT int NDIlib_recv_get_no_connections(recv_instance_t p) {
  return static_cast<Receiver*>(p)->fd >= 0 ? 1 : 0;
}
EXPORT bool NDIlib_recv_ptz_is_supported(recv_instance_t p) {
  return p && !knob("BRV_STANDIN_NDI_NO_PTZ");
}
EXPORT bool NDIlib_recv_ptz_pan_tilt_speed(recv_instance_t p, float pan, float tilt) {
  return sendCommand(static_cast<Receiver*>(p), "pan_tilt_speed", pan, tilt);
}
EXPORT bool NDIlib_recv_ptz_pan_tilt(recv_instance_t p, float pan, float tilt) {
  return sendCommand(static_cast<Receiver*>(p), "pan_tilt", pan, tilt);
}
EXPORT bool NDIlib_recv_ptz_zoom_speed(recv_instance_t p, float s) {
  return sendCommand(static_cast<Receiver*>(p), "zoom_speed", s, 0);
}
EXPORT bool NDIlib_recv_ptz_zoom(recv_instance_t p, float v) {
  return sendCommand(static_cast<Receiver*>(p), "zoom", v, 0);
}
EXPORT bool NDIlib_recv_ptz_focus_speed(recv_instance_t p, float s) {
  return sendCommand(static_cast<Receiver*>(p), "focus_speed", s, 0);
}
EXPORT bool NDIlib_recv_ptz_auto_focus(recv_instance_t p) {
  return sendCommand(static_cast<Receiver*>(p), "auto_focus", 0, 0);
}

#ifndef BRV_STANDIN_PARTIAL
EXPORT send_instance_t NDIlib_send_create(const send_create_t* settings) {
  if (!settings || !settings->p_ndi_name || knob("BRV_STANDIN_NDI_SEND_FAIL")) return nullptr;
  auto* s = new Sender;
  s->name = wire::hostName() + " (" + settings->p_ndi_name + ")";
  s->socket = "brv-ndi-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // Listening comes before announcing, so a receiver that finds the name has a socket to connect
  // to, and a failure here leaves nothing announced.
  s->listenFd = wire::listenAt(s->socket);
  if (s->listenFd < 0) {
    delete s;
    return nullptr;
  }
  s->file = wire::announce(kSuffix, {s->name, "127.0.0.1:5961", s->socket, getpid()});
  s->service = std::thread(serve, s);
  return s;
}
#endif
EXPORT void NDIlib_send_destroy(send_instance_t p) {
  auto* s = static_cast<Sender*>(p);
  if (!s) return;
  s->stop = true;
  // Once the service thread has ended, the clients can be closed below without the lock. The
  // caller must have stopped sending by then.
  s->service.join();
  std::remove(s->file.c_str());
  close(s->listenFd);
  for (int c : s->clients) close(c);
  delete s;
}
EXPORT void NDIlib_send_send_video_v2(send_instance_t p, const video_frame_v2_t* f) {
  auto* s = static_cast<Sender*>(p);
  if (!s || !f || !f->p_data) return;
  wire::MsgHeader h;
  h.type = wire::MsgVideo;
  h.v[0] = f->xres;
  h.v[1] = f->yres;
  h.v[2] = std::int32_t(f->FourCC);
  h.v[3] = f->frame_rate_N;
  h.v[4] = f->frame_rate_D;
  h.v[5] = f->frame_format_type;
  h.v[6] = f->line_stride_in_bytes;
  h.timestamp = f->timestamp;
  // The length follows from the layout and stride, so p_data must hold that many bytes. With a
  // stride of 0, receivers discard the message as inconsistent.
  h.bytes = std::uint32_t(pictureBytes(f->FourCC, f->yres, f->line_stride_in_bytes));
  broadcast(s, h, f->p_data);
}
EXPORT void NDIlib_send_send_audio_v3(send_instance_t p, const audio_frame_v3_t* f) {
  auto* s = static_cast<Sender*>(p);
  if (!s || !f || !f->p_data) return;
  wire::MsgHeader h;
  h.type = wire::MsgAudio;
  h.v[0] = f->sample_rate;
  h.v[1] = f->no_channels;
  h.v[2] = f->no_samples;
  h.v[3] = std::int32_t(f->FourCC);
  h.v[4] = f->channel_stride_in_bytes;
  h.timestamp = f->timestamp;
  h.bytes = std::uint32_t(f->channel_stride_in_bytes * f->no_channels);
  broadcast(s, h, f->p_data);
}
// Answers at once, ignoring the timeout. A tally stays in force after the receiver that sent it
// has gone.
EXPORT bool NDIlib_send_get_tally(send_instance_t p, tally_t* t, std::uint32_t) {
  auto* s = static_cast<Sender*>(p);
  if (!s || !t) return false;
  std::lock_guard lock(s->mutex);
  *t = s->tally;
  return true;
}
EXPORT int NDIlib_send_get_no_connections(send_instance_t p, std::uint32_t) {
  auto* s = static_cast<Sender*>(p);
  std::lock_guard lock(s->mutex);
  return int(s->clients.size());
}

// Test inspection: what receivers were asked to do, one line each.
EXPORT const char* brv_standin_ndi_log() {
  // A copy, so logging from other threads cannot move the text while the caller reads it. The
  // pointer holds until the next call.
  static std::string copy;
  std::lock_guard lock(logMutex);
  copy = logText;
  return copy.c_str();
}
