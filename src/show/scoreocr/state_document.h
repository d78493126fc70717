// What the readers look like from outside: the state document of the
// "scoreocr" route and "__ScoreOCRState", the text engine's note, and the
// note the Data Sources window shows for a reader's source. GUI thread.
#pragma once

#include <string>

#include <QString>
#include <nlohmann/json.hpp>

#include "titles/datasources/data_source_services.h"

namespace brv::ocr {

nlohmann::json stateJson();
// Compact, keys in ascending order, non-ASCII written as UTF-8.
std::string compactJson(const nlohmann::json& value);
QString textEngineNote();
// The note of the data source "ocr-<reader id>".
FedSourceNote readerSourceNote(const std::string& sourceId);

}  // namespace brv::ocr
