// The Input Settings window: one modeless window per input, with a header
// naming the input, a column of tabs (General, the tabs features register,
// then the built-in picture, trigger, tally, PTZ and advanced tabs), the
// selected page, and a live preview of the input underneath.
//
// The window owns no settings: every control reads the input from the
// store and writes it back through `edit`, one store update per operator
// action. After a store change that names this input, `refresh` re-reads
// it and runs the refresh steps of the page on show (and those added
// outside any page); the steps of the other built pages run when their
// page is shown again. A step never writes and leaves a control the
// operator is working in alone.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/kit/window.h"

class QLabel;
class QSizeF;
class QPushButton;

namespace brv {

class Engine;

class GLView;
struct InputState;
struct LayerState;
struct ColourCorrection;
struct ChartMatch;
struct Position;
struct SmallPicture;
struct StoreChange;

class InputSettingsWindow : public TabbedWindow {
  Q_OBJECT
 public:
  using Step = std::function<void(const InputState&)>;

  // Edits the input `key`; its pages reach `engine`'s sources and playback.
  InputSettingsWindow(Engine& engine, const std::string& key);
  ~InputSettingsWindow() override;

  const std::string& key() const { return key_; }
  Engine& engine() const { return engine_; }
  // The input in the store, or null once it has been removed.
  InputState* input() const;

  // Re-reads the input: closes the window when it is gone, else sets the
  // title and header and runs, in registration order, the refresh steps
  // of the page on show and of no page; the other pages' steps wait until
  // their page is shown.
  void refresh();
  // The one way the window changes its input: one store update of the
  // input (skipped when it is gone), marked unsaved when asked.
  void edit(const std::function<void(InputState&)>& change, bool markUnsaved = true);
  // Appends a refresh step of the page being built (of no page outside a
  // page builder: run on every refresh).
  void addRefreshStep(Step step);
  // Selects the Position tab on position `index` (0: the input's own
  // position, n: layer n).
  void selectPosition(int index);

  // How many refresh steps have run in this window's life.
  std::uint64_t stepsRun() const { return stepsRun_; }
  int positionTarget() const { return positionTarget_; }
  bool keyPickArmed() const { return keyPickArmed_; }
  void setKeyPickArmed(bool armed);
  GLView* preview() const { return preview_; }
  QWidget* previewPanel() const { return previewPanel_; }
  QLabel* titleLabel() const { return titleLabel_; }
  QPushButton* changeButton() const { return change_; }

  // Set by the Position tab: called by selectPosition.
  std::function<void(int)> positionHook;
  // Set by the Layers tab: offered the mouse presses on the widgets the
  // window filters (its layer rows); the press goes on either way.
  std::function<bool(QObject*)> rowPressHook;

  // The page builders, each run once when its tab is first selected.
  QWidget* buildGeneral();
  QWidget* buildColourAdjust();
  QWidget* buildColourKey();
  QWidget* buildMask();
  QWidget* buildPosition();
  QWidget* buildLayers();
  QWidget* buildColourCorrection();
  QWidget* buildEffects();
  QWidget* buildSource();
  QWidget* buildTriggers();
  QWidget* buildTally();
  QWidget* buildPtz();
  QWidget* buildAdvanced();

  // The standard page: a widget with a vertical layout, margins 14, 12.
  static QWidget* standardPage();
  // The dark page of the grading and layer tabs; its layout through
  // `layout`.
  static QWidget* darkTabPage(class QVBoxLayout*& layout);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Return and Enter finish what is typed and press no button: the window
  // has no OK, and "Change" must not be taken for one.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // A small read of the input's picture for the measurements; false, with
  // the toast "No video to analyse", when there is none.
  bool readPicture(SmallPicture& picture);
  // The automatic chroma key preset `index` (0-2), with the key colour
  // found in the picture when there is one.
  void applyKeyPreset(int index);
  // Edits of the position the Position page targets: the input's own (a
  // target below 1) or layer n's; a layer change only for a layer target.
  void editTargetPosition(const std::function<void(Position&)>& change);
  void editTargetLayer(const std::function<void(LayerState&)>& change);
  // The pixels a crop fraction stands for: the output's for a layer, the
  // input's own frame (1 when it has none yet) for the input.
  QSizeF cropScale(const InputState& s) const;
  // The Colour Correction page's edits, its preset files and its levels
  // correction measured on the picture.
  void editCorrection(const std::function<void(ColourCorrection&)>& change);
  void openCorrectionPreset();
  void saveCorrectionPreset();
  void basicAutoCorrect();
  void onStoreChanged(const StoreChange& change);
  void pickKeyColour(const QPoint& at);
  void paintOverlay(class QPainter& painter, const QRect& rect);

  Engine& engine_;
  std::string key_;
  int positionTarget_ = 0;
  bool keyPickArmed_ = false;
  // Runs the steps of the page `page` (and of no page when `always`).
  void runSteps(const QString& page, bool always);

  struct PageStep {
    QString page;  // empty: of no page
    Step step;
  };
  std::vector<PageStep> steps_;
  QString building_;           // the page whose builder runs now
  std::set<QString> stale_;    // built pages whose steps missed a refresh
  std::uint64_t stepsRun_ = 0;
  bool closing_ = false;
  QLabel* titleLabel_ = nullptr;
  QPushButton* change_ = nullptr;
  QWidget* previewPanel_ = nullptr;
  GLView* preview_ = nullptr;
};

// Opens the window of an input, or raises the open one, on the named tab
// (empty: the current tab). Nothing happens for a key no input has.
void openInputSettings(Engine& engine, const std::string& key, const QString& tab);
// The open window of an input, or null.
InputSettingsWindow* inputSettingsWindow(const std::string& key);

// The Copy From dialog of an input, modal over `parent`.
void openCopyInputSettings(const std::string& key, QWidget* parent);
// Its copy: the chosen groups of `source` replace those of `target`, in
// one store update marked unsaved (nothing copied from a missing source).
void copyInputGroups(const std::string& target, const std::string& source, bool triggers,
                     bool layers, bool colour, bool effects);

// The status line of a chart match: what it matched and how well, or
// the patches it keeps for other inputs; empty without either.
QString chartMatchStatus(const ChartMatch& match);

}  // namespace brv
