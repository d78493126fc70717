// What the QR Code's Add Input page adds to the generic generator page: the
// default title and the check before an input is made.
#pragma once

#include <QString>
#include <string>

#include "state/json_map.h"

namespace brv::gen {

// "QR " and the text without its http(s):// prefix, cut to 26 bytes and ".."
// when 29 bytes or longer; "QR Code" for an empty text.
std::string qrTitle(const json& params);
// False with the message when the text is empty or does not fit.
bool validateQr(const json& params, QString& error);

}  // namespace brv::gen
