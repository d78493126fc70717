// The status marks an input card paints over its thumbnail: play progress
// and remaining time, slide counter, triggers badge, badges of other
// features, recording border, error box and audio level bars.
#pragma once

#include <QColor>
#include <QString>
#include <string>

class QPainter;

namespace brv {

class Engine;

// Paints the marks of the input with this key over a W x H view; nothing
// when the input is gone.
void paintThumbOverlay(const Engine& engine, QPainter& painter, int width, int height,
                       const std::string& key);

// The slide bar and "i / n" box of a slide show with n slides.
void paintSlideCounter(QPainter& painter, int width, int height, int selected, int count);

// "hh:mm:ss" left until the end (the mark-out when set before the end).
QString remainingTimeText(double position, double duration, double markOut);
// The shown slide of n for a selected index that may be out of range.
int slideIndex(int selected, int count);
// The colour of a level bar for a linear level.
QColor levelColour(double level);

}  // namespace brv
