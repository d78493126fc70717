#include "meetings/mtslink/sdp_rewrite.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <vector>

#include "meetings/media/clock.h"

namespace brv::mtslink {
namespace {

std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool isTcpCandidate(const std::string& line) {
  if (!startsWith(line, "a=candidate:")) return false;
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower.find(" tcp ") != std::string::npos;
}

}  // namespace

std::string rewriteOffer(const std::string& sdp) {
  std::vector<std::string> kept;
  for (std::string line : split(sdp, "\r\n")) {
    if (startsWith(line, "a=candidate:") || line == "a=end-of-candidates" || startsWith(line, "a=group:LS"))
      continue;
    if (startsWith(line, "a=ice-options:")) {
      line = "a=ice-options:trickle";
    } else if (startsWith(line, "c=IN ")) {
      line = "c=IN IP4 0.0.0.0";
    } else if (startsWith(line, "m=")) {
      auto fields = split(line, " ");
      if (fields.size() > 1) {
        fields[1] = "9";
        line = join(fields, " ");
      }
    }
    kept.push_back(std::move(line));
  }
  std::string fingerprint;
  for (const auto& line : kept)
    if (startsWith(line, "a=fingerprint:")) fingerprint = line;
  if (fingerprint.empty()) return join(kept, "\r\n");
  std::vector<std::string> out;
  out.reserve(kept.size() + 16);
  for (auto& line : kept) {
    const bool mid = startsWith(line, "a=mid:");
    out.push_back(std::move(line));
    if (mid) out.push_back(fingerprint);
  }
  return join(out, "\r\n");
}

AnswerRewrite rewriteAnswer(const std::string& sdp, int proxyPort) {
  AnswerRewrite r;
  std::vector<std::string> kept;
  for (std::string line : split(sdp, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (isTcpCandidate(line)) continue;
    if (proxyPort > 0 && startsWith(line, "a=candidate:")) {
      auto fields = split(line, " ");
      if (fields.size() >= 6) {
        r.lastTarget = fields[4] + " " + fields[5];
        fields[4] = "127.0.0.1";
        fields[5] = std::to_string(proxyPort);
        line = join(fields, " ");
      }
    }
    if (!line.empty()) kept.push_back(std::move(line));
  }
  r.sdp = join(kept, "\r\n") + "\r\n";
  return r;
}

std::string peerIdOf(const std::string& sdp) {
  static const std::regex re("(?:^|\n)s=(\\w+)\r?\n");
  std::smatch m;
  return std::regex_search(sdp, m, re) ? m[1].str() : std::string();
}

std::string randomIceText(int length) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s;
  for (int i = 0; i < length; ++i) s += kChars[media::random32() % 62];
  return s;
}

}  // namespace brv::mtslink
