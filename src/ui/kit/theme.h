// The application's look: one style sheet written in the colours of the
// default palette Charcoal8, five colour themes that recolour it (and every
// widget's own sheet) by replacing each Charcoal8 colour with the colour in
// the same slot of the chosen palette, and the named palette colours that
// self-painting widgets read when they paint. GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

class QWidget;

namespace brv::theme {

// Follow the theme.
extern QColor bg, bar, button, buttonBorder, centreButton, text;
// Follow the theme: a button's face under the mouse and pressed, and the
// border of a centre button.
extern QColor buttonHover, buttonPressed, centreBorder;
// Follow the preview and output colours of the settings.
extern QColor preview, previewNum, output, outputNum;
// Fixed.
extern QColor idle, idleNum, on, onBorder, live, liveBorder, tbarBlue, formatGreen, meterTrough,
    stripBody, tabBlue, tabBlueText;

// The desktop icon theme the first applyTheme chooses when it is installed.
inline constexpr const char* kIconTheme = "breeze-dark";

// The font list of the style sheet.
QString uiFont();
// The application style sheet in Charcoal8 colours.
QString styleSheet();
// The sheet recoloured to the current palette.
QString themed(const QString& sheet);
// True when `sheet` is the application style sheet in the current palette.
bool isThemeSheet(const QString& sheet);
// Applies a theme by name with the preview and output colours; does nothing
// when all three equal the last applied values.
void applyTheme(const std::string& name, const std::string& previewColour,
                const std::string& outputColour);
// Recolours one widget's own style sheet to the current palette.
void retheme(QWidget* widget);

// Theme name -> nine colours, slot order fixed (Charcoal8 first in role).
const std::map<QString, QStringList>& palettes();
// The name of the theme applied last ("Charcoal8" before any).
QString currentTheme();

}  // namespace brv::theme
