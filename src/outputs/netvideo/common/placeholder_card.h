// The card a network input shows while no picture arrives: 1280 x 720, the
// protocol's name over a status message, a coloured strip at the bottom.
#pragma once

#include <QImage>
#include <QString>

namespace brv {

QImage placeholderCard(const QString& protocol, const QString& message, const char* stripColour);
// Text safe to show: control characters written as \xNN.
QString escapedName(const std::string& name);

}  // namespace brv
