// A stand-in OMT library for tests: the entry points the program calls,
// carried over the stand-in transport (standin_wire.h) instead of a network.
// Source addresses are "HOST (name)".
// Knobs (environment, read when called):
//   BRV_STANDIN_OMT_RECV_FAIL=1   receivers cannot be made
//   BRV_STANDIN_OMT_SEND_FAIL=1   senders cannot be made
//   BRV_STANDIN_OMT_NULL_ENTRY=1  discovery answers a null entry first
//   BRV_STANDIN_OMT_NOTHING=1     discovery answers null
// Built with BRV_STANDIN_PARTIAL it lacks two required entry points, with
// BRV_STANDIN_MINIMAL the three optional ones. `brv_standin_omt_log`
// answers the calls receivers and senders saw, one line each.
#include <dlfcn.h>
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

#include "outputs/netvideo/omt/omt_abi.h"
#include "standin_wire.h"

using namespace brv::omt;
namespace wire = brv::standin;

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kSuffix = ".omt-source";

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

struct Receiver {
  std::string address;
  int fd = -1;
  std::mutex writeMutex;
  Tally tally;
  bool tallySet = false;
  MediaFrame frame;
  // The frame's bytes, left uninitialised: a page is taken only once the
  // sender's bytes reach it.
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t capacity = 0;
  std::atomic<std::int64_t> bytes{0};
};

struct Sender {
  std::string name, socket, file;
  int listenFd = -1;
  std::mutex mutex;
  std::vector<int> clients;
  std::atomic<bool> stop{false};
  std::thread service;
  std::int64_t bytesSinceStats = 0, framesSent = 0;
};

std::atomic<int> counter{0};

void sendTally(Receiver* r) {
  if (r->fd < 0 || !r->tallySet) return;
  wire::MsgHeader h;
  h.type = wire::MsgTally;
  h.v[0] = r->tally.program;
  h.v[1] = r->tally.preview;
  std::lock_guard lock(r->writeMutex);
  wire::sendMsg(r->fd, h, nullptr);
}

bool connectReceiver(Receiver* r) {
  if (r->fd >= 0) return true;
  int fd = -1;
  for (const wire::Announced& a : wire::announced(kSuffix))
    if (a.name == r->address) {
      fd = wire::connectTo(a.socket);
      break;
    }
  if (fd < 0) return false;
  {
    // Tally is sent from other threads under this lock.
    std::lock_guard lock(r->writeMutex);
    r->fd = fd;
  }
  sendTally(r);
  return true;
}

void dropConnection(Receiver* r) {
  std::lock_guard lock(r->writeMutex);
  if (r->fd >= 0) close(r->fd);
  r->fd = -1;
}

// Whether a message's payload is what its header describes: at least the
// rows of an uncompressed picture's planes, the channels of a sound block.
// A compressed picture's length is its own.
bool consistent(const wire::MsgHeader& h) {
  const std::int64_t bytes = h.bytes;
  if (bytes > INT32_MAX) return false;  // past what a frame's length can say
  if (h.type == wire::MsgVideo) {
    const std::int64_t w = h.v[0], rows = h.v[1], codec = h.v[2];
    const bool uyvy = codec == kUyvy || codec == kUyva;
    if (!uyvy && codec != kBgra && codec != kBgrx) return true;
    if (w < 1 || rows < 1) return false;
    const std::int64_t row = w * (uyvy ? 2 : 4), stride = h.v[6] > 0 ? h.v[6] : row;
    return stride >= row && bytes >= rows * stride + (codec == kUyva ? w * rows : 0);
  }
  if (h.type == wire::MsgAudio && h.v[3] == kFpa1)
    return h.v[1] > 0 && h.v[2] > 0 && bytes >= std::int64_t(h.v[1]) * h.v[2] * 4;
  return true;
}

// Accepts receivers and reads what they send back.
void serve(Sender* s) {
  while (!s->stop) {
    std::vector<pollfd> fds{{s->listenFd, POLLIN, 0}};
    {
      std::lock_guard lock(s->mutex);
      for (int c : s->clients) fds.push_back({c, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), 50) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      int c = accept4(s->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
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
        ok = wire::readAll(fds[i].fd, payload.data(), h.bytes);
      }
      if (ok && h.type == wire::MsgTally)
        logLine("sender tally " + std::to_string(h.v[0]) + " " + std::to_string(h.v[1]));
      if (!ok) {
        std::lock_guard lock(s->mutex);
        std::erase(s->clients, fds[i].fd);
        close(fds[i].fd);
      }
    }
  }
}

}  // namespace

EXPORT const char** omt_discovery_getaddresses(std::int32_t* count) {
  static std::mutex mutex;
  static std::vector<std::string> names;
  static std::vector<const char*> pointers;
  std::lock_guard lock(mutex);
  if (count) *count = 0;
  if (knob("BRV_STANDIN_OMT_NOTHING")) return nullptr;
  names.clear();
  for (const wire::Announced& a : wire::announced(kSuffix)) names.push_back(a.name);
  pointers.clear();
  if (knob("BRV_STANDIN_OMT_NULL_ENTRY")) pointers.push_back(nullptr);
  for (const std::string& n : names) pointers.push_back(n.c_str());
  if (count) *count = std::int32_t(pointers.size());
  return pointers.data();
}

EXPORT receive_t omt_receive_create(const char* address, std::int32_t types, std::int32_t format,
                                    std::int32_t flags) {
  if (!address || knob("BRV_STANDIN_OMT_RECV_FAIL")) return nullptr;
  auto* r = new Receiver;
  r->address = address;
  logLine("receive " + r->address + " " + std::to_string(types) + " " + std::to_string(format) + " " +
          std::to_string(flags));
  return r;
}
EXPORT void omt_receive_destroy(receive_t p) {
  auto* r = static_cast<Receiver*>(p);
  if (!r) return;
  dropConnection(r);
  delete r;
}

EXPORT MediaFrame* omt_receive(receive_t p, std::int32_t types, std::int32_t timeoutMs) {
  auto* r = static_cast<Receiver*>(p);
  if (!connectReceiver(r)) {
    usleep(std::uint32_t(timeoutMs) * 1000);
    return nullptr;
  }
  pollfd pfd{r->fd, POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) <= 0) {
    // Nothing came: the last frame is no longer the caller's, and a large
    // buffer is not held for a sender that stopped.
    if (r->capacity > (1u << 20)) r->data.reset(), r->capacity = 0;
    return nullptr;
  }
  wire::MsgHeader h;
  if (!wire::readAll(r->fd, &h, sizeof h) || h.magic != wire::MsgHeader{}.magic) {
    dropConnection(r);
    return nullptr;
  }
  if (!consistent(h)) {
    // The library never hands on a frame its sizes do not describe: the
    // payload is read past, so the next message is read whole.
    if (!wire::skip(r->fd, h.bytes)) dropConnection(r);
    return nullptr;
  }
  // The frame's buffer lives until the next receive; one far larger than
  // this frame goes, so a burst of large pictures is not held after it.
  const std::size_t need = std::max<std::uint32_t>(h.bytes, 1);
  if (need > r->capacity || r->capacity > 2 * need + (1u << 20)) {
    r->data.reset(new std::uint8_t[need]);
    r->capacity = need;
  }
  if (h.bytes && !wire::readAll(r->fd, r->data.get(), h.bytes)) {  // the sender vanished mid-frame
    dropConnection(r);
    return nullptr;
  }
  r->bytes += h.bytes;
  MediaFrame& f = r->frame;
  f = MediaFrame{};
  f.timestamp = h.timestamp;
  f.data = h.bytes ? r->data.get() : nullptr;
  f.dataLength = std::int32_t(h.bytes);
  if (h.type == wire::MsgVideo && (types & kTypeVideo)) {
    f.type = kTypeVideo;
    f.width = h.v[0];
    f.height = h.v[1];
    f.codec = h.v[2];
    f.frameRateN = h.v[3];
    f.frameRateD = h.v[4];
    f.flags = h.v[5];
    f.stride = h.v[6];
    f.colourSpace = h.v[7];
    return &f;
  }
  if (h.type == wire::MsgAudio && (types & kTypeAudio)) {
    f.type = kTypeAudio;
    f.sampleRate = h.v[0];
    f.channels = h.v[1];
    f.samplesPerChannel = h.v[2];
    f.codec = h.v[3];
    return &f;
  }
  return nullptr;
}

#ifndef BRV_STANDIN_PARTIAL
EXPORT void omt_receive_settally(receive_t p, const Tally* t) {
  auto* r = static_cast<Receiver*>(p);
  if (!r || !t) return;
  r->tally = *t;
  r->tallySet = true;
  logLine("tally " + std::to_string(t->preview) + " " + std::to_string(t->program));
  sendTally(r);
}
#endif
EXPORT void omt_receive_setflags(receive_t, std::int32_t flags) { logLine("flags " + std::to_string(flags)); }
EXPORT void omt_receive_setsuggestedquality(receive_t, std::int32_t quality) {
  logLine("quality " + std::to_string(quality));
}

EXPORT send_t omt_send_create(const char* name, std::int32_t quality) {
  if (!name || knob("BRV_STANDIN_OMT_SEND_FAIL")) return nullptr;
  auto* s = new Sender;
  s->name = wire::hostName() + " (" + name + ")";
  s->socket = "brv-omt-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  s->listenFd = wire::listenAt(s->socket);
  if (s->listenFd < 0) {
    delete s;
    return nullptr;
  }
  s->file = wire::announce(kSuffix, {s->name, "", s->socket, getpid()});
  s->service = std::thread(serve, s);
  logLine("send " + s->name + " " + std::to_string(quality));
  return s;
}
EXPORT void omt_send_destroy(send_t p) {
  auto* s = static_cast<Sender*>(p);
  if (!s) return;
  s->stop = true;
  s->service.join();
  std::remove(s->file.c_str());
  close(s->listenFd);
  for (int c : s->clients) close(c);
  delete s;
}

#ifndef BRV_STANDIN_PARTIAL
EXPORT std::int32_t omt_send(send_t p, MediaFrame* f) {
  auto* s = static_cast<Sender*>(p);
  if (!s || !f || !f->data || f->dataLength < 0) return 0;
  wire::MsgHeader h;
  if (f->type == kTypeVideo) {
    h.type = wire::MsgVideo;
    h.v[0] = f->width;
    h.v[1] = f->height;
    h.v[2] = f->codec;
    h.v[3] = f->frameRateN;
    h.v[4] = f->frameRateD;
    h.v[5] = f->flags;
    h.v[6] = f->stride;
    h.v[7] = f->colourSpace;
  } else if (f->type == kTypeAudio) {
    h.type = wire::MsgAudio;
    h.v[0] = f->sampleRate;
    h.v[1] = f->channels;
    h.v[2] = f->samplesPerChannel;
    h.v[3] = f->codec;
  } else {
    return 0;
  }
  h.timestamp = f->timestamp;
  h.bytes = std::uint32_t(f->dataLength);
  std::lock_guard lock(s->mutex);
  if (f->type == kTypeVideo) {
    s->bytesSinceStats += f->dataLength;
    ++s->framesSent;
  }
  for (auto it = s->clients.begin(); it != s->clients.end();) {
    if (wire::sendMsg(*it, h, f->data)) {
      ++it;
    } else {
      // The service thread reads this socket: it closes and forgets it.
      shutdown(*it, SHUT_RDWR);
      ++it;
    }
  }
  return f->dataLength;
}
#endif

#ifndef BRV_STANDIN_MINIMAL
EXPORT std::int32_t omt_send_connections(send_t p) {
  auto* s = static_cast<Sender*>(p);
  std::lock_guard lock(s->mutex);
  return std::int32_t(s->clients.size());
}
EXPORT void omt_send_getvideostatistics(send_t p, Statistics* st) {
  auto* s = static_cast<Sender*>(p);
  std::lock_guard lock(s->mutex);
  st->counter[2] = s->bytesSinceStats;
  st->counter[4] = s->framesSent;
  s->bytesSinceStats = 0;
}
EXPORT void omt_receive_getvideostatistics(receive_t p, Statistics* st) {
  st->counter[1] = static_cast<Receiver*>(p)->bytes.load();
  st->counter[6] = 0;
}
#endif

// Test inspection: the calls seen, one line each.
EXPORT const char* brv_standin_omt_log() {
  static std::string copy;
  std::lock_guard lock(logMutex);
  copy = logText;
  return copy.c_str();
}
// True when the companion library was loaded into the global scope first.
EXPORT bool brv_standin_omt_companion() { return dlsym(RTLD_DEFAULT, "vmx_standin_version") != nullptr; }
