// The rows of a module blob's long list that remote callers made, where the
// module keeping the list can tell (each row keeps its maker as its
// origin): the way back counts their bytes as the remote callers' own when
// it says what fills its bound, for every state that holds them.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace brv {

// Whether a row of the long list of a blob is one a remote caller made.
using WaybackRemoteRow = std::function<bool(const nlohmann::json& row)>;
// Registered by the module keeping the blob `blob`, at init; an empty
// `isRemote` at shutdown takes it back. GUI thread.
void setWaybackRemoteRows(const std::string& blob, WaybackRemoteRow isRemote);

// Whether `row` is an object whose "origin" names a remote caller, as the
// marking of a remote caller's import or open leaves it (app/
// remote_import.h): for a module whose rows keep their origin so.
bool waybackRowOriginRemote(const nlohmann::json& row);

// Any thread: how many rows of `rows`, a chunk of the long list of the
// blob `blob`, remote callers made; 0 where no module tells.
std::size_t waybackRemoteRowsOf(const std::string& blob, const nlohmann::json& rows);

}  // namespace brv
