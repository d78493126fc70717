// One region of a picture file read at once, for checking the readers
// against stored pictures: "PATH[|REGION-JSON[|OUT.png]]" in, the result
// document out ("text", "confidence", "error", "threshold", "blank",
// "light", "accepted"). Runs on the calling thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace brv::ocr {

nlohmann::json readFileDocument(const std::string& value);

}  // namespace brv::ocr
