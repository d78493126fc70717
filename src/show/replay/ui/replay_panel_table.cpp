// The replay panel's event table: one row per event of the current list
// (filtered by the search box), rebuilt only when what it shows changed;
// selection, double click, angle check boxes and value drags.
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "show/replay/replay_engine.h"
#include "show/replay/ui/replay_bars.h"
#include "show/replay/ui/replay_panel.h"
#include "show/replay/ui/replay_ui_kit.h"

namespace brv {

using namespace replayui;

namespace {

// Turns the current replay list into table rows and turns clicks, check boxes and drags in that
// table back into engine calls and configuration edits. A text signature of the shown data decides
// whether the rows are rebuilt or only the selection is synchronised. `rowIds` links the two
// directions: a rebuild fills it in row order, and the handlers use it to find the event behind a
// row. While the code itself changes the table it sets `updating`, so the selection and item
// handlers ignore those changes. Events with camera 17 are imported clips and get one wide cell
// instead of camera check boxes.
constexpr int kClipCamera = 17;

// The events the table shows: the current list, filtered by a keyword.
std::vector<ReplayEvent*> shownEvents(ReplayEngine& replay, const QString& search) {
  // The keyword is a case-insensitive substring of the text and tags joined by spaces, so with
  // text "Goal" and tag "home" the search "al ho" matches too. A blank search shows everything.
  const QString keyword = search.trimmed().toLower();
  std::vector<ReplayEvent*> out;
  for (ReplayEvent* e : replay.listEvents(-1)) {
    if (!keyword.isEmpty()) {
      QString text = QString::fromStdString(e->text);
      for (const std::string& tag : e->tags) text += " " + QString::fromStdString(tag);
      if (!text.toLower().contains(keyword)) continue;
    }
    out.push_back(e);
  }
  return out;
}

// Up to 15 significant digits without trailing zeros: 2.5 gives "2.5" and 3.0 gives "3".
QString shortest(double v) { return QString::number(v, 'g', 15); }

}  // namespace

// Joins the values behind the table into one string that rebuildTable compares with the last one.
// A value shown in a new column must be added here too, or a change to it alone leaves old cells
// on screen.
std::string ReplayPanel::currentSignature() const {
  ReplayEngine* replay = engine();
  if (!replay) return {};
  const ReplaySource* c = replay->cfg();
  const int k = std::max(replay->cameraCount(), 1);
  // Built as bytes: the refresh compares it on every engine and store
  // change, so it must stay cheap with a thousand events.
  std::string sig;
  sig.reserve(64 * 1024);
  // Large enough for the shortest exact form of any double, which takes at most 24 characters, so
  // the conversion cannot run out of room.
  char number[32];
  const auto put = [&](double v) {
    const auto end = std::to_chars(number, number + sizeof number, v).ptr;
    sig.append(number, end);
    // The separator keeps neighbouring numbers apart; without it 1 and 23 would read the same as
    // 12 and 3.
    sig += '|';
  };
  put(k);
  put(c ? c->idDigits : 4);
  put(replay->channels[0].camera);
  for (const ReplayEvent* e : shownEvents(*replay, searchBox->currentText())) {
    sig += '\n';
    sig += e->clip;
    sig += '|';
    put(e->id);
    // Points are rounded to whole units, so a move from 1500.2 to 1500.4 does not cause a rebuild.
    put(std::llround(e->inPoint));
    put(std::llround(e->outPoint));
    put(e->speed);
    for (int cam : e->cameras) put(cam);
    sig += '|';
    for (const std::string& t : e->tags) {
      sig += t;
      // A control character ends each tag, so the tags "a" and "b" differ from the single tag
      // "ab".
      sig += '\x1f';
    }
    sig += '|';
    sig += e->text;
    sig += '|';
    if (!e->fly.empty()) sig += replay->flyLabel(*e).toStdString();
  }
  sig += '\n';
  for (int j = 0; j < k; ++j) {
    sig += replay->cameraName(j).toStdString();
    sig += '\x1f';
  }
  return sig;
}

// Cells are refilled in place, and rows and columns that remain keep their old items and spans
// until overwritten. `force` skips the comparison with the stored signature.
void ReplayPanel::rebuildTable(bool force) {
  ReplayEngine* replay = engine();
  if (!replay || !replay->cfg()) return;
  std::string sig = currentSignature();
  if (!force && sig == tableSignature) {
    // The selection is not part of the signature, so it has to be brought up to date even when the
    // rows stay.
    syncSelection();
    return;
  }
  ++rebuilds;
  tableSignature = std::move(sig);
  // Setting items and check states emits change signals; without this flag onItemChanged would
  // write them back as user edits.
  updating = true;
  const int k = std::max(replay->cameraCount(), 1);
  // Five fixed columns come first, so the camera with zero-based index j sits in column j + 5. At
  // least one camera column exists even when the engine reports none.
  table->setColumnCount(k + 5);
  QStringList headers{"", "In", "Out", "Duration", "Speed"};
  for (int j = 0; j < k; ++j) headers << replay->cameraName(j);
  table->setHorizontalHeaderLabels(headers);
  // The header of the camera on channel 0 is green, the others are blue. That camera is in the
  // signature, so switching it recolours the headers.
  for (int j = 0; j < k; ++j)
    if (QTableWidgetItem* h = table->horizontalHeaderItem(j + 5))
      h->setBackground(QColor(j == replay->channels[0].camera ? "#006400" : "#1A3C75"));
  const int widths[5] = {44, 86, 86, 80, 50};
  for (int i = 0; i < 5; ++i) table->setColumnWidth(i, widths[i]);
  for (int j = 0; j < k; ++j) table->setColumnWidth(j + 5, 110);

  const std::vector<ReplayEvent*> events = shownEvents(*replay, searchBox->currentText());
  table->setRowCount(static_cast<int>(events.size()));
  rowIds.clear();
  const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  for (int row = 0; row < static_cast<int>(events.size()); ++row) {
    const ReplayEvent& e = *events[static_cast<std::size_t>(row)];
    rowIds.push_back(e.id);
    const auto put = [&](int col, const QString& text) {
      auto* item = new QTableWidgetItem(text);
      item->setFlags(plain);
      table->setItem(row, col, item);
      return item;
    };
    put(0, replay->formatId(e.id));
    const bool clip = e.camera == kClipCamera;
    // An out point at or before the in point means the event has no length yet, and Out and
    // Duration show "--".
    const bool span = e.inPoint < e.outPoint;
    // Clip times are shown relative to the clip's start: an in point of 7000 with a start of 5000
    // shows a duration of 2000. Other events show the recorded time.
    put(1, clip ? ReplayEngine::formatDuration(e.inPoint - e.clipStart)
                : ReplayEngine::formatTime(e.inPoint, false));
    put(2, !span ? QString("--")
           : clip ? ReplayEngine::formatDuration(e.outPoint - e.clipStart)
                  : ReplayEngine::formatTime(e.outPoint, false));
    put(3, span ? ReplayEngine::formatDuration(e.outPoint - e.inPoint) : QString("--"));
    put(4, e.speed > 0 ? QString("%1%").arg(roundHalf(e.speed * 100)) : QString("--"));

    // The first tag wins over the text, and "-" stands for neither. A fly-through label goes in
    // front, replacing a lone "-".
    QString label = !e.tags.empty()    ? QString::fromStdString(e.tags.front())
                    : !e.text.empty() ? QString::fromStdString(e.text)
                                      : QString("-");
    QString tooltip;
    if (!e.fly.empty()) {
      const QString fly = replay->flyLabel(e);
      label = label == "-" ? fly : fly + "  " + label;
      double seconds = e.flySeconds;
      // Without a flight length of its own the event uses its preset's, or 0 when no preset has
      // that name. The negated test also catches a NaN.
      if (!(seconds > 0)) {
        const FlyPreset* preset = replay->flyPreset(e.fly);
        seconds = preset ? preset->flySeconds : 0;
      }
      tooltip = QString::fromUtf8("Fly-through %1: %2 s flight, frozen at %3 — %4")
                    .arg(QString::fromStdString(e.fly), shortest(seconds),
                         ReplayEngine::formatTime(e.flyAt, false),
                         e.flyState.empty() ? QString("-") : QString::fromStdString(e.flyState));
    }
    if (clip) {
      QTableWidgetItem* cell = put(5, QString::fromUtf8("▶ %1").arg(QString::fromStdString(
                                                               e.clip.empty() ? e.text : e.clip)));
      cell->setBackground(QColor("#4A3B12"));
      cell->setToolTip("Imported clip");
      if (k > 1) {
        // Blank items replace any check boxes left from an earlier rebuild, then the clip cell is
        // stretched over all camera columns.
        for (int m = 1; m < k; ++m) put(5 + m, QString());
        table->setSpan(row, 5, 1, k);
      }
    } else {
      // This row may have held a clip before. Its span has to be undone, or it would cover the
      // check boxes of the other cameras.
      if (table->columnSpan(row, 5) > 1) table->setSpan(row, 5, 1, 1);
      for (int m = 0; m < k; ++m) {
        auto* item = new QTableWidgetItem(label);
        item->setFlags(plain | Qt::ItemIsUserCheckable);
        if (!tooltip.isEmpty()) item->setToolTip(tooltip);
        // Event cameras are numbered from 1, so column 5 stands for camera 1. onItemChanged uses
        // the same mapping in reverse.
        const bool on = std::find(e.cameras.begin(), e.cameras.end(), m + 1) != e.cameras.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        if (on) item->setBackground(QColor("#006400"));
        table->setItem(row, 5 + m, item);
      }
    }
  }
  updating = false;
  syncSelection();
}

// Copies the engine's selection into the table, the opposite direction of onSelectionChanged.
// Selected ids without a row, such as those hidden by the search, are skipped but stay selected in
// the engine.
void ReplayPanel::syncSelection() {
  ReplayEngine* replay = engine();
  if (!replay) return;
  updating = true;
  // Only touch the selection when it differs, so scrolling and the current
  // cell stay where they are.
  std::set<int> selectedRows;
  for (const QModelIndex& index : table->selectionModel()->selectedRows())
    selectedRows.insert(index.row());
  std::set<int> wanted;
  for (int row = 0; row < static_cast<int>(rowIds.size()); ++row)
    if (replay->selectedIds.count(rowIds[static_cast<std::size_t>(row)])) wanted.insert(row);
  if (wanted != selectedRows) {
    table->clearSelection();
    // Ranges cover every column because selectedRows() reports only rows that are selected over
    // their full width; a partial one would look different on every call.
    const int last = table->columnCount() - 1;
    for (int row : wanted)
      table->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, last), true);
  }
  updating = false;
}

// Replaces the engine's selection with the ids of the selected rows. Only a single selected event
// also moves the replay: a clip is cued, another event is sought to its in point. Selecting
// several leaves the position alone.
void ReplayPanel::onSelectionChanged() {
  if (updating) return;
  ReplayEngine* replay = engine();
  if (!replay) return;
  std::set<int> ids;
  for (const QModelIndex& index : table->selectionModel()->selectedRows())
    if (index.row() < static_cast<int>(rowIds.size()))
      ids.insert(rowIds[static_cast<std::size_t>(index.row())]);
  replay->selectedIds = ids;
  if (ids.size() == 1)
    if (ReplayEvent* e = replay->eventById(*ids.begin())) {
      if (e->camera == kClipCamera)
        replay->cueClip(*e);
      else
        replay->seek(e->inPoint);
    }
  positionBar->update();
}

void ReplayPanel::onCellDoubleClicked(int row, int) {
  ReplayEngine* replay = engine();
  if (!replay || !replay->cfg() || !replay->cfg()->doubleClickPlay) return;
  if (row < 0 || row >= static_cast<int>(rowIds.size())) return;
  // The second argument is fixed to true here, while playSelection takes it from the
  // autoTransition setting.
  replay->playEvents({rowIds[static_cast<std::size_t>(row)]}, true, true);
}

// Only the camera columns, from 5 on, hold check boxes. Column 5 gives angle 1, the numbering used
// in the event's `cameras`.
void ReplayPanel::onItemChanged(QTableWidgetItem* item) {
  if (updating || !item || item->tableWidget() != table) return;
  const int column = item->column();
  const int row = item->row();
  if (column < 5 || row < 0 || row >= static_cast<int>(rowIds.size())) return;
  ReplayEngine* replay = engine();
  if (!replay || !replay->cfg()) return;
  const int id = rowIds[static_cast<std::size_t>(row)];
  const int angle = column - 4;
  const bool checked = item->checkState() == Qt::Checked;
  // Changing the background emits the item signal again, and the flag stops this handler from
  // calling itself.
  updating = true;
  item->setBackground(checked ? QBrush(QColor("#006400")) : QBrush());
  updating = false;
  replay->editCfg(
      [&](ReplaySource& c) {
        for (ReplayEvent& e : c.events) {
          if (e.id != id) continue;
          // Removing the angle first means it can never be listed twice. Checking 2 on cameras {1,
          // 3} gives {1, 2, 3} after the sort.
          std::erase(e.cameras, angle);
          if (checked) {
            e.cameras.push_back(angle);
            std::sort(e.cameras.begin(), e.cameras.end());
          }
        }
      },
      true);
}

// Handles press, move and release as one drag on In, Out or Speed, and returns true when the event
// is consumed. The caller must pass mouse events only, as the cast is unchecked.
bool ReplayPanel::tableMouse(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  ReplayEngine* replay = engine();
  if (!replay) return false;
  const QPoint pos = mouse->position().toPoint();
  if (event->type() == QEvent::MouseButtonPress) {
    dragColumn = -1;
    const int row = table->rowAt(pos.y());
    const int column = table->columnAt(pos.x());
    if (row < 0 || row >= static_cast<int>(rowIds.size()) || column < 0) return false;
    const int id = rowIds[static_cast<std::size_t>(row)];
    if (mouse->button() == Qt::LeftButton && (column == 1 || column == 2 || column == 4)) {
      dragColumn = column;
      // The drag remembers the event's id and not its row, because its own edits can rebuild the
      // table while it runs.
      dragEventId = id;
      dragStartX = mouse->position().x();
      // An event without a speed starts the drag at 1.0, so moving left slows it down from full
      // speed.
      if (const ReplayEvent* e = replay->eventById(id))
        dragStartValue = column == 2 ? e->outPoint
                         : column == 1 ? e->inPoint
                                       : (e->speed > 0 ? e->speed : 1.0);
      // The press is not consumed, so the table still selects the row.
      return false;
    }
    if (mouse->button() == Qt::RightButton && column >= 5) {
      tagMenu(id, column - 5, mouse->globalPosition().toPoint());
      return true;
    }
    return false;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    dragColumn = -1;
    return false;
  }
  if (dragColumn < 0) return false;
  const double dx = mouse->position().x() - dragStartX;
  // Moves within 4 pixels of the press change nothing, so a plain click does not edit the event.
  if (std::abs(dx) < 4) return false;
  if (dragColumn == 4) {
    // 200 pixels are worth 1.0, and the result is kept between 5% and 100% in whole percents. From
    // 0.5, 40 pixels right give 0.7, and 200 pixels left stop at 0.05.
    const double v = std::clamp(dragStartValue + dx / 200, 0.05, 1.0);
    const double speed = static_cast<double>(roundHalf(v * 100)) / 100;
    replay->editCfg(
        [&](ReplaySource& c) {
          for (ReplayEvent& e : c.events)
            if (e.id == dragEventId) e.speed = speed;
        },
        true);
  } else {
    // Every 10 pixels are one step of 500, so 32 pixels add 1500. Measuring from the value at the
    // press keeps repeated moves from adding up, and dragging back restores the start.
    const double v = dragStartValue + static_cast<double>(roundHalf(dx / 10)) * 500;
    const bool in = dragColumn == 1;
    replay->editCfg(
        [&](ReplaySource& c) {
          for (ReplayEvent& e : c.events) {
            if (e.id != dragEventId) continue;
            // The dragged point stops 500 short of the other one: with an out point of 10000,
            // dragging In to 9800 stores 9500.
            if (in)
              e.inPoint = std::min(v, e.outPoint - 500);
            else
              e.outPoint = std::max(v, e.inPoint + 500);
            break;
          }
        },
        true);
    replay->seek(v);
  }
  return true;
}

}  // namespace brv
