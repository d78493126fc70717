// Panasonic cameras: PTZ function names become "aw_ptz" commands sent as
// HTTP GETs to the camera; the answers' bodies are ignored.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <string>

#include "control/ptz/ptz_target.h"
#include "control/ptz/ptz_wire.h"

namespace brv::ptz {

// The command of a function ("#PTS7550"); the step is value x 49 limited
// to 1..49; presets (>= 0 needed) are taken modulo 100. Nothing for names
// outside the command table.
std::optional<QString> panasonicCommand(const std::string& function, int preset, double value);

// http://host:port/cgi-bin/aw_ptz?cmd=<command percent-encoded>&res=1, with
// an IPv6 host in brackets.
QUrl panasonicUrl(const Target& target, const QString& command);

// Issues one request and returns at once.
void sendPanasonic(const Target& target, const QString& command, SendDone done = {});

// True when the function is a command and its request was issued.
bool panasonic(const Target& target, const std::string& function, int preset, double value,
               SendDone done = {});

}  // namespace brv::ptz
