// One SRT connection over the run-time libsrt: caller, listener or
// rendezvous; sends in 1316-byte payloads, receives, reports statistics.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "outputs/enc/types.h"
#include "outputs/srt/srt_library.h"

namespace brv::srt {

class Connection {
 public:
  struct Stats {
    std::int64_t bytes = 0;
    double mbps = 0;
    double lossPercent = 0;
    double rttMs = 0;
  };

  // `lib` is the process's libsrt unless a test hands its own.
  explicit Connection(const Api* lib = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool open(const enc::SrtParams& params, const std::function<bool()>& cancelled, std::string* error,
            bool receiver);
  void close();
  bool send(const std::uint8_t* data, int length);
  // Bytes received, 0 when nothing came within the receive time-out, -1 on
  // an error or without a connection.
  int recv(std::uint8_t* buffer, int capacity);
  bool stats(Stats* out) const;

  bool receiver = false;
  int dataSocket = -1;
  int listenSocket = -1;
  std::string error;

 private:
  void prepare(int socket, const enc::SrtParams& params) const;
  const Api& lib_;
};

// Payload size of SRT live mode: seven MPEG-TS packets.
constexpr int kPayload = 1316;

}  // namespace brv::srt
