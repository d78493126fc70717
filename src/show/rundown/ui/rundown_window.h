// The Rundown window: the on-air display, the transport bar, the list
// toolbar, the segment table and the editor of the selected segment. It
// keeps no segment data of its own: edits go through Rundown::edit, the
// transport runs the show-control functions, and every view is rebuilt from
// the rundown when it reports a change. One window at most.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "show/rundown/rundown_data.h"
#include "ui/kit/checked_cells.h"
#include "ui/kit/window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;

namespace brv {
class Btn;
}

namespace brv::show {

class LiveDisplay;

// Item data roles of the segment table.
inline constexpr int kIdRole = Qt::UserRole;          // column 0: segment id
inline constexpr int kStatusRole = Qt::UserRole + 1;  // every cell: status code
inline constexpr int kColourRole = Qt::UserRole + 2;  // column 0: colour text
inline constexpr int kOverRole = Qt::UserRole + 3;    // column 8: 1 over, -1 under

// The Input column's narrowest width, and the widest it takes by itself to
// show its longest label whole.
inline constexpr int kInputColumnWidth = 104;
// The # column's usual width, enough for two-digit rows.
inline constexpr int kNumberColumnWidth = 44;
inline constexpr int kInputColumnWidestWidth = 240;

// What follows the number of a segment a remote caller made (" \u26A0"):
// its calls run as that caller's.
inline QString remoteSegmentMark(const Segment& s) {
  return s.origin.remote() ? QStringLiteral(" \u26A0") : QString();
}

// The palette of the colour menu (its names are also the CSV colour names).
const std::vector<std::pair<QString, QString>>& segmentColours();
// 14 x 14: the colour with a light outline, or a struck-out outline for "".
QIcon colourSwatch(const QString& colour);

// A duration as the operator types it: "open" (0), mm:ss, h:mm:ss or
// seconds; below 0 when unreadable.
double typedDuration(const QString& text);
inline constexpr const char* kRefusedDuration =
    "Invalid duration: use mm:ss, h:mm:ss, seconds or marked parts (1h 30m, 2min, 90s)";

// Paints the table's rows by segment status. Return in a Duration cell
// closes its editor only on a readable duration: a refused one gives way to
// the stored duration, the editor staying open.
class RowDelegate : public CheckedCellDelegate {
  Q_OBJECT

 public:
  explicit RowDelegate(QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

class RundownWindow : public Window {
  Q_OBJECT

 public:
  RundownWindow();
  ~RundownWindow() override;

  // ---- window state --------------------------------------------------------
  bool filling = false;
  bool deferredRefresh = false;
  std::string selectedId;
  std::string inputsSig;
  std::string stepsShownFor;
  int stepsShownCount = 0;
  QTimer notesTimer;
  // The segment whose notes the Notes field holds (the debounce commits
  // into that segment, whatever is selected by then).
  std::string notesFor;
  // The segment and name the Name field's round of typing began with: an
  // empty name is refused whole and leaves that name, not the first letter
  // left on the way.
  std::optional<std::pair<std::string, std::string>> nameBefore;

  // ---- refreshes -----------------------------------------------------------
  void refreshTable();
  void refreshLive();
  void refreshEditor();
  void rebuildSteps();
  void onDataChanged();
  void onSelectionChanged();
  void onStoreChanged();
  QTableWidgetItem* setCell(int row, int column, const QString& text, bool editable,
                            Qt::Alignment alignment);

  // ---- list editing --------------------------------------------------------
  void runFunction(const std::string& name, const std::string& value);
  void commitCell(QTableWidgetItem* item);
  void insertSegment(int position, const Segment* copyFrom);
  void removeSelected();
  void moveSelected(int direction);
  void commitTitle();
  void editSelected(const std::function<void(Segment&)>& change);
  // Writes the pending notes now (selection change, focus out, close).
  void flushNotes();

  // ---- commands ------------------------------------------------------------
  void resetShow();
  void setMonitorOverlay(bool on);
  void importCsv();
  void exportCsv();
  void openPresenterView();
  void contextMenu(const QPoint& pos);
  void commitDuration();
  void colourMenu();
  void runActionsNow();
  void putOnAir();

  // ---- widgets -------------------------------------------------------------
  LiveDisplay* display = nullptr;
  Btn* startBtn = nullptr;
  Btn* stopBtn = nullptr;
  Btn* resetBtn = nullptr;
  Btn* prevBtn = nullptr;
  Btn* goBtn = nullptr;
  Btn* minusBtn = nullptr;
  Btn* plusBtn = nullptr;
  QCheckBox* overlayCheck = nullptr;
  Btn* addBtn = nullptr;
  Btn* duplicateBtn = nullptr;
  Btn* removeBtn = nullptr;
  Btn* upBtn = nullptr;
  Btn* downBtn = nullptr;
  Btn* importBtn = nullptr;
  Btn* exportBtn = nullptr;
  QLineEdit* showName = nullptr;
  QTableWidget* table = nullptr;
  // Editor panel.
  QLabel* heading = nullptr;
  QWidget* editorBox = nullptr;
  QLabel* emptyHint = nullptr;
  QLineEdit* nameEdit = nullptr;
  QLineEdit* durationEdit = nullptr;
  QCheckBox* autoCheck = nullptr;
  Btn* colourBtn = nullptr;
  QPlainTextEdit* notesEdit = nullptr;
  QComboBox* inputCombo = nullptr;
  QComboBox* transitionCombo = nullptr;
  QSpinBox* transitionMs = nullptr;
  QComboBox* overlayCombo = nullptr;
  QComboBox* overlayInputCombo = nullptr;
  QCheckBox* overlayOutCheck = nullptr;
  Btn* addStepBtn = nullptr;
  QWidget* stepsBox = nullptr;
  QVBoxLayout* stepsLayout = nullptr;
  QLabel* stepsHint = nullptr;
  Btn* putOnAirBtn = nullptr;
  Btn* runActionsBtn = nullptr;
  // Shown for a segment a remote caller made: the operator takes it over.
  Btn* makeLocalBtn = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildTransport();
  void buildToolbar();
  void buildTable();
  QWidget* buildEditor();
  void connectEditor();
};

// Raises the open Rundown window, or builds and shows one.
void openRundown();
// The open window, or null.
RundownWindow* rundownWindow();

}  // namespace brv::show
