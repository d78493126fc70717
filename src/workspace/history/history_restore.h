// Restoring a version from the Preset History: the operator is asked
// first, since the version replaces the production on air.
#pragma once

namespace brv {
class HistoryStore;
struct Version;
}  // namespace brv

namespace brv::workspace {

// Asks, writes a "Before restore" version, then installs the version
// (HistoryStore::restoreNow). False when the operator said No. Errors are
// shown to the operator.
bool restoreAsking(HistoryStore& store, const Version& version);

}  // namespace brv::workspace
