// The pages and bars of the Audio Settings dialog, each built for one
// target. Private to the dialog.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>
#include <utility>

class QDoubleSpinBox;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QWidget;

namespace brv {

class Engine;
class TabbedWindow;
struct StripMeters;
struct Target;

// A page: a plain widget with the dialog's page margins and spacing.
QWidget* settingsPage(QVBoxLayout** layout);

// A label, a slider, a spin box and Reset in one row; only the spin box's
// valueChanged is meant to reach the state.
struct SliderRow {
  QSlider* slider;
  QDoubleSpinBox* spin;
  QPushButton* reset;
};
SliderRow sliderRow(QVBoxLayout* layout, const QString& label, const QString& suffix,
                    unsigned ticks, double maximum, double step);

QWidget* generalTab(const Target& target, TabbedWindow* window);
QWidget* pluginsTab(const Target& target, QWidget* window);
// The peak readout of a meter: "-Inf" at or below -100 dB, else the dB with one decimal, and
// whether it is drawn red (above -1 dB).
std::pair<QString, bool> meterReadout(double peak);
// The pre and post meters beside the pages.
QWidget* meterBlock(const Target& target, std::shared_ptr<StripMeters> meters, QWidget* parent);
// The input's pages: one fader, meter and solo per source channel; the
// routing of source channels to the 18 destination channels; the sends to
// the Master and the buses.
// Channel solos go to `engine`'s audio engine.
QWidget* channelMixerTab(Engine& engine, const Target& target,
                         std::shared_ptr<StripMeters> meters, QWidget* window);
QWidget* channelMatrixTab(Engine& engine, const Target& target);
QWidget* busMixerTab(Engine& engine, const Target& target);
// The source channels the input's pages show: its channel count within 2..64.
int channelCountOf(const std::string& key);
// Toggles one matrix cell; a matrix of fewer than 18 rows becomes the full
// 18 x 64 default routing first.
void toggleMatrixCell(std::vector<std::vector<double>>& matrix, int row, int channel);
// The Master's and buses' devices, test signals and strip colour.
QWidget* outputSection(Engine& engine, const Target& target);
// The bar along the bottom: the input's headphones and options, and Close.
QWidget* stripBar(Engine& engine, const Target& target, TabbedWindow* window);

}  // namespace brv
