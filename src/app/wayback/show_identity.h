// Which show a state of the way back is of. Two presets made from one
// template share their inputs' keys, so a key alone does not tell one
// show's input from another's: each show installed gets an identity of its
// own, every state taken of it keeps that identity in its manifest
// ("show"), and a damaged state is mended only from states of the same
// identity (wayback_store_salvage.cpp). A show opened again from a state (a crash
// recovery) goes on with that state's identity, so that its later states
// are mended from its earlier ones; any other install starts a new one.
// States written before identities were kept have none: they are taken
// for the same show when their records name the same preset.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brv {

// The identity of the show on air. Any thread.
std::string waybackShowIdentity();
// A show was installed: it takes the identity the install was told to go
// on with (continueWaybackShowAtInstall), else a new one. GUI thread.
void beginWaybackShow();
// The next install goes on with `identity` (empty: a new one).
void continueWaybackShowAtInstall(std::string identity);

// The identity `manifest` keeps; empty when it keeps none.
std::string waybackShowIdentityOf(const nlohmann::json& manifest);
// Whether the states of `a` and `b` (manifests) are of one show: both keep
// the same identity and their records name no other preset than each
// other's (a show saved under another name since is taken for another),
// or neither keeps one and their records name the same preset (its path
// and name).
bool waybackSameShow(const nlohmann::json& a, const nlohmann::json& b);
// The show the manifest's record names, in words: "the show \"Name\"
// (/path/name.brvp)", "the show \"Name\", never saved".
std::string waybackShowWords(const nlohmann::json& manifest);

}  // namespace brv
