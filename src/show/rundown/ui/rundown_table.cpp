// The Rundown window's segment table: the full refresh, the row painter and
// the list editing (cells, Add, Duplicate, Remove, Move, show name).
#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QTableWidget>

#include "engine/engine.h"
#include "show/rundown/rundown.h"
#include "show/rundown/rundown_texts.h"
#include "show/rundown/ui/rundown_window.h"
#include "ui/kit/row_anchor.h"
#include "ui/kit/toast.h"

namespace brv::show {

const std::vector<std::pair<QString, QString>>& segmentColours() {
  static const std::vector<std::pair<QString, QString>> list{
      {"None", ""},         {"Red", "#C0392B"},  {"Orange", "#D35400"}, {"Yellow", "#B7950B"},
      {"Green", "#1E8449"}, {"Teal", "#148F77"}, {"Blue", "#1F5FAD"},   {"Purple", "#7D3C98"},
      {"Pink", "#C2185B"},  {"Grey", "#5D6D7E"}};
  return list;
}

QIcon colourSwatch(const QString& colour) {
  QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  if (!colour.isEmpty()) {
    p.fillRect(0, 0, 14, 14, QColor(colour));
    p.setPen(QColor(255, 255, 255, 90));
    p.drawRect(0, 0, 12, 12);
  } else {
    p.setPen(QColor("#7A828A"));
    p.drawRect(0, 0, 12, 12);
    p.drawLine(0, 13, 13, 0);
  }
  p.end();
  return QIcon(QPixmap::fromImage(image));
}

double typedDuration(const QString& text) {
  return text.trimmed().toLower() == QLatin1String("open") ? 0 : parseDuration(text);
}

namespace {

QString plainNumber(double v) { return QString::number(v, 'g', 15); }

// A segment's id and name as a row of the table showed them.
struct ShownRow {
  QString id;
  QString name;
};

std::vector<ShownRow> shownRows(const QTableWidget& table) {
  std::vector<ShownRow> rows;
  rows.reserve(static_cast<std::size_t>(table.rowCount()));
  for (int r = 0; r < table.rowCount(); ++r) {
    const QTableWidgetItem* first = table.item(r, 0);
    const QTableWidgetItem* name = table.item(r, 1);
    rows.push_back(
        {first ? first->data(kIdRole).toString() : QString(), name ? name->text() : QString()});
  }
  return rows;
}

// A file imported again brings its segments back under new ids (a
// controller's import replaces the rows it brought before): each segment
// that went is known again as the new one of its name, the first gone
// "Seg 05" as the first new "Seg 05". The new ids, each to the old one it
// stands for; empty when every row shown is still there.
QHash<QString, QString> segmentsBackUnderNewIds(const std::vector<ShownRow>& before,
                                                const std::vector<Segment>& after) {
  QHash<QString, QString> out;
  if (before.size() == after.size() && std::equal(before.begin(), before.end(), after.begin(),
                                                  [](const ShownRow& row, const Segment& s) {
                                                    return row.id.toStdString() == s.id;
                                                  }))
    return out;
  QSet<QString> afterIds;
  afterIds.reserve(static_cast<qsizetype>(after.size()));
  for (const Segment& s : after) afterIds.insert(QString::fromStdString(s.id));
  const auto keyOf = [](QHash<QString, int>& seen, const QString& name) {
    return name + QChar('\n') + QString::number(seen[name]++);
  };
  QHash<QString, QString> gone;  // name and its count among the gone, to the old id
  QHash<QString, int> seen;
  QSet<QString> beforeIds;
  for (const ShownRow& row : before) {
    beforeIds.insert(row.id);
    if (!afterIds.contains(row.id)) gone.insert(keyOf(seen, row.name), row.id);
  }
  if (gone.isEmpty()) return out;
  seen.clear();
  for (const Segment& s : after) {
    const QString id = QString::fromStdString(s.id);
    if (beforeIds.contains(id)) continue;
    if (const auto old = gone.constFind(keyOf(seen, QString::fromStdString(s.name)));
        old != gone.constEnd())
      out.insert(id, *old);
  }
  return out;
}

}  // namespace

RowDelegate::RowDelegate(QObject* parent)
    : CheckedCellDelegate(
          [](const QModelIndex& index, const QString& text) {
            return index.column() == 2 && typedDuration(text) < 0 ? QString(kRefusedDuration)
                                                                  : QString();
          },
          parent) {}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const int status = index.data(kStatusRole).toInt();
  QColor bg;
  QColor fg;
  switch (status) {
    case kOnAir:
      bg = QColor("#8B0000"), fg = Qt::white;
      break;
    case kNext:
      bg = QColor("#0B5D1E"), fg = Qt::white;
      break;
    case kDone:
      bg = QColor("#15191D"), fg = QColor("#6C757D");
      break;
    default:
      bg = QColor(index.row() % 2 ? "#1B2025" : "#20262C");
      fg = status == kPending ? QColor("#D8DADD") : QColor(Qt::white);
  }
  const bool selected = opt.state & QStyle::State_Selected;
  if (selected) bg = status > 1 ? bg.lighter(135) : QColor("#25476B");
  const QRect r = opt.rect;
  painter->save();
  painter->fillRect(r, bg);
  if (selected) {
    painter->setPen(QColor("#3D8EF0"));
    painter->drawLine(r.left(), r.top(), r.right(), r.top());
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  }
  int indent = 6;
  if (index.column() == 0) {
    indent = 11;
    const QString colour = index.data(kColourRole).toString();
    if (QColor::isValidColorName(colour))
      painter->fillRect(QRect(QPoint(r.left(), r.top() + 1), QPoint(r.left() + 4, r.bottom() - 1)),
                        QColor(colour));
  }
  const int over = index.data(kOverRole).toInt();
  if (over != 0 && status != kOnAir && status != kNext)
    fg = QColor(over > 0 ? "#FF6B5B" : "#3CDC5A");
  QFont font = opt.font;
  if (status == kOnAir) font.setWeight(QFont::Bold);
  painter->setFont(font);
  painter->setPen(fg);
  const QRect textRect = r.adjusted(indent, 0, -6, 0);
  const QVariant align = index.data(Qt::TextAlignmentRole);
  const int flags = align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
  QString text = index.data(Qt::DisplayRole).toString();
  text.replace(QLatin1Char('\n'), QStringLiteral("  \u23CE "));
  painter->drawText(textRect, flags,
                    QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
  painter->restore();
}

void RundownWindow::refreshTable() {
  if (QWidget* focus = QApplication::focusWidget();
      focus && focus != table && table->isAncestorOf(focus)) {
    deferredRefresh = true;
    return;
  }
  deferredRefresh = false;
  // A segment a remote caller adds above the rows in sight leaves them
  // where they are under the operator's pointer.
  // The operator's own Up and Down move the chosen row in sight.
  // A segment back under a new id keeps its place as the one it stands for.
  QHash<QString, QString> backUnderNewIds;
  RowAnchor anchor(
      table,
      [this, &backUnderNewIds](int row) {
        const QTableWidgetItem* first = table->item(row, 0);
        const QString id = first ? first->data(kIdRole).toString() : QString();
        return backUnderNewIds.value(id, id);
      },
      RowAnchor::Prefer::TopInSight);
  const std::vector<ShownRow> before = shownRows(*table);
  filling = true;
  const Rundown& rd = Rundown::get();
  const int count = static_cast<int>(rd.data.segments.size());
  table->setRowCount(count);
  // The widest input label, as the on-air row's bold font draws it.
  QFont boldFont = table->font();
  boldFont.setWeight(QFont::Bold);
  const QFontMetrics bold(boldFont);
  int longestInput = 0;
  int longestNumber = 0;
  for (int r = 0; r < count; ++r) {
    const Segment& s = rd.data.segments[r];
    // One a remote caller made says so: it runs as that caller's calls.
    const QString number = QString::number(r + 1) + remoteSegmentMark(s);
    QTableWidgetItem* first = setCell(r, 0, number, false, Qt::AlignLeft);
    longestNumber =
        std::max(longestNumber, bold.horizontalAdvance(QStringLiteral("\u25B6 ") + number));
    const QString from = s.origin.remote()
                             ? QStringLiteral("Came ") + QString::fromStdString(s.origin.label())
                             : QString();
    if (first->toolTip() != from) first->setToolTip(from);
    if (first->data(kIdRole).toString().toStdString() != s.id)
      first->setData(kIdRole, QString::fromStdString(s.id));
    if (first->data(kColourRole).toString().toStdString() != s.colour)
      first->setData(kColourRole, QString::fromStdString(s.colour));
    setCell(r, 1, QString::fromStdString(s.name), true, Qt::AlignLeft);
    setCell(r, 2, s.duration > 0 ? fmtDuration(s.duration * 1000.0, false) : QStringLiteral("open"),
            true, Qt::AlignHCenter);
    if (!table->item(r, 3)) setCell(r, 3, QString(), false, Qt::AlignHCenter);
    const QString input = s.input.empty() ? QString() : inputLabel(s.input);
    QTableWidgetItem* inputItem = setCell(r, 4, input, false, Qt::AlignLeft);
    if (inputItem->toolTip() != input) inputItem->setToolTip(input);
    longestInput = std::max(longestInput, bold.horizontalAdvance(input));
    QString transition;
    if (!s.input.empty()) {
      transition = transitionLabel(s.transition);
      if (takesDuration(s.transition)) transition += " " + plainNumber(s.transitionDuration);
    }
    setCell(r, 5, transition, false, Qt::AlignLeft);
    setCell(r, 6,
            s.overlay >= 1 && !s.overlayInput.empty()
                ? QStringLiteral("%1: %2").arg(s.overlay).arg(inputLabel(s.overlayInput))
                : QString(),
            false, Qt::AlignLeft);
    setCell(r, 7, s.autoAdvance ? QStringLiteral("\u2713") : QString(), false, Qt::AlignHCenter);
    if (!table->item(r, 8)) setCell(r, 8, QString(), false, Qt::AlignHCenter);
    const QString notes = QString::fromStdString(s.notes);
    const int steps = static_cast<int>(s.steps.size());
    const QString prefix =
        steps ? QStringLiteral("[%1 step%2] ").arg(steps).arg(steps == 1 ? "" : "s") : QString();
    QTableWidgetItem* notesItem =
        setCell(r, 9, prefix + notes, steps == 0 && !notes.contains('\n'), Qt::AlignLeft);
    if (notesItem->data(Qt::ToolTipRole).toString() != notes)
      notesItem->setData(Qt::ToolTipRole, notes);
  }
  filling = false;
  // The Input column takes what its longest label needs ("3 Remote guest"),
  // up to about twice its narrowest width (the segment's name stretches into
  // the rest), so a name reads whole where the window has room; one cut
  // still reads whole as its tooltip. Set again only when the labels ask for
  // another width, so a width the operator drags stays.
  const int wanted = std::clamp(longestInput + 6 + 11, kInputColumnWidth, kInputColumnWidestWidth);
  if (table->property("inputWidthWanted").toInt() != wanted) {
    table->setProperty("inputWidthWanted", wanted);
    table->setColumnWidth(4, wanted);
  }
  // The # column widens for the numbers it holds ("\u25B6 100 \u26A0" on
  // air past the first 99 rows): the colour bar's indent, the text, the
  // right padding.
  const int numberWanted = std::max(kNumberColumnWidth, longestNumber + 11 + 6 + 4);
  if (table->property("numberWidthWanted").toInt() != numberWanted) {
    table->setProperty("numberWidthWanted", numberWanted);
    table->setColumnWidth(0, numberWanted);
  }
  backUnderNewIds = segmentsBackUnderNewIds(before, rd.data.segments);
  // The operator's segment stays chosen, not the row it stood on: one back
  // under a new id is chosen as that one, and a segment that went leaves
  // nothing chosen (the next Remove or Put On Air acts on no other).
  if (!selectedId.empty() && rd.indexOf(selectedId) < 0) {
    const QString gone = QString::fromStdString(selectedId);
    selectedId.clear();
    for (auto it = backUnderNewIds.constBegin(); it != backUnderNewIds.constEnd(); ++it)
      if (it.value() == gone) selectedId = it.key().toStdString();
  }
  const int row = rd.indexOf(selectedId);
  if (row >= 0) {
    if (table->currentRow() != row || !table->selectionModel()->isRowSelected(row, {}))
      table->selectRow(row);
  } else if (table->selectionModel()->hasSelection()) {
    table->clearSelection();
  }
  anchor.keep();
  refreshLive();
}

// ---- list editing -----------------------------------------------------------

void RundownWindow::runFunction(const std::string& name, const std::string& value) {
  Engine* engine = Rundown::get().engine();
  if (!engine) return;  // the module is stopped
  std::string error;
  if (!engine->functions().tryExecute(makeCall(name, {}, value), &error))
    showToast(QString::fromStdString(error), 2500);
}

void RundownWindow::commitCell(QTableWidgetItem* item) {
  if (filling || !item || !item->tableWidget()) return;
  const int row = item->row();
  QTableWidgetItem* first = table->item(row, 0);
  if (!first) return;
  const std::string id = first->data(kIdRole).toString().toStdString();
  const QString text = item->text();
  const auto forId = [&](const std::function<void(Segment&)>& change) {
    Rundown::get().editSegments(id, change);
  };
  const auto later = [this] { QTimer::singleShot(0, this, [this] { refreshTable(); }); };
  switch (item->column()) {
    case 1: {
      const QString name = text.trimmed();
      if (!name.isEmpty()) forId([&](Segment& s) { s.name = name.toStdString(); });
      break;
    }
    case 2: {
      const double seconds = typedDuration(text);
      if (seconds < 0) {
        showFieldToast(kRefusedDuration, 2500, table);
        later();
        return;
      }
      forId([&](Segment& s) { s.duration = seconds; });
      break;
    }
    case 9:
      forId([&](Segment& s) { s.notes = text.toStdString(); });
      break;
    default:
      break;
  }
  later();
}

void RundownWindow::insertSegment(int position, const Segment* copyFrom) {
  Rundown& rd = Rundown::get();
  Segment s;
  if (copyFrom) {
    s = *copyFrom;
    s.name += " (copy)";
  } else {
    s.name = "Segment " + std::to_string(rd.data.segments.size() + 1);
    s.duration = 60;
  }
  s.id = newId();
  rd.splice(static_cast<std::size_t>(std::max(position, 0)), 0, {s});
  flushNotes();
  selectedId = s.id;
  refreshTable();
  refreshEditor();
  table->setFocus();
}

void RundownWindow::removeSelected() {
  Rundown& rd = Rundown::get();
  const int index = rd.indexOf(selectedId);
  if (index < 0) return;
  if (!rd.currentId.empty() && rd.currentId == selectedId && rd.indexOf(rd.currentId) >= 0 &&
      !rd.finished) {
    showToast("The segment on air cannot be removed", 2500);
    return;
  }
  const int count = static_cast<int>(rd.data.segments.size());
  std::string next;
  if (index + 1 < count)
    next = rd.data.segments[index + 1].id;
  else if (index > 0)
    next = rd.data.segments[index - 1].id;
  const std::string removed = selectedId;
  flushNotes();
  rd.removeSegments(removed);
  selectedId = next;
  refreshTable();
  refreshEditor();
}

void RundownWindow::moveSelected(int direction) {
  Rundown& rd = Rundown::get();
  const int index = rd.indexOf(selectedId);
  const int target = index + direction;
  if (index < 0 || target < 0 || target >= static_cast<int>(rd.data.segments.size())) return;
  const int first = std::min(index, target);
  const auto& segments = rd.data.segments;
  rd.splice(
      static_cast<std::size_t>(first), 2,
      {segments[static_cast<std::size_t>(first) + 1], segments[static_cast<std::size_t>(first)]});
  refreshTable();
}

void RundownWindow::commitTitle() {
  const std::string title = showName->text().trimmed().toStdString();
  if (title != Rundown::get().data.title) Rundown::get().setTitle(title);
}

void RundownWindow::editSelected(const std::function<void(Segment&)>& change) {
  const std::string id = selectedId;
  if (id.empty()) return;
  Rundown::get().editSegments(id, change);
}

}  // namespace brv::show
