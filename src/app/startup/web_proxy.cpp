/*
 * Turns the proxy settings into Chromium command-line flags and appends them to an environment
 * variable. applyWebProxy has to run before the web engine starts, as the engine reads the
 * variable then; each further call appends the flags again.
 */
#include "app/startup/web_proxy.h"

#include <QByteArray>
#include <QtGlobal>

namespace brv {

namespace {

bool validHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  // Read as unsigned, so bytes of 0x80 and above, as in UTF-8 names, are not taken for negative
  // values and refused as control characters.
  for (unsigned char c : host) {
    if (c <= ' ' || c == 0x7f) return false;
    // Characters that would end the host inside the flag or start another.
    if (c == '"' || c == '\'' || c == '/' || c == '\\' || c == '@' || c == ';' || c == ',')
      return false;
  }
  return true;
}

}  // namespace

std::string webProxyFlags(const json& ext) {
  const json* browser = jsonMember(ext, "browser");
  if (!browser) return {};
  const json* proxy = jsonMember(*browser, "proxy");
  if (!proxy || !proxy->is_object()) return {};
  // These defaults fail the checks below, so a member that is missing or of the wrong type gives
  // no flags.
  std::string type = "none";
  std::string host;
  int port = 0;
  if (const json* v = jsonMember(*proxy, "type"); v && v->is_string()) type = v->get<std::string>();
  if (const json* v = jsonMember(*proxy, "host"); v && v->is_string()) host = v->get<std::string>();
  if (const json* v = jsonMember(*proxy, "port"); v && v->is_number_integer())
    jsonConvert(*v, port);
  if (type != "http" && type != "https" && type != "socks4" && type != "socks5") return {};
  if (!validHost(host) || port < 1 || port > 65535) return {};
  return "--proxy-server=" + type + "://" + host + ":" + std::to_string(port) +
         " --proxy-bypass-list=<local>";
}

void applyWebProxy(const json& ext) {
  const std::string flags = webProxyFlags(ext);
  if (flags.empty()) return;
  QByteArray value = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!value.isEmpty()) value += ' ';
  value += QByteArray::fromStdString(flags);
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", value);
}

}  // namespace brv
