// The small form pieces of the output windows: combo boxes whose items carry
// the stored value text as their data, labelled rows and fixed-size
// buttons. A stored value missing from a list is shown as an extra item,
// never replaced.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QGridLayout;
class QWidget;

namespace brv {

class Btn;

// The width of the labels of the output windows' forms.
inline constexpr int kLabelWidth = 130;

inline QString q(const std::string& s) { return QString::fromStdString(s); }

// Items for each value (labelled by the branded value with `brand`), the
// current value selected exactly, or appended when missing and not empty.
QComboBox* choiceCombo(const std::vector<std::string>& values, const std::string& current, int width,
                       bool brand = false);
QComboBox* numberCombo(const std::vector<int32_t>& values, int32_t current, int width);
// The current item's data as text; its shown text when it has none.
std::string comboValue(const QComboBox* combo);
// A labelled row below the grid's rows: the widgets in a row with a stretch.
void addFormRow(QGridLayout* grid, const QString& label, const std::vector<QWidget*>& widgets, int labelWidth);
Btn* fixedButton(const QString& text, int width);
// Greys the FFmpeg Video and Audio Quality boxes for a codec that uses
// neither, saying why; the stored values stay for a later codec.
void showFfmpegQualityUse(QWidget* videoQuality, QWidget* audioQuality, const std::string& codec);

}  // namespace brv
