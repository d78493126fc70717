// What a remote caller's import may change. Settings it imports never move
// the folders the outputs write into (recordings, snapshots, the
// per-input recorder), the plug-in folders or the FFmpeg program, and never
// change the web and TCP control settings; shortcuts and scripts it brings
// in are marked so that they run as its own calls would. Data sources of a
// production it opens read only files the path policy lets a remote caller
// read, and web addresses over http(s).
#pragma once

#include <QStringList>

#include "state/app_settings.h"
#include "state/production_state.h"

namespace brv {

// Puts back into `imported` what a remote import may not change, taken from
// `current`, and marks the shortcuts and scripts that `current` lacks.
// Returns a note for each group that was kept.
QStringList keepFromRemoteImport(AppSettings& imported, const AppSettings& current);

// Marks every data source of `production` as opened by a remote caller.
void markRemoteDataSources(ProductionState& production);

// The mark, in a data source's options.
inline constexpr const char* kRemoteDataSourceOption = "remoteOrigin";

}  // namespace brv
