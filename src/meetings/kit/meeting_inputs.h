// The store side of a meeting client's inputs: which inputs are of its
// type, each input's params, and the meeting setup they carry. GUI thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meetings/kit/meeting_setup.h"

namespace brv::meet {

// The keys of the inputs of `type`, in production order.
std::vector<std::string> inputKeysOf(const std::string& type);
// The input's params; an empty object for an unknown key or params that
// are not an object.
nlohmann::json paramsOf(const std::string& key);
// Sets one member of the input's params; an unknown key changes nothing.
void setParam(const std::string& key, const std::string& name, const nlohmann::json& value);
void selectParticipant(const std::string& key, const std::string& name);
// The stored "meeting" of `key` when it is an input of `type`, else of the
// first input of `type` that has one; null when none has.
nlohmann::json storedSetup(const std::string& type, const std::string& key);
// Stores `setup` as "meeting" in every input of `type`, and its resolution
// as the "resolution" of those that have none of their own.
void storeSetup(const std::string& type, const MeetingSetup& setup);

}  // namespace brv::meet
