// Texts the Add Input pages compute from their controls.
#pragma once

#include <QString>
#include <QStringList>

namespace brv {

// "hh:mm:ss recording time available for 4 cameras @ N Mbps" for the bytes
// free and the replay quality ("HQ", "SQ", "LQ" or "Custom" at customMbps).
QString replayEstimate(double bytesFree, const QString& quality, int customMbps);
// "N frames, S seconds @ F FPS (M MB)" of a video delay.
QString delayEstimate(double fps, const QString& resolution, int seconds);
// The Audio Input page's channel choices for a device.
QStringList audioChannelChoices(int channels);
// A web address as the Web Browser page stores it.
QString normaliseBrowserUrl(const QString& text);
// A new ten-digit call password.
QString newCallPassword();

}  // namespace brv
