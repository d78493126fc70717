// VISCA camera control over UDP: one PTZ function name becomes one VISCA
// message, sent as one datagram, plain or behind the VISCA-over-IP header.
// Fire and forget: the camera's replies are never read.
#pragma once

#include <QByteArray>
#include <optional>
#include <string>

#include "control/ptz/ptz_wire.h"

namespace brv::ptz {

// The VISCA message of a function at a speed (clamped to 0..1); memory is
// the preset of "PTZMemoryRecall"/"PTZMemorySet", which need one >= 0.
// Nothing for names outside the command table (compared exactly).
std::optional<QByteArray> viscaPayload(const std::string& function, double value, int memory);

// The over-IP framing: type 01 00, payload length and a sequence number,
// big-endian.
QByteArray viscaOverIp(const QByteArray& payload, quint32 sequence);

// Sends the function's message to host:port (low 16 bits). False, with
// nothing resolved or sent, when the name is not a command. The process-
// wide sequence number goes up by one for each over-IP datagram that
// leaves, the first carrying 1.
bool visca(const std::string& host, int port, bool overIp, const std::string& function,
           double value, int memory, SendDone done = {});

// Starts the sequence again at 1 (tests).
void resetViscaSequence();

}  // namespace brv::ptz
