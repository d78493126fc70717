// Field text of titles: the resolved look of a field, word wrap, multi-line
// text with outline, blurred drop shadow, underline and strikethrough, and
// the scrolling ticker.
#pragma once

#include <QFontMetricsF>
#include <QImage>
#include <QStringList>
#include <string>

#include "titles/draw_ctx.h"

namespace brv::titles {

TextStyle textStyle(DrawCtx& ctx, const std::string& fieldName, const TitleTextDefaults& defaults,
                    double scale);
// Greedy word wrap of each line at single spaces; a word wider than `width`
// stays whole; empty lines stay.
QStringList wrapText(const QStringList& lines, const QFontMetricsF& metrics, double width);
// Lines split at "\r\n" and "\n".
QStringList splitLines(const QString& text);
void drawFieldText(DrawCtx& ctx, const std::string& fieldName, const std::string& text, double x,
                   double y, const TitleTextDefaults& defaults, double scale, const TextFx& fx);
void drawTicker(DrawCtx& ctx, const std::string& fieldName, const std::string& text, double left,
                double centreY, double boxWidth, double speed, double gap,
                const TitleTextDefaults& defaults, double scale);
// Three running-sum box passes approximating a Gaussian of `sigma` on a
// premultiplied ARGB image; the cost per pixel does not grow with sigma.
void gaussianBlur(QImage& image, double sigma);

}  // namespace brv::titles
