// What a remote caller's import may change. Settings it imports never move
// the folders the outputs write into (recordings, snapshots, the
// per-input recorder), the plug-in folders or the FFmpeg program, and never
// change the web and TCP control settings; shortcuts and scripts it brings
// in keep it as their origin, so that they run as its own calls would. What
// a production it opens brings (data sources, and the items the modules'
// markers find: schedules, rundowns, the production's own shortcuts and
// scripts; the inputs' triggers) is marked the same way: data sources read only files the path
// policy lets a remote caller read, and web addresses over http(s).
#pragma once

#include <QStringList>
#include <functional>
#include <string>

#include "state/app_settings.h"
#include "state/call_origin.h"
#include "state/production_state.h"

namespace brv {

// Puts back into `imported` what a remote import may not change, taken from
// `current`, and gives the shortcuts, activators and scripts that `current`
// lacks `author` as their origin. Returns a note for each group that was
// kept.
QStringList keepFromRemoteImport(AppSettings& imported, const AppSettings& current,
                                 CallOrigin author);

// A remote caller's import of the settings replaces only the shortcuts,
// activators and scripts remote callers made: the operator's of `current`
// are put back into `imported`, in their order before what the import
// brings (a copy of one of them, told apart only by its id or author, is
// left out). Returns a note for each kind of which the import lacked some
// of the operator's.
QStringList keepOperatorsControls(AppSettings& imported, const AppSettings& current);

using ProductionMarker = std::function<void(ProductionState& production, CallOrigin author)>;

// Gives every data source, input (what it opens, the pictures its title
// fields name) and input trigger of `production`, and what the production
// markers find, `author` as its origin: the production was opened by a
// remote caller.
void markRemoteProduction(ProductionState& production, CallOrigin author);
// The same marking with the markers as they stand now, for work on another
// thread (a preset read ahead of a remote caller's open). GUI thread.
ProductionMarker remoteProductionMarkingNow();
// The marking but for what the production markers find: for a production
// those markers marked already, for the same author, where it was read ahead.
void markRemoteProductionBesideMarkers(ProductionState& production, CallOrigin author);

// A module's marker: gives the items it keeps in the production's blob
// `author` as their origin. Added at init under the module's name, removed
// at shutdown.
void addProductionMarker(const std::string& name, ProductionMarker marker);
void removeProductionMarker(const std::string& name);

// Gives each element of the array `key` of the production's blob `blob`
// (`key` empty: the blob itself is the array) `author` as its "origin": the
// markers of blobs that keep their items as JSON objects.
void markBlobItems(ProductionState& production, const char* blob, const char* key,
                   CallOrigin author);

}  // namespace brv
