// The JSON writer (`json::dump`) is compiled once, in json_writer.cpp, rather
// than in every file that writes JSON text. The folder libraries'
// precompiled header carries this declaration, so each of their files calls
// that copy; a file compiled without it makes a copy of its own as before.
#pragma once

#include <nlohmann/json.hpp>

extern template class nlohmann::detail::serializer<nlohmann::json>;
