/*
 * Builds one process-wide store on demand and passes each call to its primary back end first and
 * its fallback second. The chosen back ends and the store live in function-local statics: get()
 * builds from the current choice on first use, and setChoice() replaces both. A write stops at the
 * first back end that accepts the value, while a removal goes to both, so no copy is left to be
 * found by a later read.
 */
#include "app/credentials/credential_store.h"

#include <QtGlobal>
#include <algorithm>

#include "app/credentials/file_credentials.h"
#include "app/credentials/secret_service_credentials.h"

namespace brv {

namespace {

CredentialStore::Choice& currentChoice() {
  static CredentialStore::Choice choice = CredentialStore::Choice::Automatic;
  return choice;
}

std::unique_ptr<CredentialStore>& instance() {
  static std::unique_ptr<CredentialStore> store;
  return store;
}

std::unique_ptr<CredentialStore> build(CredentialStore::Choice choice) {
  std::unique_ptr<CredentialBackend> keyring;
  // The order of the tests matters: with BRV_TEST set or FileOnly chosen, && stops before the
  // session bus is asked at all.
  if (choice == CredentialStore::Choice::Automatic && !qEnvironmentVariableIsSet("BRV_TEST") &&
      secretServiceAvailable())
    keyring = std::make_unique<SecretServiceCredentials>();
  return std::make_unique<CredentialStore>(std::move(keyring), std::make_unique<FileCredentials>());
}

}  // namespace

CredentialStore& CredentialStore::get() {
  auto& store = instance();
  if (!store) store = build(currentChoice());
  return *store;
}

void CredentialStore::setChoice(Choice choice) {
  currentChoice() = choice;
  // The old store is destroyed here, so a reference obtained from get() earlier must not be used
  // afterwards. The new store starts with toldOfRefusal_ false and may warn again.
  instance() = build(choice);
}

CredentialStore::CredentialStore(std::unique_ptr<CredentialBackend> primary,
                                 std::unique_ptr<CredentialBackend> fallback)
    : primary_(std::move(primary)), fallback_(std::move(fallback)) {}

std::string CredentialStore::primaryName() const {
  if (primary_) return primary_->name();
  return fallback_ ? fallback_->name() : std::string();
}

std::optional<std::string> CredentialStore::read(const std::string& item) {
  // A back end answers nullopt both for a missing item and for a failed read, so either one leads
  // on to the fallback.
  if (primary_)
    if (auto value = primary_->read(item)) return value;
  if (fallback_) return fallback_->read(item);
  return std::nullopt;
}

bool CredentialStore::write(const std::string& item, const std::string& value) {
  if (primary_ && primary_->write(item, value)) {
    // One place per secret: an older copy in the fallback would shadow
    // nothing but would linger on disk.
    if (fallback_ && fallback_->read(item)) fallback_->remove(item);
    return true;
  }
  if (fallback_ && fallback_->write(item, value)) {
    // The user hears of it once per run (the process keeps one store).
    if (primary_ && !toldOfRefusal_) {
      toldOfRefusal_ = true;
      qWarning(
          "The %s refused to keep a secret; it is kept in the %s store of the data folder "
          "instead, readable by this user only",
          primary_->name().c_str(), fallback_->name().c_str());
    }
    return true;
  }
  qWarning(
      "Unable to keep the secret %s: no credential store accepted it; it stays in memory "
      "for this run only",
      item.c_str());
  return false;
}

void CredentialStore::remove(const std::string& item) {
  if (primary_) primary_->remove(item);
  if (fallback_) fallback_->remove(item);
}

std::vector<std::string> CredentialStore::items() {
  std::vector<std::string> all;
  if (primary_) all = primary_->items();
  // The primary's names come first: with a, b there and b, c in the fallback, the result is a, b,
  // c.
  if (fallback_)
    for (auto& item : fallback_->items())
      if (std::find(all.begin(), all.end(), item) == all.end()) all.push_back(std::move(item));
  return all;
}

}  // namespace brv
