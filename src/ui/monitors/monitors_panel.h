// The upper area of the main window: the Preview column on the left, the
// Output column on the right, each a header over its monitor view, and the
// transition panel between them or in a row beneath them. The children are
// placed by hand from the panel's size and the output's aspect ratio.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QGridLayout;
class QBoxLayout;

namespace brv {

class Btn;
class Engine;
class MonitorView;
class MasterMeter;
class MonitorHeader;
class SplitBtn;
class TransportBar;
class TBar;

class MonitorsPanel : public QWidget {
  Q_OBJECT
 public:
  MonitorsPanel(Engine& engine, QWidget* parent);

  // Re-reads the production and the settings; relays out only when the
  // transition panel's position or visibility changed.
  void refresh();
  bool panelAtBottom() const;
  // The transition panel's geometry in the panel's coordinates.
  QRect centreRect() const;
  void applyPosition();
  void fitMinimum();
  void layoutMonitors();
  // Places the two meters: the master meter beside the transition panel in
  // the centre, else each meter in the gap beside a monitor picture.
  void placeMeter();

  MonitorHeader* previewHeader = nullptr;
  MonitorHeader* outputHeader = nullptr;
  MonitorView* previewView = nullptr;
  MonitorView* outputView = nullptr;
  QWidget* previewColumn = nullptr;
  QWidget* outputColumn = nullptr;
  QWidget* transitionPanel = nullptr;
  Btn* quickPlayButton = nullptr;
  Btn* cutButton = nullptr;
  Btn* ftbButton = nullptr;
  std::vector<SplitBtn*> transitionButtons;
  std::vector<Btn*> overlayButtons;
  MasterMeter* masterMeter = nullptr;
  MasterMeter* centreMeter = nullptr;
  TransportBar* previewTransport = nullptr;
  TransportBar* outputTransport = nullptr;
  TBar* tbar = nullptr;

 Q_SIGNALS:
  void centreMoved();

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildColumn(bool preview);
  void buildTransitionPanel();
  void buildMeters();
  // The meters' visibility and badges (part of refresh).
  void refreshMeters();

  Engine& engine_;
  std::string position_;
  bool panelShown_ = true;
  QBoxLayout* transitionLayout_ = nullptr;
  QGridLayout* overlayGrid_ = nullptr;
};

}  // namespace brv
