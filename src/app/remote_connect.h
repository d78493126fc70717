// Connections a thread makes for a remote caller through libraries that
// look names up themselves (FFmpeg's tcp, tls, udp, rtp, rtsp, rtmp and
// srt protocols). While a RemoteConnectScope lives on a thread, each name
// that thread resolves to connect to or send to (getaddrinfo) is answered
// by approvedAddresses (remote_address.h) under the scope's rule: only the
// addresses the rule approved in that one lookup, which the library then
// connects to, or a failure when the rule refuses one of them. So a name
// that answers another machine to one lookup and loopback to the next, an
// RTSP server's redirect and the source address of its SETUP answer all
// meet the rule where the connection is made. Lookups for listening
// (AI_PASSIVE) pass unchanged, as do every other thread's.
#pragma once

#include "app/remote_address.h"

namespace brv {

class RemoteConnectScope {
 public:
  explicit RemoteConnectScope(RemoteAddressRule rule);
  ~RemoteConnectScope();
  RemoteConnectScope(const RemoteConnectScope&) = delete;
  RemoteConnectScope& operator=(const RemoteConnectScope&) = delete;

 private:
  RemoteAddressRule rule_;
  const RemoteAddressRule* outer_;
};

}  // namespace brv
