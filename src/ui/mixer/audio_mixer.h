// The audio mixer panel: a scrolling area of channel strips for the Master,
// the buses with an output device and the inputs with sound, grouped behind
// two vertical tabs (OUTPUTS and INPUTS) and flowing into rows. Docked in
// the main window's bottom area, or detached in an "Audio Mixer" window.
//
// It rebuilds only when a signature of what it shows changed (a settings
// change only when it touched the settings the strips show), keeps the
// expanded input strips across rebuilds while their look cannot have
// changed, repaints only its meters on run-time notices, and reports the
// width at which every strip would stand in one row.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "ui/mixer/strip_metrics.h"

class QScrollArea;

namespace brv {

class Engine;

class FlowLayout;
class Strip;
class VTab;
struct StoreChange;

class AudioMixer : public QWidget {
  Q_OBJECT
 public:
  AudioMixer(Engine& engine, bool detached, QWidget* parent = nullptr);
  ~AudioMixer() override;

  void rebuild();
  StripMetrics metrics() const;
  void relayout();

  const std::vector<Strip*>& strips() const { return stripList; }
  int preferredWidthNow() const { return preferredWidth; }
  const std::string& signature() const { return fullSignature; }
  const std::string& layoutSig() const { return layoutSignature; }
  // Forgets the full signature, so the next rebuild lays the strips out
  // again; with `layoutToo` it also makes every strip anew.
  void clearSignature(bool layoutToo = false) {
    fullSignature.clear();
    if (layoutToo) layoutSignature.clear();
  }
  // Repaints the meters of the visible strips.
  void repaintMeters();
  FlowLayout* flow() const { return flowLayout; }
  QScrollArea* scroller() const { return scrollArea; }

 Q_SIGNALS:
  void preferredWidthChanged(int width);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void onStoreChanged(const StoreChange& change);
  VTab* addTab(const QString& text, bool& shown, const QString& hideTip, const QString& showTip);
  void updatePreferredWidth();
  // Whether the settings the strips are built from changed since the last
  // look, which takes them as they are now.
  bool stripSettingsChanged();

  Engine& engine_;
  bool isDetached;
  QScrollArea* scrollArea = nullptr;
  QWidget* contentWidget = nullptr;
  FlowLayout* flowLayout = nullptr;
  std::vector<Strip*> stripList;
  std::string fullSignature;
  std::string layoutSignature;
  bool outputsShown = true;
  bool inputsShown = true;
  QString currentStripSize;
  int preferredWidth = 0;
  struct ShownSettings;
  std::unique_ptr<ShownSettings> shown_;
};

}  // namespace brv
