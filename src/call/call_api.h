// What the rest of the program asks of the video calls. Every function
// answers its empty value while the call service does not run. GUI thread.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace brv::call {

struct ChatLine {
  std::int64_t timeMs = 0;  // wall clock, ms since the epoch
  QString from;
  QString text;
  bool system = false;  // written by the service ("... connected")
};

struct CallInfo {
  std::string key;
  bool connected = false;
  QString name;
  std::uint64_t framesDecoded = 0;
  std::uint64_t videoPackets = 0;
  std::uint64_t audioPackets = 0;
  std::uint64_t damagedFrames = 0;
  float audioPeak = 0;
  // The return picture: sent over the last second, and why fewer than the
  // call's rate (empty while it keeps the rate).
  double sentFps = 0;
  std::string rateNote;
};

// The guest address of this host while the server runs ("https://.../call").
QString callUrl();
// What another Brivane enters to call this one directly: "host:port" and the
// server's key pin ("#sha256=..."); empty while the server does not run.
QString callDirectAddress();
// "stopped", "starting", the guest address, or "error: ...".
QString callStatus();
// The link to give a guest of the input with this password; the password
// rides in the fragment, which browsers never send to a server.
QString callUrlFor(const QString& password);
std::vector<ChatLine> chatLines();
std::uint64_t chatVersion();
void sendChat(const QString& text, const QString& from);
void clearChat();
void hangupCall(const std::string& inputKey);
std::vector<CallInfo> callInfos();

}  // namespace brv::call
