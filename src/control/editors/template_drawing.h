// A shortcut list drawn as a picture of its controller: a keyboard, a
// gamepad, an APC Mini, a Stream Deck or a grid of MIDI notes or
// controllers, every bound control marked with a green number badge, and a
// legend under the drawing with each shortcut's number, control and
// function. The picture has twice the logical size in device pixels and a
// device-pixel ratio of 2. GUI thread (the legend reads input numbers).
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

#include "state/settings_controls.h"

namespace brv {

// Bounds of a picture: legend rows (three columns each), the logical width
// and the device height (a taller picture is cut at the bottom).
inline constexpr int kTemplateLegendRows = 64;
inline constexpr int kTemplateMaxWidth = 8192;
inline constexpr int kTemplateMaxDeviceHeight = 16384;

// The text naming the physical control of a shortcut: "note:60", "cc:7",
// "btn:3", "pad:UpLeft" or "key:" with the sorted modifiers and the key
// ("key:Shift+F13"). Shortcuts with one text share one badge number.
QString controlId(const Shortcut& shortcut);
// One legend line: control, two blanks, function, input, value, mix and,
// for transitions, the duration ("D1  Fade Preview (1s)").
QString templateLegendText(const Shortcut& shortcut);
// The drawing's height in logical pixels for a kind and list, before the
// legend.
int templateDrawingHeight(const std::vector<Shortcut>& shortcuts, const QString& displayKind,
                          int width);

// Where a badge was painted on a drawn control, in logical pixels.
struct TemplateBadge {
  QString control;  // the control's identity text
  int number = 0;
  QRectF rect;
};

// The picture; a null image when it cannot be allocated. `badges`, when
// given, receives the badge of every bound control of the drawing (not
// those of the legend).
QImage drawTemplate(const std::vector<Shortcut>& shortcuts, const QString& displayKind, int width,
                    std::vector<TemplateBadge>* badges = nullptr);

}  // namespace brv
