/*
 * Lets the operator choose a function name by category and search text in a modal dialog.
 * FunctionFilter holds the names of the current category, and pickFunction runs the dialog over
 * it. A category change or a keystroke runs refresh, which rebuilds the list; a change of the
 * current row runs selectionChanged, which keeps the name in `selected`. The dialog's lambdas
 * share local variables by reference, which holds because runModal returns before these go out of
 * scope.
 */
#include "control/editors/ui/function_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "control/editors/function_help.h"
#include "engine/catalog/function_catalog.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"

namespace brv {

namespace {

std::string lowerAscii(std::string text) {
  // Taking unsigned char matters: std::tolower is undefined for most negative values, and a plain
  // char can be negative for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// lower_[i] is the lower-case form of names_[i], and matching relies on that pairing. The pointers
// matching hands out point into names_, so a call here invalidates them.
void FunctionFilter::setCategory(const std::string& category) {
  category_ = category;
  names_ = functionsInCategory(category);
  lower_.clear();
  lower_.reserve(names_.size());
  for (const std::string& name : names_) lower_.push_back(lowerAscii(name));
}

std::vector<const std::string*> FunctionFilter::matching(const QString& filter) const {
  // " CUT " becomes "cut"; a blank filter becomes empty and lets the whole category through.
  const std::string needle = filter.trimmed().toLower().toStdString();
  std::vector<const std::string*> out;
  out.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (needle.empty() || lower_[i].find(needle) != std::string::npos) out.push_back(&names_[i]);
  return out;
}

std::string pickFunction(QWidget* parent, const std::string& current) {
  Window dialog("Select Function", 640, 620, parent, false);
  dialog.setSizeGripEnabled(true);
  dialog.bodyLayout->setContentsMargins(0, 0, 0, 0);
  auto* columns = new QHBoxLayout;
  columns->setSpacing(0);
  dialog.bodyLayout->addLayout(columns, 1);

  auto* categories = new QListWidget;
  categories->setObjectName("categoryList");
  categories->setFixedWidth(130);
  categories->setStyleSheet(
      "QListWidget{background:#0A0F14;color:#D8DADD;border:none;} "
      "QListWidget::item{padding:5px 10px;} "
      "QListWidget::item:selected{background:#006400;color:#fff;}");
  for (const std::string& c : kFunctionCategories) categories->addItem(QString::fromStdString(c));
  columns->addWidget(categories);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(12, 10, 12, 10);
  auto* searchRow = new QHBoxLayout;
  searchRow->setSpacing(6);
  searchRow->addWidget(new QLabel("Search"));
  auto* search = new QLineEdit;
  search->setObjectName("functionSearch");
  search->setPlaceholderText("Function name");
  Window::letReturnPressDefault(search);  // Return picks the highlighted function
  searchRow->addWidget(search, 1);
  auto* clear = new QPushButton("Clear");
  searchRow->addWidget(clear);
  right->addLayout(searchRow);
  auto* list = new QListWidget;
  list->setObjectName("functionList");
  right->addWidget(list, 1);
  auto* help = new QPlainTextEdit;
  help->setObjectName("functionHelp");
  help->setReadOnly(true);
  help->setFixedHeight(58);
  help->setStyleSheet("background:#E9E9E9;color:#333;");
  right->addWidget(help);
  auto* count = new QLabel;
  count->setObjectName("functionCount");
  count->setStyleSheet("color:#888;font-size:10px;");
  right->addWidget(count);
  columns->addLayout(right, 1);

  Btn* ok = dialog.addFooterButton("OK", true);
  Btn* cancel = dialog.addFooterButton("Cancel");

  // Holds the answer independently of the list: a name that the filter hides stays selected until
  // another row becomes current.
  std::string selected = current;
  bool accepted = false;
  FunctionFilter filter;

  auto refresh = [&] {
    const QListWidgetItem* row = categories->currentItem();
    const std::string category = row ? row->text().toStdString() : std::string("All");
    // A new FunctionFilter has an empty category, so the first call loads the names; later
    // keystrokes in the same category reuse them.
    if (filter.category() != category || category.empty()) filter.setCategory(category);
    const auto names = filter.matching(search->text());
    list->clear();
    QListWidgetItem* chosen = nullptr;
    for (const std::string* name : names) {
      auto* item = new QListWidgetItem(QString::fromStdString(*name), list);
      // A name listed twice is matched at its first row.
      if (!chosen && *name == selected) chosen = item;
    }
    // A search narrowed down to one function has found it: Return takes it.
    if (!chosen && names.size() == 1) chosen = list->item(0);
    if (chosen) {
      list->setCurrentItem(chosen);
      list->scrollToItem(chosen, QAbstractItemView::PositionAtCenter);
    }
    if (names.empty()) {
      auto* none = new QListWidgetItem("No matching functions", list);
      // Without flags this row cannot be selected, and selectionChanged skips it, so its text does
      // not end up in `selected`.
      none->setFlags(Qt::NoItemFlags);
    }
    count->setText(
        QString("%1 functions%2")
            .arg(names.size())
            .arg(category == "All" ? QString() : " in " + QString::fromStdString(category)));
  };
  auto selectionChanged = [&] {
    const QListWidgetItem* item = list->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
    selected = item->text().toStdString();
    help->setPlainText(functionHelp(selected));
  };

  QObject::connect(categories, &QListWidget::currentRowChanged, &dialog, [&] { refresh(); });
  QObject::connect(search, &QLineEdit::textChanged, &dialog, [&] { refresh(); });
  QObject::connect(clear, &QPushButton::clicked, search, &QLineEdit::clear);
  QObject::connect(list, &QListWidget::currentTextChanged, &dialog, [&] { selectionChanged(); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&] {
    // The press that begins the double-click has already made the row current, so `selected` holds
    // its name.
    accepted = true;
    dialog.accept();
  });
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    if (selected.empty()) return;
    accepted = true;
    dialog.accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  // The connections must exist by now: moving from no row to row 0 triggers the first refresh,
  // which fills the list.
  categories->setCurrentRow(0);
  help->setPlainText(functionHelp(selected));
  search->setFocus();
  runModal(dialog);
  return accepted ? selected : std::string();
}

}  // namespace brv
