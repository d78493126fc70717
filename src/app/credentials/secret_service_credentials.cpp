/*
 * Stores, finds and clears secrets through libsecret's blocking calls, each one matched by the
 * schema's two attributes, the data folder and the item name. Before a store uses this back end,
 * secretServiceAvailable() asks the session bus whether the service runs or could be started.
 * Failures end in logOnce(), which takes ownership of the GError, so callers see only an empty or
 * false result. Since the calls are synchronous, the calling thread waits for the service.
 */
#include "app/credentials/secret_service_credentials.h"

#include <libsecret/secret.h>

#include <QFileInfo>
#include <QtGlobal>

#include "app/paths.h"
#include "app/session_bus.h"

namespace brv {

namespace {

constexpr const char* kService = "org.freedesktop.secrets";

// Built once and kept for the life of the process, as libsecret gets a pointer to it. The empty
// braces zero the attribute array, so the entry after "item" has a null name and ends the list.
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema schema{};
    schema.name = "app.brivane.Credential";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"item", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
  }();
  return &s;
}

// Asked anew on each call, so a change of data folder changes which items match.
std::string folder() { return Paths::dataDir().toStdString(); }

// Logs a libsecret failure once per kind of operation and frees it.
void logOnce(GError* error, const char* what) {
  if (!error) return;
  static bool warned[3] = {false, false, false};
  // The first letter picks the slot: "read" gives 0, "write" 1 and "clear" 2. items() also passes
  // "read", so it shares that one warning with read().
  const int index = what[0] == 'r' ? 0 : what[0] == 'w' ? 1 : 2;
  if (!warned[index]) {
    warned[index] = true;
    qWarning("Keyring %s failed: %s", what, error->message);
  }
  g_error_free(error);
}

// A given name means a yes-or-no reply, "(b)"; a null name means a list of names, "(as)", searched
// for kService. Each call waits at most 2000 ms, and a failed one counts as not found.
bool nameOnBus(GDBusConnection* bus, const char* method, const char* name) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      name ? g_variant_new("(s)", name) : nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      &error);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  bool found = false;
  if (name) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    found = owned;
  } else {
    GVariantIter* iter = nullptr;
    const gchar* activatable = nullptr;
    g_variant_get(reply, "(as)", &iter);
    // "&s" borrows each string from the reply, so nothing is freed per turn and the reply must
    // outlive the loop.
    while (g_variant_iter_loop(iter, "&s", &activatable))
      if (g_strcmp0(activatable, kService) == 0) found = true;
    g_variant_iter_free(iter);
  }
  g_variant_unref(reply);
  return found;
}

}  // namespace

bool secretServiceAvailable() {
  // Only an existing session bus counts: asking GIO for one without it could
  // launch a new bus just for this question.
  if (!sessionBusExists()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // The list of startable services is fetched only when nobody owns the name yet.
  const bool available =
      nameOnBus(bus, "NameHasOwner", kService) || nameOnBus(bus, "ListActivatableNames", nullptr);
  g_object_unref(bus);
  return available;
}

std::optional<std::string> SecretServiceCredentials::read(const std::string& item) {
  GError* error = nullptr;
  // The attributes are name and value pairs ended by a null pointer; without that end libsecret
  // would read past the arguments.
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "folder", folder().c_str(),
                                             "item", item.c_str(), nullptr);
  logOnce(error, "read");
  if (!value) return std::nullopt;
  std::string result(value);
  secret_password_free(value);
  return result;
}

bool SecretServiceCredentials::write(const std::string& item, const std::string& value) {
  GError* error = nullptr;
  const std::string label = "Brivane " + item;
  const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 value.c_str(), nullptr, &error, "folder",
                                                 folder().c_str(), "item", item.c_str(), nullptr);
  logOnce(error, "write");
  return ok;
}

bool SecretServiceCredentials::remove(const std::string& item) {
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "folder", folder().c_str(), "item",
                             item.c_str(), nullptr);
  // Clearing returns false both for "nothing to clear" and for failures;
  // only an error tells them apart.
  const bool ok = error == nullptr;
  // This call frees the error, so `ok` has to be worked out before it.
  logOnce(error, "clear");
  return ok;
}

std::vector<std::string> SecretServiceCredentials::items() {
  std::vector<std::string> names;
  GError* error = nullptr;
  // Only the folder is given, so every item name stored for it matches.
  GList* found = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "folder",
                                             folder().c_str(), nullptr);
  logOnce(error, "read");
  for (GList* l = found; l; l = l->next) {
    GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(l->data));
    if (!attributes) continue;
    if (auto* name = static_cast<const char*>(g_hash_table_lookup(attributes, "item")))
      names.emplace_back(name);
    // The table is a reference of our own, released once the name has been copied out of it.
    g_hash_table_unref(attributes);
  }
  g_list_free_full(found, g_object_unref);
  return names;
}

}  // namespace brv
