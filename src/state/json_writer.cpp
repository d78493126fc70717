// The one copy of the JSON writer (see json_writer.h).
#include "state/json_writer.h"

template class nlohmann::detail::serializer<nlohmann::json>;
