#include "outputs/enc/protocol_log.h"

#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace brv::enc {

namespace {

struct ProtocolLineNoted {
  std::string protocol;
  std::string text;
};

thread_local ProtocolLineNoted lastProtocolLine;

}  // namespace

void noteProtocolLine(void* context, int level, const std::string& line) {
  if (level > AV_LOG_ERROR || !context) return;
  const AVClass* cls = *static_cast<const AVClass* const*>(context);
  // Protocols log through their URLContext, whose item name is the
  // protocol's name.
  if (!cls || !cls->class_name || std::strcmp(cls->class_name, "URLContext") != 0 ||
      !cls->item_name)
    return;
  std::string text = line;
  // The line as formatted starts with the "[srt @ 0x...] " prefix.
  if (const auto close = text.find("] "); text.rfind('[', 0) == 0 && close != std::string::npos)
    text.erase(0, close + 2);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty() || text.rfind("Connection to ", 0) == 0) return;
  lastProtocolLine = {cls->item_name(context), text};
}

void clearProtocolLine() { lastProtocolLine = {}; }

std::string protocolLine(const char* name) {
  return lastProtocolLine.protocol == name ? lastProtocolLine.text : std::string();
}

}  // namespace brv::enc
