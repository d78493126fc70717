// Turns a title field's data-source binding into text: a cell of one of the
// production's data sources, put into the binding's format.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/call_origin.h"
#include "state/input_records.h"
#include "state/production_records.h"

namespace brv {

// The cell text of `binding` among `sources`, or nothing when it points
// nowhere.
std::optional<std::string> resolveTitleBinding(const std::vector<DataSource>& sources,
                                               const DataSourceBinding& binding);
// Against the store's production (GUI thread, like every store reader).
std::optional<std::string> defaultTitleDataResolver(const DataSourceBinding& binding);

// Who brought in the source a binding reads (the store's production): a
// remote caller's source gives values that open only what that caller may.
// Local when the source is not there.
CallOrigin titleBindingOrigin(const DataSourceBinding& binding);

using TitleDataResolver = std::function<std::optional<std::string>(const DataSourceBinding&)>;
// The hook the title model asks; holds defaultTitleDataResolver.
extern TitleDataResolver titleDataResolver;

}  // namespace brv
