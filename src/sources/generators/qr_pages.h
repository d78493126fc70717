// What the QR Code's Add Input page and settings tab add to the generic
// generator pages: the default title, the check before an input is made and
// the information line.
#pragma once

#include <QString>
#include <string>

#include "state/json_map.h"

class QLabel;

namespace brv::gen {

// "QR " and the text without its http(s):// prefix, cut to 26 bytes and ".."
// when 29 bytes or longer; "QR Code" for an empty text.
std::string qrTitle(const json& params);
// False with the message when the text is empty or does not fit.
bool validateQr(const json& params, QString& error);
// "Version 1 (21 x 21 modules), level H, mask 2, Byte mode, 5 bytes", or why
// there is no symbol.
void updateQrInfo(const std::string& key, QLabel* label);

}  // namespace brv::gen
