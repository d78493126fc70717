// The Macros window's content: the macro list with its buttons (new,
// duplicate, rename, delete, import and export files), the transport
// (record, play, stop, stop all, loop) with the status line, and the step
// table of the selected macro. The window edits the store's macros in place
// and has the store save after every change; it keeps only which macro is
// selected and what it showed last, and follows the store's counters every
// 100 ms.
#pragma once

#include <QObject>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>
#include <map>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace brv {
class Btn;
class Window;
}  // namespace brv

namespace brv::automation {

struct Macro;

// An editable combo box as a cell editor, offering `choices()`.
class ComboDelegate : public QStyledItemDelegate {
 public:
  explicit ComboDelegate(std::function<QStringList()> choices, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), choices(std::move(choices)) {}
  ~ComboDelegate() override = default;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  std::function<QStringList()> choices;
};

class MacroWindow : public QObject {
 public:
  explicit MacroWindow(Window* host);

  Window* host = nullptr;
  QListWidget* macroList = nullptr;
  QTableWidget* stepTable = nullptr;
  Btn* recordButton = nullptr;
  Btn* playButton = nullptr;
  Btn* stopButton = nullptr;
  // Turns the selected macro's steps the operator's; shown while any of
  // them came from a remote caller.
  Btn* makeLocalButton = nullptr;
  QCheckBox* loopBox = nullptr;
  QLabel* statusLabel = nullptr;
  QLabel* stepInfo = nullptr;
  std::string selectedId;
  std::string inputsSeen;
  std::string shownId;
  int versionSeen = -1;
  int markedRow = -2;
  int revisionSeen = -1;
  int pendingRow = -1;
  bool loading = false;
  QString message;
  double messageMs = 0.0;

  void reloadList(const std::string& id);
  void decorateList();
  void refresh();
  Macro* selected();

  // The buttons' work, reachable without the dialogs they may open.
  void newMacro();
  void duplicateMacro();
  void deleteMacro();
  void record();
  void play();
  void stop();
  void stopAll();
  void makeLocal();
  void importMacros();
  void exportMacros();
  // Imports a macros file (added to the list) and says how it went.
  void importFile(const QString& path);
  // Writes the export document; false with an error box when it failed.
  bool exportFile(const QString& path);

  // The step table.
  QTableWidgetItem* setCell(int row, int column, const QString& text, bool editable);
  void reloadSteps();
  void renderStep(int row);
  void editSelected(const std::function<void(Macro&)>& change, bool reload);
  void cellEdited(QTableWidgetItem* item);
  void markRunningStep(int running);
  QString stepSummary();
  void addStep();
  void removeStep();
  void moveStep(int by);
  void runStep();

 private:
  QWidget* buildSteps();
};

// The window id "macros" with its click and select hooks.
void registerMacrosWindow();
void openMacrosWindow();
QObject* macrosWindow();
void closeMacrosWindow();

// The delay column's text: the whole milliseconds, the fraction cut off.
QString delayText(double delay);
// A typed delay: the nearest whole number, 0 unless it is a number above 0.
double parseDelay(const QString& text);
// Why a typed delay is refused: it is no number (an empty one is no wait);
// empty when it is taken.
QString delayRefusal(const QString& text);
// "Name=Value" pairs joined with "&" and back; Function, Input and Value
// and empty names are dropped, a later name replaces an earlier one.
QString paramsText(const std::map<std::string, std::string>& params);
std::map<std::string, std::string> parseParams(const QString& text);

}  // namespace brv::automation
