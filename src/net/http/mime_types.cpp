/*
 * Maps a file name to a content type through one suffix table, with a generic binary type for
 * names that match nothing.
 */
#include "net/http/mime_types.h"

#include <map>

#include "state/ascii.h"

namespace brv::net::http {

const char* mimeType(const std::string& name) {
  // Built once, on the first call; the results point at string literals, so they stay valid for
  // the whole run.
  static const std::map<std::string, const char*> table = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
      {".map", "application/json"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".m3u8", "application/vnd.apple.mpegurl"},
      {".ts", "video/mp2t"},
      {".mp4", "video/mp4"},
      {".m4s", "video/iso.segment"},
      {".webmanifest", "application/manifest+json"},
  };
  // The suffix keeps its dot, as the keys do: "clip.M3U8" looks up ".m3u8", while "a.tar.gz" looks
  // up ".gz" and gets the fallback.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "application/octet-stream";
  const auto it = table.find(asciiLower(std::string_view(name).substr(dot)));
  return it == table.end() ? "application/octet-stream" : it->second;
}

}  // namespace brv::net::http
