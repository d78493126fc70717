// Turns a title field's data-source binding into text: a cell of one of the
// production's data sources, put into the binding's format.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/input_records.h"
#include "state/production_records.h"

namespace brv {

// The cell text of `binding` among `sources`, or nothing when it points
// nowhere.
std::optional<std::string> resolveTitleBinding(const std::vector<DataSource>& sources,
                                               const DataSourceBinding& binding);
// Against the store's production (GUI thread, like every store reader).
std::optional<std::string> defaultTitleDataResolver(const DataSourceBinding& binding);

using TitleDataResolver = std::function<std::optional<std::string>(const DataSourceBinding&)>;
// The hook the title model asks; holds defaultTitleDataResolver.
extern TitleDataResolver titleDataResolver;

}  // namespace brv
