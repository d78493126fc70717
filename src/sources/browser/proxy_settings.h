// The proxy of the web browser inputs: {type, host, port, user} under
// "proxy" in the settings blob "browser"; the password in the credential
// store, never in the settings file.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brv::browser {

// The credential store item of the proxy password.
inline constexpr const char* kProxyPasswordItem = "browser.proxy.password";

// The saved proxy object: an empty object when it is absent or not an
// object.
nlohmann::json savedProxy();
// The stored password; else a "password" string the saved proxy object
// still carries; else empty.
std::string storedProxyPassword();
void storeProxyPassword(const std::string& password);
// Moves a "password" string left in the saved proxy object into the
// credential store (unless the store holds one already) and removes it
// from the settings.
void moveProxyPasswordToStore();

struct ProxyLogin {
  std::string user;
  std::string password;
};
// What answers a page's proxy authentication.
ProxyLogin proxyLogin();

}  // namespace brv::browser
