/*
 * Runs the dialog that adds inputs to the production or replaces one. The category list on the
 * left picks a page, which is built when first shown and then kept, so its entries survive a
 * change of category. Building a page also stores a function in results under the page's name;
 * ok() calls it to collect the chosen inputs and passes them to the engine's input list.
 * Favourites and hidden types live in the settings, and the category list is rebuilt when they
 * change. The functions at the end open the dialog modally, modelessly or for a picture of it.
 */
#include "ui/inputselect/input_select.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/edit_authors.h"
#include "app/registries/camera_device_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/inputs/input_list.h"
#include "engine/unused_blank.h"
#include "state/production_state.h"
#include "ui/inputselect/tables.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// True on rows that stand for a page, false on group headers. Code that reads a row's text as a
// page name checks this first.
constexpr int kPageRole = Qt::UserRole;

bool isBuiltIn(const QString& name) { return INPUT_SELECT_TYPES.contains(name); }

}  // namespace

// A key that was never written yields an empty list.
QStringList readSetting(const QString& key) { return QSettings().value(key).toStringList(); }

void writeSetting(const QString& key, const QStringList& value) { QSettings().setValue(key, value); }

void removeSetting(const QString& key) { QSettings().remove(key); }

// A key that is not empty puts the dialog in replace mode: ok() then swaps that one input and adds
// nothing.
InputSelect::InputSelect(Engine& engine, const QString& page, const std::string& key,
                         QWidget* parent)
    : Window("Input Select", 1080, 660, parent ? parent : MainWindow::instance(), false),
      replaceKey(key),
      engine_(engine) {
  // Gives camera providers a head start on their search, before the user reaches a page that needs
  // the result.
  for (const auto& provider : CameraDeviceRegistry::list())
    if (provider.prescan) provider.prescan();

  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  auto* split = new QHBoxLayout;
  split->setContentsMargins(0, 0, 0, 0);
  split->setSpacing(0);
  categories = new QListWidget;
  categories->setObjectName("inputSelectCategories");
  categories->setFixedWidth(230);
  categories->setStyleSheet(
      "QListWidget{background:#0A0F14;color:#D8DADD;border:none;font-size:12px;} "
      "QListWidget::item{padding:6px 8px;} "
      "QListWidget::item:selected{background:#006400;color:#fff;} "
      "QListWidget::item:hover:!selected{background:#1E2328;}");
  categories->setContextMenuPolicy(Qt::CustomContextMenu);
  categories->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stack = new QStackedWidget;
  stack->setStyleSheet("QStackedWidget{background:#FFFFFF;}");
  split->addWidget(categories);
  split->addWidget(stack, 1);
  bodyLayout->addLayout(split, 1);

  numberLabel = new QLabel("Number");
  number = new QSpinBox;
  number->setFixedWidth(60);
  footerLayout->insertWidget(0, numberLabel);
  footerLayout->insertWidget(1, number);
  Btn* okButton = addFooterButton("OK", true);
  Btn* cancelButton = addFooterButton("Cancel");
  // A replaced input keeps its place, so the position is hidden in that mode.
  numberLabel->setVisible(replaceKey.empty());
  number->setVisible(replaceKey.empty());

  // Fixes the order of the pages. A registered page follows the built-in page named in its after
  // field, and one whose after is not built in goes to the end. A registered page with a built-in
  // name gets no second row; build() lets it take over the existing one.
  for (const QString& name : INPUT_SELECT_TYPES) {
    order.push_back({name, inputPageIcon(name)});
    for (const auto& reg : InputPageRegistry::list())
      if (reg.after == name && !isBuiltIn(reg.name)) order.push_back({reg.name, reg.icon});
  }
  for (const auto& reg : InputPageRegistry::list())
    if (!isBuiltIn(reg.name) && !isBuiltIn(reg.after)) order.push_back({reg.name, reg.icon});

  // Needs order to be complete. It runs before currentRowChanged is connected, so no page is built
  // yet.
  fill();

  connect(categories, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { contextMenu(pos); });
  connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QDialog::reject);
  connect(categories, &QListWidget::currentRowChanged, this, [this] { showCurrent(); });

  const auto& inputs = Store::get().production.inputs;
  const int count = static_cast<int>(inputs.size());
  number->setRange(1, count + 1);
  // One past the end means append. With four inputs the range is 1 to 5 and the value starts at 5;
  // if input 3 is an unused blank, the loop below proposes 3 instead.
  number->setValue(count + 1);
  for (const InputState& in : inputs)
    if (isUnusedBlank(in)) {
      number->setValue(in.number);
      break;
    }

  selectPage(page);
  // selectPage emits no signal when the row is already current, as it is for Video after fill(),
  // so the page is shown explicitly.
  showCurrent();
}

InputSelect::~InputSelect() = default;

// Rebuilds the category list from order and the settings, then selects page. An empty name keeps
// the current page, or Video if there is none.
void InputSelect::fill(const QString& page) {
  QString keep = page;
  if (keep.isEmpty()) {
    QListWidgetItem* item = categories->currentItem();
    keep = item && item->data(kPageRole).toBool() ? item->text() : QString("Video");
  }
  // Clearing and refilling would otherwise report passing rows as current and build pages nobody
  // asked for.
  categories->blockSignals(true);
  categories->clear();
  const QStringList favourites = readSetting("inputSelect/favourites");
  const QStringList hidden = readSetting("inputSelect/hidden");
  const auto inOrder = [this](const QString& name) {
    return std::any_of(order.begin(), order.end(), [&](const auto& e) { return e.first == name; });
  };
  const auto iconOf = [this](const QString& name) {
    for (const auto& e : order)
      if (e.first == name) return e.second.isEmpty() ? QString("grid") : e.second;
    return QString("grid");
  };
  const auto header = [this](const QString& text) {
    auto* item = new QListWidgetItem(text.toUpper());
    item->setFlags(Qt::NoItemFlags);
    item->setData(kPageRole, false);
    QFont font = item->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::Bold);
    item->setFont(font);
    item->setForeground(QColor("#6B7580"));
    categories->addItem(item);
  };
  const auto pageItem = [&](const QString& name) {
    const bool isHidden = hidden.contains(name);
    const QColor colour(isHidden ? "#6B7580" : "#D8DADD");
    auto* item = new QListWidgetItem(icon(iconOf(name), colour, 16), name);
    item->setData(kPageRole, true);
    if (isHidden) item->setForeground(colour);
    categories->addItem(item);
  };

  QStringList favs;
  // The setting can name a page that is not registered now, or name one twice; both are dropped
  // here without changing the setting.
  for (const QString& f : favourites)
    if (inOrder(f) && !favs.contains(f)) favs << f;
  if (!favs.isEmpty()) {
    header("★ Favourites");
    for (const QString& f : favs)
      if (showHidden || !hidden.contains(f)) pageItem(f);
  }
  QStringList placed;
  for (const auto& [group, members] : INPUT_SELECT_GROUPS) {
    QStringList names;
    for (const auto& e : order) {
      if (!members.contains(e.first)) continue;
      // Recorded for favourites too. It means that the name belongs to a group, which keeps it out
      // of "Other".
      placed << e.first;
      if (!favs.contains(e.first)) names << e.first;
    }
    const bool anyShown = std::any_of(names.begin(), names.end(),
                                      [&](const QString& n) { return !hidden.contains(n); });
    // A header is added only when at least one row will follow it.
    if (names.isEmpty() || !(showHidden || anyShown)) continue;
    header(group);
    for (const QString& n : names)
      if (showHidden || !hidden.contains(n)) pageItem(n);
  }
  QStringList others;
  for (const auto& e : order)
    if (!placed.contains(e.first) && !favs.contains(e.first) &&
        (showHidden || !hidden.contains(e.first)))
      others << e.first;
  if (!others.isEmpty()) {
    header("Other");
    for (const QString& n : others) pageItem(n);
  }
  // Signals are back on before the selection, so that showCurrent() hears of the new row.
  categories->blockSignals(false);
  selectPage(keep);
}

// Falls back to the first page row when the name is not listed, for example because it is hidden.
// Without any page rows the selection is cleared with -1.
void InputSelect::selectPage(const QString& name) {
  int first = -1;
  for (int row = 0; row < categories->count(); ++row) {
    QListWidgetItem* item = categories->item(row);
    if (!item->data(kPageRole).toBool()) continue;
    if (first < 0) first = row;
    if (item->text() == name) {
      categories->setCurrentRow(row);
      return;
    }
  }
  categories->setCurrentRow(first);
}

// The fallback keeps the answer a usable page name even when a header or nothing is current.
QString InputSelect::currentName() const {
  QListWidgetItem* item = categories->currentItem();
  return item && item->data(kPageRole).toBool() ? item->text() : QString("Video");
}

// Null until the page has been shown once, because showCurrent() is what fills pages.
QWidget* InputSelect::currentPage() const {
  const auto it = pages.find(currentName());
  return it == pages.end() ? nullptr : it->second;
}

// Looks the page up by name and builds it on the first visit. Header rows are ignored, and the
// stack then stays on its page.
void InputSelect::showCurrent() {
  QListWidgetItem* item = categories->currentItem();
  if (!item || !item->data(kPageRole).toBool()) return;
  const QString name = item->text();
  auto it = pages.find(name);
  if (it == pages.end()) {
    QWidget* page = build(name);
    page->setAutoFillBackground(true);
    stack->addWidget(page);
    it = pages.emplace(name, page).first;
  }
  stack->setCurrentWidget(it->second);
}

void InputSelect::contextMenu(const QPoint& pos) {
  QListWidgetItem* item = categories->itemAt(pos);
  const QString name = item && item->data(kPageRole).toBool() ? item->text() : QString();
  QStringList favourites = readSetting("inputSelect/favourites");
  QStringList hidden = readSetting("inputSelect/hidden");
  QMenu menu;
  // Both stay null when the click was not on a page row. chosen is not null in the comparisons
  // below, so they cannot match then.
  QAction* favourite = nullptr;
  QAction* hide = nullptr;
  if (!name.isEmpty()) {
    favourite = menu.addAction(favourites.contains(name) ? "Remove from Favourites"
                                                         : "Add to Favourites");
    hide = menu.addAction(hidden.contains(name) ? "Unhide" : "Hide");
    menu.addSeparator();
  }
  QAction* showAll = menu.addAction(QString("Show Hidden Types (%1)").arg(hidden.size()));
  showAll->setCheckable(true);
  showAll->setChecked(showHidden);
  showAll->setEnabled(!hidden.isEmpty());
  QAction* chosen = runMenu(menu, categories->viewport()->mapToGlobal(pos));
  if (!chosen) return;
  if (chosen == favourite) {
    if (favourites.contains(name))
      favourites.removeAll(name);
    else
      favourites << name;
    writeSetting("inputSelect/favourites", favourites);
    fill(name);
  } else if (chosen == hide) {
    const bool unhide = hidden.contains(name);
    if (unhide)
      hidden.removeAll(name);
    else
      hidden << name;
    writeSetting("inputSelect/hidden", hidden);
    // An unhidden page is selected. After hiding, the empty name keeps the current page, or moves
    // to the first visible one if the current page is the one just hidden.
    fill(unhide ? name : QString());
  } else if (chosen == showAll) {
    showHidden = showAll->isChecked();
    fill(name);
  }
  showCurrent();
}

// Collects the inputs of the current page and applies them. A page without a result function or
// with an empty result leaves the dialog open without a word; an error text is shown first and
// leaves it open as well.
void InputSelect::ok() {
  const QString name = currentName();
  const auto it = results.find(name);
  if (it == results.end() || !it->second) return;
  QString error;
  std::vector<AddedInput> inputsToAdd = it->second(error);
  if (!error.isEmpty()) {
    showMessage(QMessageBox::Warning, "Brivane", error, QMessageBox::Ok, this);
    return;
  }
  if (inputsToAdd.empty()) return;
  InputList& list = engine_.inputList();
  std::string lastKey;
  bool titleEditor = false;
  if (!replaceKey.empty()) {
    // One input can take the place of one, so further choices are ignored in this mode.
    const AddedInput& choice = inputsToAdd.front();
    list.replace(replaceKey, choice.type, choice.source, choice.title, choice.init, true);
    replaced = true;
    lastKey = replaceKey;
    titleEditor = choice.openTitleEditor;
  } else {
    Store& store = Store::get();
    const int count = static_cast<int>(store.production.inputs.size());
    // Clamped again because the number of inputs may have changed since the constructor set the
    // range, as a modeless dialog lets the user go on working.
    int position = std::clamp(number->value(), 1, count + 1);
    for (const AddedInput& choice : inputsToAdd) {
      auto& inputs = store.production.inputs;
      // Blanks are filled before anything is inserted. Take three inputs with number 2 an unused
      // blank, position 2 and two files. The first file replaces input 2. The second finds input 3
      // in use, is added as number 4 and is then moved to 3.
      if (position <= static_cast<int>(inputs.size()) && isUnusedBlank(inputs[position - 1])) {
        const std::string key = inputs[position - 1].key;
        list.replace(key, choice.type, choice.source, choice.title, choice.init, false);
        lastKey = key;
      } else {
        InputState* added = list.add(choice.type, choice.source, choice.title, choice.init);
        if (added) {
          lastKey = added->key;
          // Moves the new input only if it belongs before the last place; otherwise it is already
          // where it should be.
          if (position < static_cast<int>(store.production.inputs.size()))
            list.move(lastKey, position);
        }
      }
      if (choice.openTitleEditor) titleEditor = true;
      ++position;
    }
  }
  accept();
  if (titleEditor && !lastKey.empty())
    QTimer::singleShot(0, qApp, asCurrentAuthor([lastKey] {
                         if (const auto& open = UiCatalog::openTitleEditor()) open(lastKey);
                       }));
}

// Makes the widget for a page and never returns null, since showCurrent() uses it at once.
// building_ is set for the duration because filePage reads it to file its result function.
QWidget* InputSelect::build(const QString& name) {
  building_ = name;
  QWidget* page = nullptr;
  static const QStringList filePages = {"Video",      "DVD",   "Image", "Photos",
                                        "PowerPoint", "Audio", "Image Sequence / Stinger"};
  // The file pages cannot be taken over: a registered page of the same name is passed by. For
  // other names a registered page comes before the built-in one.
  if (filePages.contains(name)) {
    page = builtInPage(name);
  } else {
    for (const auto& reg : InputPageRegistry::list())
      if (reg.name == name) {
        page = registeredPage(reg);
        break;
      }
    if (!page) page = builtInPage(name);
  }
  building_.clear();
  return page ? page : new QWidget;
}

QWidget* InputSelect::registeredPage(const InputPageRegistry::Page& reg) {
  // Shared with the result function below, which looks into it when OK is pressed. The provider
  // may therefore set the function while building its page or later.
  auto newInputs = std::make_shared<InputPageRegistry::NewInputs>();
  QWidget* widget = reg.build ? reg.build(*newInputs) : nullptr;
  results[reg.name] = [newInputs](QString& error) {
    std::vector<AddedInput> inputsToAdd;
    // No function set means no inputs and no error, so OK does nothing.
    if (!*newInputs) return inputsToAdd;
    // Registered pages can set neither the init part nor the request for the title editor.
    for (NewInput& in : (*newInputs)(error)) inputsToAdd.push_back({in.type, in.source, in.title, {}, false});
    return inputsToAdd;
  };
  return widget ? widget : new QWidget;
}

// The dialog lives on the stack, so it must be finished with when runModal returns.
void openInputSelect(Engine& engine, const QString& page) {
  InputSelect dialog(engine, page, std::string());
  runModal(dialog);
}

// The dialog deletes itself when closed. The returned pointer is valid until then, and the caller
// must not delete it on its own after that.
InputSelect* showInputSelectModeless(Engine& engine, const QString& page) {
  auto* dialog = new InputSelect(engine, page, std::string());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->resize(1080, 660);
  dialog->show();
  return dialog;
}

// Saves a picture of the dialog and returns whether the file was written. choice is a page name,
// with an optional tab after "#": "NDI / OMT / Desktop Capture#Local Desktop Capture" opens that
// page on its second tab. Without a tab the picture is taken after one round of events.
bool snapshotInputSelect(Engine& engine, const QString& choice, const QString& path) {
  const int hash = choice.indexOf('#');
  const QString page = hash < 0 ? choice : choice.left(hash);
  const QString tab = hash < 0 ? QString() : choice.mid(hash + 1);
  auto dialog = std::make_unique<InputSelect>(engine, page, std::string());
  dialog->resize(1080, 660);
  dialog->show();
  QCoreApplication::processEvents();
  if (!tab.isEmpty()) {
    for (QTabBar* bar : dialog->findChildren<QTabBar*>())
      for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == tab) bar->setCurrentIndex(i);
    // Keeps events running for two and a half seconds, so that content which arrives late, such as
    // window thumbnails, is in the picture.
    QEventLoop loop;
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const bool saved = dialog->grab().save(path);
  dialog->hide();
  return saved;
}

}  // namespace brv
