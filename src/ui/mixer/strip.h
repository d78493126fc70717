// One channel strip of the audio mixer panel: for an input, the Master or a
// bus. It shows a title, a level meter, a volume fader and the buttons of
// its channel, and turns every gesture into a named function. What it shows
// is read from the store whenever the panel asks it to refresh. A strip can
// be collapsed into a thin labelled column (a right click on its header)
// and restored (a right click anywhere on it); the panel then replaces it.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/mixer/strip_metrics.h"

class QLabel;
class QVBoxLayout;

namespace brv {

class Engine;

class Btn;
class HBalance;
class Knob;
class Meter;
class VFader;

class Strip : public QWidget {
  Q_OBJECT
 public:
  enum Kind { InputStrip, MasterStrip, BusStrip };

  // `key`: the input's key, "M", or the bus letter.
  Strip(Engine& engine, Kind kind, const std::string& key, const StripMetrics& metrics,
        QWidget* parent);

  void build();
  void refresh();
  // Fits the strip to a panel `available` pixels high: its full height
  // where that fits, else lower, the fader taking the difference and the
  // Master's and buses' spacers going first, so that its lowest row (the
  // headphones, the bus buttons) shows rather than lies below the panel;
  // never lower than its controls need.
  void fitHeight(int available);
  // A square button of the strip.
  Btn* sq(const QString& icon, const QString& tooltip, QWidget* parent, const QString& text = {});
  QString title() const;
  QString busColour() const;
  // The target of the Audio Settings dialog: the input's key, "master" or
  // "bus:" and the letter.
  std::string settingsTarget() const;
  // Pops up the bus menu of an input strip under `anchor`.
  void busMenu(QWidget* anchor);
  // The collapsed flag of a Master or bus strip in the "audioMixer" blob.
  static bool outputCollapsed(const std::string& key);

  Kind kind() const { return stripKind; }
  const std::string& key() const { return stripKey; }
  bool collapsed() const { return isCollapsed; }
  Meter* meter() const { return levelMeter; }
  VFader* fader() const { return volumeFader; }
  const std::vector<Btn*>& buses() const { return busButtons; }
  Btn* soloBtn() const { return soloButton; }
  Btn* audioBtn() const { return audioButton; }
  Btn* gearBtn() const { return gearButton; }
  Btn* infoBtn() const { return infoButton; }
  Btn* autoBtn() const { return autoButton; }
  Btn* masterSendBtn() const { return sendToMasterButton; }
  Btn* phonesBtn() const { return headphonesButton; }
  Knob* phonesKnob() const { return headphonesKnob; }
  HBalance* balance() const { return balanceSlider; }
  QWidget* header() const { return headerWidget; }
  QWidget* busRow() const { return busRowWidget; }
  QLabel* titleText() const { return titleLabel; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void buildButtons(QVBoxLayout* column);
  void buildBusRow();
  void connectControls();
  void refreshOutput();
  void refreshInput();
  void refreshBusButtons();
  void toggleCollapsed();
  void exclusiveSolo();
  QString delayTooltip(double delayMs) const;
  const struct BusState* busState() const;

  Engine& engine_;
  Kind stripKind;
  std::string stripKey;
  StripMetrics stripMetrics;
  QWidget* headerWidget = nullptr;
  QLabel* numberLabel = nullptr;
  QLabel* titleLabel = nullptr;
  HBalance* balanceSlider = nullptr;
  Btn* gearButton = nullptr;
  Btn* soloButton = nullptr;
  Btn* autoButton = nullptr;
  Btn* audioButton = nullptr;
  Btn* infoButton = nullptr;
  Btn* sendToMasterButton = nullptr;
  VFader* volumeFader = nullptr;
  Meter* levelMeter = nullptr;
  Knob* headphonesKnob = nullptr;
  Btn* headphonesButton = nullptr;
  std::vector<Btn*> busButtons;
  QWidget* busRowWidget = nullptr;
  // Rows that only keep the strips' controls in line, dropped on a low panel.
  std::vector<QWidget*> spacers;
  std::string busSignature;
  bool isCollapsed = false;
};

}  // namespace brv
