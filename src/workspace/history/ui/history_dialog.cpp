#include "workspace/history/ui/history_dialog.h"

#include <QCheckBox>
#include <QColor>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/given_up.h"
#include "app/wayback/history.h"
#include "app/wayback/wayback_store.h"
#include "state/production_state.h"
#include "ui/kit/button.h"
#include "ui/kit/row_anchor.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "workspace/history/history_restore.h"

namespace brv::workspace {
namespace {

using json = nlohmann::json;

QPointer<Window>& openWindow() {
  static QPointer<Window> w;
  return w;
}

std::string text(const json& entry, const char* key) {
  if (!entry.is_object()) return {};
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

long long number(const json& entry, const char* key) {
  if (!entry.is_object()) return 0;
  const auto it = entry.find(key);
  return it != entry.end() && it->is_number() ? it->get<long long>() : 0;
}

// A version as the window knows it from one listing to the next: a state
// kept again under its name (the operator's latest) comes with a new time.
QString versionKey(const Version& v) { return v.path + '|' + v.time.toString(Qt::ISODateWithMs); }

}  // namespace

QString damagedNote(const Version& version) {
  QStringList what;
  for (const std::string& d : version.damaged) what << QString::fromStdString(d);
  // The first few; the tooltip and the pane beside the list say all.
  const qsizetype shown = std::min<qsizetype>(what.size(), 3);
  QString note = QString::fromUtf8("\u26A0 Damaged: ") + what.mid(0, shown).join("; ");
  if (what.size() > shown) note += QString(" and %1 more").arg(what.size() - shown);
  return note;
}

QString damagedText(const Version& version) {
  QStringList lines;
  lines << "This version cannot be read whole: a part of it is missing from the way back or "
           "changed on disk."
        << QString();
  for (const std::string& d : version.damaged) lines << "  " + QString::fromStdString(d);
  lines << QString()
        << "It reads whole again once a later state of the show writes that part again.";
  return lines.join('\n');
}

std::function<void(const QString&)>& folderOpener() {
  static std::function<void(const QString&)> open = [](const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  };
  return open;
}

QString versionDifferences(const json& document, const ProductionState& current) {
  const json& state =
      document.is_object() && document.contains("state") ? document["state"] : document;
  std::map<std::string, std::string> then, now;
  std::vector<const json*> entries;
  if (state.is_object() && state.contains("inputs") && state["inputs"].is_array()) {
    for (const json& entry : state["inputs"]) {
      then[text(entry, "key")] = text(entry, "title");
      entries.push_back(&entry);
    }
  }
  for (const InputState& in : std::as_const(current.inputs)) now[in.key] = in.title;
  QStringList lines;
  lines << QString("Inputs in this version: %1 (now %2)").arg(then.size()).arg(now.size());
  for (const auto& [key, title] : then)
    if (!now.count(key))
      lines << QString::fromUtf8("  − not in the current production: ") +
                   QString::fromStdString(title);
  for (const auto& [key, title] : now)
    if (!then.count(key)) lines << "  + added since: " + QString::fromStdString(title);
  for (const auto& [key, title] : then)
    if (const auto it = now.find(key); it != now.end() && it->second != title)
      lines << QString::fromUtf8("  ~ renamed: %1 → %2")
                   .arg(QString::fromStdString(title), QString::fromStdString(it->second));
  lines << QString();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 60) {
      lines << QString::fromUtf8("  …");
      break;
    }
    lines << QString("%1. %2  (%3)")
                 .arg(number(*entries[i], "number"))
                 .arg(QString::fromStdString(text(*entries[i], "title")),
                      QString::fromStdString(text(*entries[i], "type")));
  }
  return lines.join('\n');
}

QWidget* presetHistoryWindow() { return openWindow().data(); }

void closePresetHistory() { delete openWindow().data(); }

void openPresetHistory() {
  // The operator looks at what the way back holds: the status bar's word
  // of states it gave up has been seen.
  WaybackGivenUp::get().seen();
  if (Window* open = openWindow()) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* w = new Window("Preset History", 940, 560, MainWindow::instance(), true);
  openWindow() = w;
  w->setSizeGripEnabled(true);
  auto versions = std::make_shared<std::vector<Version>>();
  auto* split = new QSplitter(Qt::Horizontal, w);
  auto* table = new QTableWidget(0, 4, split);
  table->setHorizontalHeaderLabels({"Time", "Preset", "Inputs", "Note"});
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->setDefaultSectionSize(20);
  // The time and the input count take what their texts need, so that the
  // note has the room left: at the opening size a checkpoint's note
  // ("Before a remote caller's change — TCP") reads whole.
  const QFontMetrics metrics(table->font());
  table->setColumnWidth(0, metrics.horizontalAdvance("00 May 0000  00:00:00") + 16);
  table->setColumnWidth(1, 140);
  table->setColumnWidth(2, metrics.horizontalAdvance("Inputs") + 16);
  // A note too long for its cell reads from its start on its one line and
  // ends in an ellipsis (cut in the middle, "Before …f Stream 1's
  // destination" says neither what nor whose); it reads whole as its
  // tooltip.
  table->setWordWrap(false);
  table->setTextElideMode(Qt::ElideRight);
  auto* view = new QPlainTextEdit(split);
  view->setReadOnly(true);
  view->setPlaceholderText("Select a version to see how it differs from the current production.");
  split->addWidget(table);
  split->addWidget(view);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 1);
  w->bodyLayout->addWidget(split, 1);

  const HistorySettings settings = historySettings();
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  auto* enabled = new QCheckBox("Save a version every", w);
  enabled->setChecked(settings.enabled);
  auto* minutes = new QSpinBox(w);
  minutes->setRange(1, 120);
  minutes->setSuffix(" min");
  minutes->setFixedWidth(80);
  minutes->setValue(settings.minutes);
  auto* keep = new QSpinBox(w);
  keep->setRange(5, 1000);
  keep->setFixedWidth(70);
  keep->setValue(settings.keep);
  line->addWidget(enabled);
  line->addWidget(minutes);
  line->addWidget(new QLabel("while the production changes, keep the last"));
  line->addWidget(keep);
  line->addWidget(new QLabel("versions per preset"));
  line->addStretch();
  w->bodyLayout->addLayout(line);

  Btn* saveNow = w->addFooterButton("Save Version Now", false, true);
  Btn* openFolder = w->addFooterButton("Open Folder", false, true);
  Btn* restore = w->addFooterButton("Restore");
  Btn* close = w->addFooterButton("Close", true);

  // The chosen version's document, read once: the pane compares it again
  // with the production whenever the production changes.
  struct Chosen {
    QString key;  // the version's path and time; empty when none is read
    std::optional<json> document;
  };
  auto chosen = std::make_shared<Chosen>();
  const auto showDifferences = [=] {
    const int row = table->currentRow();
    restore->setEnabled(row >= 0);
    if (row < 0 || row >= static_cast<int>(versions->size())) {
      *chosen = {};
      view->clear();
      return;
    }
    Version copy = (*versions)[row];
    if (!copy.damaged.empty()) {
      *chosen = {};
      view->setPlainText(damagedText(copy));
      return;
    }
    const QString key = versionKey(copy);
    if (chosen->key != key) {
      json document;
      chosen->key = key;
      chosen->document.reset();
      if (readVersion(copy, &document) && isPresetDocument(document))
        chosen->document = std::move(document);
    }
    if (!chosen->document) {
      view->setPlainText("Unable to read this version.");
      return;
    }
    const QString text = versionDifferences(*chosen->document, Store::get().production);
    if (view->toPlainText() != text) view->setPlainText(text);
  };
  // The row the operator chose is followed by the version it shows, not
  // by its number: a reload that brings new versions in above it (the
  // "Before restore" one and the restored show's own) moves the highlight
  // with it, so that a second Restore brings back the version chosen.
  const auto selectedPath = [=]() -> QString {
    const int row = table->currentRow();
    return row >= 0 && row < static_cast<int>(versions->size()) ? (*versions)[row].path : QString();
  };
  // What each listed version's record said when read, so that a reload
  // for a version come in reads only the new ones.
  auto records = std::make_shared<std::map<QString, Version>>();
  const auto reload = [=] {
    const QString chosenPath = selectedPath();
    const QSignalBlocker quiet(table);
    // Versions come in at the top of the list while the operator aims at a
    // row: the rows in sight stay where they are.
    const auto pathOf = [versions](int row) {
      return row >= 0 && row < static_cast<int>(versions->size()) ? (*versions)[row].path
                                                                  : QString();
    };
    RowAnchor anchor(table, pathOf);
    // What is written by now: the window never waits for the writer, and
    // lists a checkpoint being written once it is (the watch below).
    *versions = listVersions(false);
    std::map<QString, Version> read;
    table->setRowCount(static_cast<int>(versions->size()));
    for (int row = 0; row < static_cast<int>(versions->size()); ++row) {
      Version& v = (*versions)[row];
      QString note;
      if (!v.damaged.empty())
        note = damagedNote(v);
      else if (row < 300) {
        const QString key = versionKey(v);
        std::optional<Version> record;
        if (const auto it = records->find(key); it != records->end())
          record = it->second;
        else if (Version copy = v; readVersion(copy))
          record = std::move(copy);
        if (record) {
          read[key] = *record;
          record->damaged = v.damaged;
          v = std::move(*record);
          note = v.note;
        } else {
          note = "(unreadable)";
        }
      }
      table->setItem(row, 0, new QTableWidgetItem(v.time.toString("dd MMM yyyy  hh:mm:ss")));
      table->setItem(row, 1, new QTableWidgetItem(v.preset));
      table->setItem(row, 2, new QTableWidgetItem(QString::number(v.inputs)));
      // A checkpoint names the caller whose change it came before.
      if (v.checkpoint && !v.caller.empty())
        note += QString::fromUtf8(" \u2014 ") + QString::fromStdString(v.caller).toUpper();
      // A remote caller's version is marked as its stored items are.
      // The mark says what it means; a note too long for its column reads
      // whole as the tooltip.
      const QString remoteMark = QString::fromUtf8("\u26A0 Remote caller: ");
      // A version the function wrote without a note names the function.
      if (v.remote && note == QLatin1String("Function")) note = QStringLiteral("PresetSnapshot");
      auto* noteItem = new QTableWidgetItem(v.remote ? remoteMark + note : note);
      noteItem->setToolTip(v.remote ? "Written for a remote caller: " + note : note);
      if (v.lastPreset)
        noteItem->setToolTip(note +
                             ": the show as the timed autosave last kept it; Restore "
                             "brings the show back and leaves the settings as they are");
      else if (v.latest)
        noteItem->setToolTip(note +
                             ": the operator's show and settings after the operator's "
                             "last act; Restore brings both back");
      else if (v.checkpoint)
        noteItem->setToolTip(
            note + QString::fromUtf8(": the operator's show and settings as they were before "
                                     "a remote caller changed them; Restore brings both back"));
      if (!v.damaged.empty()) {
        noteItem->setToolTip(damagedText(v));
        noteItem->setForeground(QColor(0xe0, 0x60, 0x50));
      }
      table->setItem(row, 3, noteItem);
    }
    *records = std::move(read);
    int again = -1;
    for (int row = 0; !chosenPath.isEmpty() && row < static_cast<int>(versions->size()); ++row)
      if ((*versions)[row].path == chosenPath) again = row;
    if (again >= 0) {
      table->selectRow(again);
    } else {
      // The version chosen is gone (pruned, or its file removed): no other
      // one takes its place under the highlight.
      table->clearSelection();
      table->setCurrentItem(nullptr);
    }
    anchor.keep();
    // The pane says how the chosen version differs from the production as
    // it now stands (after a restore: from the restored show).
    showDifferences();
    w->setWindowTitle(QString("Preset History (%1 version%2)")
                          .arg(versions->size())
                          .arg(versions->size() == 1 ? "" : "s"));
  };
  const auto restoreRow = [=] {
    const int row = table->currentRow();
    HistoryStore* store = historyStore();
    if (!store || row < 0 || row >= static_cast<int>(versions->size())) return;
    if (restoreAsking(*store, (*versions)[row])) reload();
  };
  const auto writeSettings = [=] {
    saveHistorySettings({enabled->isChecked(), minutes->value(), keep->value()});
  };
  QObject::connect(table, &QTableWidget::itemSelectionChanged, w, showDifferences);
  QObject::connect(table, &QTableWidget::cellDoubleClicked, w, restoreRow);
  QObject::connect(restore, &QPushButton::clicked, w, restoreRow);
  QObject::connect(saveNow, &QPushButton::clicked, w, [=] {
    if (HistoryStore* store = historyStore()) {
      store->saveVersion("Manual", true);
      store->waitIdle();
    }
    reload();
  });
  QObject::connect(openFolder, &QPushButton::clicked, w, [=] {
    // A version of the way back's store is a file there once asked for, so
    // that it opens as an ordinary preset.
    const int row = table->currentRow();
    if (row >= 0 && row < static_cast<int>(versions->size()) && (*versions)[row].stored) {
      QString why;
      if (versionPresetFile((*versions)[row], &why).isEmpty())
        showError(QString("Unable to write this version as a preset: %1").arg(why), "Brivane");
    }
    QDir().mkpath(historyRoot());
    folderOpener()(historyRoot());
  });
  // Versions that come while the window is open (a timed version, a
  // checkpoint before a remote caller's change, another instance's) are
  // listed as they come, the chosen one staying chosen.
  auto* watch = new QTimer(w);
  watch->setInterval(500);
  auto listed = std::make_shared<std::uint64_t>(waybackStore()->listingRevision());
  QObject::connect(watch, &QTimer::timeout, w, [=] {
    const std::uint64_t now = waybackStore()->listingRevision();
    if (now == *listed) return;
    *listed = now;
    reload();
  });
  watch->start();
  // The pane compares the chosen version with the production as it stands:
  // a change of the production is shown once the changes settle.
  auto* compareAgain = new QTimer(w);
  compareAgain->setSingleShot(true);
  compareAgain->setInterval(200);
  QObject::connect(compareAgain, &QTimer::timeout, w, showDifferences);
  QObject::connect(&Store::get(), &Store::changed, compareAgain, [compareAgain] {
    if (!compareAgain->isActive()) compareAgain->start();
  });
  QObject::connect(enabled, &QCheckBox::toggled, w, writeSettings);
  QObject::connect(minutes, &QSpinBox::valueChanged, w, writeSettings);
  QObject::connect(keep, &QSpinBox::valueChanged, w, writeSettings);
  QObject::connect(close, &QPushButton::clicked, w, &QDialog::close);
  *listed = waybackStore()->listingRevision();
  reload();
  w->show();
}

}  // namespace brv::workspace
