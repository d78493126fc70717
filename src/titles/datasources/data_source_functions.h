// The named functions that step a data source and switch its automatic
// advance ("DataSourceNextRow", "DataSourceSelectRow", …).
#pragma once

#include <string>

#include "state/function_call.h"

namespace brv::datasources {

// True for the nine names it runs. Any other name starting with
// "DataSource" is declined after its "Value" is resolved; a "Value" that
// names no source throws ApiError "Data Source not found: <Value>".
bool handleDataSourceFunction(const std::string& name, const FunctionCall& call);

}  // namespace brv::datasources
