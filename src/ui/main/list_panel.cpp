/*
 * Shows the items of one List input and lets the user edit, reorder and play them. A single shared
 * record holds the widgets, the key of the chosen input and signatures of what is currently drawn.
 * Button handlers change the Store or call Playback, and the store's changed signal leads back to
 * refresh(), which rebuilds the combo or the items only when their signature differs. List rows
 * map one to one to the input's items, and the handlers rely on that when they turn a row into an
 * index.
 */
#include "ui/main/list_panel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/button.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/row_anchor.h"

namespace brv {

namespace {

const char* const kMediaFilter =
    "Media Files (*.mp4 *.mov *.avi *.mkv *.mxf *.ts *.webm *.m4v *.mpg *.wmv *.mp3 *.wav *.m4a "
    "*.aac *.flac *.png *.jpg *.jpeg *.bmp);;All Files (*)";

// The item the list's source is on: a disabled item is never played, so
// from the input's selected index (clamped to the list) the first enabled
// item onwards, wrapping to the start; -1 when no item is enabled.
int playedIndex(const InputState& input) {
  // The caller must have checked that input.list is set.
  const auto& items = input.list->items;
  const int n = int(items.size());
  // std::clamp needs an upper bound that is not below the lower one, so an empty list has to leave
  // before it.
  if (n == 0) return -1;
  const int start = std::clamp(input.selectedIndex, 0, n - 1);
  // With four items, a selected index of 2 and items 2 and 3 disabled, it tries 2, 3 and then 0,
  // and returns 0 if that one is enabled. An index of 9 starts at 3.
  for (int step = 0; step < n; ++step) {
    const int at = (start + step) % n;
    if (items[std::size_t(at)].enabled) return at;
  }
  return -1;
}

// The handlers connected in createListPanel() share ownership of this record. The widgets belong
// to the panel, which is also the context of those connections, so the raw pointers last as long
// as the handlers can run.
struct ListPanel {
  QWidget* panel = nullptr;
  QComboBox* combo = nullptr;
  QListWidget* list = nullptr;
  Btn* shuffle = nullptr;
  Btn* loop = nullptr;
  std::string selectedKey;
  std::string comboSignature;
  std::string itemsSignature;

  // Returns the chosen List input and, if its key is unknown or now names another type, moves
  // selectedKey to the first List input. With no List input it returns null and leaves the key
  // alone. The pointer leads into the store's inputs, so don't hold it across an update.
  const InputState* resolve() {
    const Store& store = Store::get();
    if (const InputState* in = store.input(selectedKey); in && in->type == "List") return in;
    for (const InputState& in : store.production.inputs)
      if (in.type == "List") {
        selectedKey = in.key;
        return &in;
      }
    return nullptr;
  }

  // Looks the input up by key inside the update and creates its list state if it has none. Nothing
  // changes when no input has the key. A row taken from the widget may be -1 or out of date, so
  // `change` must do its own bounds check.
  void edit(const std::function<void(ListState&)>& change) {
    const std::string key = selectedKey;
    Store::get().update(
        [&](ProductionState& p) {
          for (InputState& in : p.inputs)
            if (in.key == key) {
              if (!in.list) in.list = ListState{};
              change(*in.list);
            }
        },
        true);
  }

  void refresh() {
    const InputState* input = resolve();
    combo->blockSignals(true);
    // The separators keep fields from running together: without them, key "a1" with number 2 and
    // key "a" with number 12 would both begin "a12".
    std::string signature;
    for (const InputState& in : std::as_const(Store::get().production.inputs))
      if (in.type == "List")
        signature += in.key + '\x1f' + std::to_string(in.number) + '\x1f' + in.title + '\x1e';
    if (signature != comboSignature) {
      comboSignature = signature;
      combo->clear();
      for (const InputState& in : std::as_const(Store::get().production.inputs))
        if (in.type == "List")
          combo->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                         QString::fromStdString(in.key));
    }
    // Refilling the combo leaves its first entry current, so the chosen input is selected again by
    // its key.
    if (input && combo->currentData().toString().toStdString() != input->key)
      combo->setCurrentIndex(combo->findData(QString::fromStdString(input->key)));
    combo->blockSignals(false);
    panel->setEnabled(input != nullptr);
    if (!input) {
      list->clear();
      return;
    }
    // The play marker depends on the selected index, the input's state and the enabled flags, so a
    // change in one of them must also cause a refill.
    std::string items = input->key + "|" + std::to_string(input->selectedIndex) + input->state;
    if (input->list)
      for (const ListItem& item : input->list->items)
        items += "|" + item.path + (item.enabled ? "1" : "0");
    if (items != itemsSignature) {
      itemsSignature = items;
      fillItems(*input);
    }
    shuffle->setOn(input->list && input->list->shuffle);
    loop->setOn(input->loop);
  }

  // Each item as it stays itself while items come and go around it: its
  // path and how many items of that path stand before it.
  static QStringList itemKeys(const InputState& input) {
    // Paths a.mp4, b.mp4, a.mp4 give the keys "a.mp4#0", "b.mp4#0" and "a.mp4#1", so duplicates
    // stay distinct.
    QStringList keys;
    std::map<std::string, int> seen;
    if (input.list)
      for (const ListItem& item : input.list->items)
        keys << QString::fromStdString(item.path) + QLatin1Char('#') +
                    QString::number(seen[item.path]++);
    return keys;
  }

  void fillItems(const InputState& input) {
    // Read before the list is cleared, since clearing loses the current row.
    int row = list->currentRow();
    // Items a remote caller adds above the ones in sight leave them under
    // the operator's pointer, and the chosen item chosen.
    const QStringList keys = itemKeys(input);
    // The anchor's lookup reads through this pointer, so the same function yields the old keys now
    // and the new ones once `named` is switched below. `keys` and `named` are declared before the
    // anchor and so outlive it.
    const QStringList* named = &shownKeys;
    RowAnchor anchor(list,
                     [&named](int r) { return r < named->size() ? named->at(r) : QString(); });
    const QString chosen = row >= 0 && row < shownKeys.size() ? shownKeys.at(row) : QString();
    // Within the same input the selection follows its item: if "b.mp4#0" was at row 1 and a file
    // is inserted above it, row becomes 2. If the item is gone the row number stays, which selects
    // whatever has moved into its place.
    if (input.key == shownInput && !chosen.isEmpty())
      if (const qsizetype at = keys.indexOf(chosen); at >= 0) row = static_cast<int>(at);
    // Setting a check state on an item already in the list emits itemChanged, whose handler would
    // write to the store for each row being filled.
    list->blockSignals(true);
    list->clear();
    if (input.list) {
      const auto& items = input.list->items;
      const int playing = playedIndex(input);
      for (int i = 0; i < int(items.size()); ++i) {
        const ListItem& item = items[i];
        // The marked item can differ from the input's selected index, namely when the selected one
        // is disabled.
        const bool current = i == playing;
        const QString marker = !current                   ? QString("    ")
                               : input.state == "Running" ? QString::fromUtf8("\u25B6  ")
                                                          : QString::fromUtf8("\u25A0  ");
        // A title that is set wins even if it is empty; the file name is used only when there is
        // none.
        const QString label = item.title ? QString::fromStdString(*item.title)
                                         : QFileInfo(QString::fromStdString(item.path)).fileName();
        auto* entry = new QListWidgetItem(marker + label, list);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(item.enabled ? Qt::Checked : Qt::Unchecked);
        entry->setToolTip(QString::fromStdString(item.path));
        if (current) {
          entry->setForeground(QColor("#5CFF5C"));
          QFont f = entry->font();
          f.setWeight(QFont::Bold);
          entry->setFont(f);
        }
      }
    }
    if (row >= 0 && row < list->count()) list->setCurrentRow(row);
    // Must come before keep(), which needs the rows named by their new keys. For a different input
    // the old position means nothing, so the anchor is not applied.
    named = &keys;
    if (input.key == shownInput) anchor.keep();
    // Replaced only now, because the chosen key and the anchor were both worked out from the
    // previous keys.
    shownKeys = keys;
    shownInput = input.key;
    list->blockSignals(false);
  }
  QStringList shownKeys;
  std::string shownInput;
};

Btn* listIconButton(const QString& icon, const QString& tip, QWidget* parent) {
  auto* b = new Btn(QString(), tip, parent);
  b->setIcon(brv::icon(icon, QColor("#D8DADD"), 16));
  return b;
}

}  // namespace

// The handlers hold a reference to the engine's Playback, so it must outlive the panel.
QWidget* createListPanel(Engine& engine, QWidget* parent) {
  Playback& playback = engine.playback();
  auto state = std::make_shared<ListPanel>();
  auto* panel = new QWidget(parent);
  state->panel = panel;
  panel->setObjectName("listPanel");
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet("#listPanel{background:#1E2328;} QLabel{color:#D8DADD;}");
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  // The controls flow into as many rows as the panel's width needs, so the
  // combo keeps its minimum and every button its whole text however narrow
  // the bottom panel is.
  auto* row = new FlowLayout;
  row->setSpacing(6);
  row->addWidget(new QLabel("List", panel));
  state->combo = new QComboBox(panel);
  state->combo->setMinimumWidth(220);
  row->addWidget(state->combo);
  auto* add = new Btn("Add", "Add files to the list", panel);
  auto* remove = new Btn("Remove", "Remove the selected item", panel);
  auto* up = listIconButton("up", "Move up", panel);
  auto* down = listIconButton("down", "Move down", panel);
  auto* previous = listIconButton("prev", "Previous item", panel);
  auto* next = listIconButton("next", "Next item", panel);
  state->shuffle = new Btn("Shuffle", "Play the items in random order", panel);
  state->loop = new Btn("Loop", "Loop the list", panel);
  for (QWidget* w :
       {static_cast<QWidget*>(add), static_cast<QWidget*>(remove), static_cast<QWidget*>(up),
        static_cast<QWidget*>(down), static_cast<QWidget*>(previous), static_cast<QWidget*>(next),
        static_cast<QWidget*>(state->shuffle), static_cast<QWidget*>(state->loop)})
    row->addWidget(w);
  layout->addLayout(row);
  state->list = new QListWidget(panel);
  state->list->setStyleSheet(
      "QListWidget{background:#000;color:#fff;border:1px solid #3D4753;} "
      "QListWidget::item:selected{background:#D84D12;}");
  layout->addWidget(state->list, 1);

  // Qt emits activated() for user choices only, so the index set in refresh() does not come back
  // here.
  QObject::connect(state->combo, &QComboBox::activated, panel, [state](int index) {
    state->selectedKey = state->combo->itemData(index).toString().toStdString();
    state->itemsSignature.clear();
    state->refresh();
  });
  QObject::connect(state->list, &QListWidget::itemChanged, panel, [state](QListWidgetItem* item) {
    const int row = state->list->row(item);
    const bool on = item->checkState() == Qt::Checked;
    state->edit([&](ListState& l) {
      if (row >= 0 && row < int(l.items.size())) l.items[row].enabled = on;
    });
  });
  // The row is made the selected index before play is requested, so that playback is asked for
  // with the new position already set.
  QObject::connect(state->list, &QListWidget::itemDoubleClicked, panel,
                   [&playback, state](QListWidgetItem* item) {
                     const int row = state->list->row(item);
                     playback.selectIndex(state->selectedKey, row);
                     playback.play(state->selectedKey);
                   });
  QObject::connect(add, &QPushButton::clicked, panel, [state, panel] {
    const QStringList paths = chooseOpenFiles(panel, "Add", QString(), kMediaFilter);
    if (paths.isEmpty()) return;
    // The key is read when edit() is called, after the file dialog has closed, so the files go to
    // the input that is chosen at that moment.
    state->edit([&](ListState& l) {
      for (const QString& path : paths) {
        ListItem item;
        item.path = path.toStdString();
        item.enabled = true;
        l.items.push_back(item);
      }
    });
  });
  QObject::connect(remove, &QPushButton::clicked, panel, [state] {
    // currentRow() is -1 with no selection, which the bounds check turns into no change.
    const int row = state->list->currentRow();
    state->edit([&](ListState& l) {
      if (row >= 0 && row < int(l.items.size())) l.items.erase(l.items.begin() + row);
    });
  });
  const auto move = [state](int by) {
    const int row = state->list->currentRow();
    bool moved = false;
    state->edit([&](ListState& l) {
      // Moving row 0 up gives -1 and moving the last row down gives the item count; both return
      // with `moved` still false, so the selection is left alone.
      const int other = row + by;
      if (row < 0 || other < 0 || row >= int(l.items.size()) || other >= int(l.items.size()))
        return;
      std::swap(l.items[row], l.items[other]);
      moved = true;
    });
    // Needed for neighbours with the same path: their keys read the same after the swap, so the
    // refill alone would leave the selection where it was.
    if (moved) state->list->setCurrentRow(row + by);
  };
  QObject::connect(up, &QPushButton::clicked, panel, [move] { move(-1); });
  QObject::connect(down, &QPushButton::clicked, panel, [move] { move(1); });
  QObject::connect(state->shuffle, &QPushButton::clicked, panel,
                   [state] { state->edit([](ListState& l) { l.shuffle = !l.shuffle; }); });
  // Loop is a flag of the input and goes through Playback, while shuffle is part of the list state
  // and is edited directly.
  QObject::connect(state->loop, &QPushButton::clicked, panel, [&playback, state] {
    if (const InputState* in = state->resolve()) playback.setLoop(in->key, !in->loop);
  });
  // resolve() is called for its side effect as well: it points selectedKey at an existing List
  // input before the key is used.
  QObject::connect(previous, &QPushButton::clicked, panel, [&playback, state] {
    if (state->resolve()) playback.previousItem(state->selectedKey);
  });
  QObject::connect(next, &QPushButton::clicked, panel, [&playback, state] {
    if (state->resolve()) playback.nextItem(state->selectedKey);
  });
  QObject::connect(&Store::get(), &Store::changed, panel, [state] { state->refresh(); });
  // Fills the panel for the first time, without waiting for the store to change.
  state->refresh();
  return panel;
}

}  // namespace brv
