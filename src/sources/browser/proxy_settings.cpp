/*
 * Reads the browser inputs' proxy from the settings and keeps its password in the credential
 * store. The lookup order is shared: the store's password wins, and one in the settings counts
 * only while the store has none.
 */
#include "sources/browser/proxy_settings.h"

#include "app/credentials/credential_store.h"
#include "app/module_ext.h"

namespace brv::browser {

namespace {

std::string stringMember(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

nlohmann::json savedProxy() {
  const nlohmann::json blob = settingsExt("browser");
  if (blob.is_object())
    if (const auto it = blob.find("proxy"); it != blob.end() && it->is_object()) return *it;
  return nlohmann::json::object();
}

std::string storedProxyPassword() {
  if (auto kept = CredentialStore::get().read(kProxyPasswordItem)) return *kept;
  return stringMember(savedProxy(), "password");
}

void storeProxyPassword(const std::string& password) {
  // An empty password removes the item instead of storing an empty one, so storedProxyPassword
  // then looks in the settings again.
  if (password.empty())
    CredentialStore::get().remove(kProxyPasswordItem);
  else
    CredentialStore::get().write(kProxyPasswordItem, password);
}

void moveProxyPasswordToStore() {
  nlohmann::json blob = settingsExt("browser");
  if (!blob.is_object()) return;
  const auto proxy = blob.find("proxy");
  if (proxy == blob.end() || !proxy->is_object() || !proxy->contains("password")) return;
  const std::string password = stringMember(*proxy, "password");
  CredentialStore& store = CredentialStore::get();
  // Kept in the settings when no store would take it, rather than lost.
  if (!password.empty() && !store.read(kProxyPasswordItem) &&
      !store.write(kProxyPasswordItem, password))
    return;
  // The iterator points into the local blob, so the erase takes effect only once the blob is
  // written back. An empty or non-string password is erased too, without being stored.
  proxy->erase("password");
  setSettingsExt("browser", blob);
}

ProxyLogin proxyLogin() { return {stringMember(savedProxy(), "user"), storedProxyPassword()}; }

}  // namespace brv::browser
