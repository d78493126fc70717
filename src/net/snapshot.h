// Pictures for the web pages and the telestrator page's messages: a still
// of the program, the preview, a multiview or one input sized for the page,
// its JPEG bytes, and the routing of a tap on a multiview or a drawing
// message. GUI thread.
#pragma once

#include <QImage>
#include <string>

#include "net/api.h"

namespace brv::net {

namespace api {

// The named source at about `width` pixels wide; null when there is none.
QImage snapshot(const std::string& source, int width);

// A telestrator page message: a tap on a multiview puts the tapped input
// into preview; anything else is drawn by the Telestrator input.
Reply telestrator(const std::string& body);

}  // namespace api

// JPEG bytes of the picture scaled to `width`; empty on failure.
std::string encodeJpeg(const QImage& picture, int width, int quality);

}  // namespace brv::net
