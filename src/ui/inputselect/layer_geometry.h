// The arithmetic of the Layer Designer, free of widgets: a layer's position
// record as a quadrilateral in output pixels, output pixels on the canvas
// and back, a rectangle back into position values, a canvas point in the
// layer's source picture, and snapping moving edges to guides.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <set>
#include <vector>

#include "state/picture.h"

namespace brv::layers {

// The output size from the display setting ("1920x1080"); a number that
// does not read keeps 1920 or 1080.
QSizeF outputFrameSize();
QSizeF parseOutputSize(const std::string& text);

// The largest 16:9 rectangle centred in a widget of that size.
QRectF pictureRect(double width, double height);
QPointF toWidget(QPointF output, QSizeF widget, QSizeF frame);
QPointF toOutput(QPointF widget, QSizeF widgetSize, QSizeF frame);

// The crop a layer shows: its crop while cropping, else the whole picture.
std::array<double, 4> effectiveCrop(const LayerState& layer);
bool isShown(const LayerState& layer);
bool isRotated(const LayerState& layer);

// Top-left, top-right, bottom-right, bottom-left of the layer's cropped
// picture, in output pixels.
std::array<QPointF, 4> layerQuad(const LayerState& layer, QSizeF frame);
QRectF boundingBox(const std::array<QPointF, 4>& quad);

// Sets zoom and pan so that the unrotated layer covers the rectangle.
void fitLayerToRect(LayerState& layer, QRectF rect, QSizeF frame, bool uniform);

// The output point in the layer's source picture, as fractions in 0..1.
QPointF sourcePoint(const LayerState& layer, QPointF output, QSizeF frame);

// The offset that brings the nearest candidate onto a guide within 8
// widget pixels (0 when none is that near); the guide joins `guides`.
double snapOffset(const std::vector<double>& candidates, bool xAxis,
                  const std::vector<LayerState>& layers, const std::set<int>& selected,
                  QSizeF widget, QSizeF frame, std::vector<double>& guides);

}  // namespace brv::layers
