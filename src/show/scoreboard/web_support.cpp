/*
 * Helpers for web routes: JSON text, ASCII lower case, query lookup and a page cache filled on
 * first request.
 */
#include "show/scoreboard/web_support.h"

#include <QFile>
#include <map>

namespace brv::scoreboard {

std::string compactJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

const std::string& builtInPage(const QString& resourcePath) {
  // A missing page is cached as empty text too, so it warns once and is not tried again.
  // References handed out stay valid, since map nodes do not move when pages are added.
  static std::map<QString, std::string> pages;
  auto it = pages.find(resourcePath);
  if (it == pages.end()) {
    QFile file(resourcePath);
    std::string text;
    if (file.open(QIODevice::ReadOnly)) text = file.readAll().toStdString();
    if (text.empty()) qWarning("web page %s is missing", qPrintable(resourcePath));
    it = pages.emplace(resourcePath, std::move(text)).first;
  }
  return it->second;
}

const std::string* queryParam(const HttpRequest& request, const char* name) {
  const auto it = request.query.find(name);
  return it == request.query.end() ? nullptr : &it->second;
}

}  // namespace brv::scoreboard
