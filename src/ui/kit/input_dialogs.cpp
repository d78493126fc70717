/*
 * Builds two dialogs that edit the production's state and runs them modally. Each fills its fields
 * from the store when it opens, wires its footer buttons to lambdas, fits the window's height and
 * then blocks in runModal until the window closes. The store is written only from those lambdas,
 * so Cancel leaves it as it was. The lambdas capture locals by reference, which works because
 * those locals outlive the runModal call.
 */
#include "ui/kit/input_dialogs.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/store.h"
#include "state/vocab/interface_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/fit_window.h"
#include "ui/kit/modal.h"
#include "ui/kit/shell.h"
#include "ui/kit/window.h"

namespace brv {

namespace {

// The built-in name of category `i`, used for rows the production has no name for and by Reset.
QString categoryName(int i) { return QString::fromStdString(vocab::categoryNames()[i]); }

}  // namespace

void openInputSearch() {
  Store& store = Store::get();
  Window window("Input Search", 340, 0, shellWindow(), false);
  auto* edit = new QLineEdit(QString::fromStdString(store.production.ui.search));
  edit->setPlaceholderText("Input name");
  window.bodyLayout->addWidget(edit);
  Btn* clear = window.addFooterButton("Clear");
  Btn* ok = window.addFooterButton("OK", true);
  const auto setSearch = [&store](const std::string& text) {
    store.update([&](ProductionState& p) { p.ui.search = text; }, false);
  };
  QObject::connect(clear, &QPushButton::clicked, &window, [&] {
    setSearch({});
    window.accept();
  });
  QObject::connect(ok, &QPushButton::clicked, &window, [&] {
    // Trimming makes a text of nothing but spaces the same as an empty filter.
    setSearch(edit->text().trimmed().toStdString());
    window.accept();
  });
  // Enter goes through the OK button, so both take the same path of trimming, storing and closing.
  QObject::connect(edit, &QLineEdit::returnPressed, ok, &QPushButton::click);
  fitHeightKeepingWidth(&window);
  runModal(window);
}

void openCategoryNames(int focusCategory) {
  Store& store = Store::get();
  const ProductionState& production = store.production;
  Window window("Category Names", 380, 0, shellWindow(), false);
  // Indexed by category number: slot 0 stays null, so loops over the rows must start at 1.
  QLineEdit* edits[7] = {};
  for (int i = 1; i <= 6; ++i) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    auto* swatch = new QLabel;
    swatch->setFixedSize(26, 20);
    swatch->setStyleSheet(QString("background:%1;border:1px solid rgba(255,255,255,.25);")
                              .arg(QString::fromStdString(vocab::categoryColours()[i])));
    // The saved list may be shorter than the rows: with a size of 4, rows 1 to 3 show saved names
    // and 4 to 6 the built-in ones.
    const QString name = static_cast<int>(production.categoryNames.size()) > i
                             ? QString::fromStdString(production.categoryNames[i])
                             : categoryName(i);
    edits[i] = new QLineEdit(name);
    int count = 0;
    for (const InputState& input : std::as_const(production.inputs))
      count += input.category == i ? 1 : 0;
    auto* countLabel = new QLabel(QString("%1 input%2").arg(count).arg(count == 1 ? "" : "s"));
    countLabel->setFixedWidth(70);
    countLabel->setStyleSheet("color:#8A939C;");
    line->addWidget(swatch);
    line->addWidget(edits[i], 1);
    line->addWidget(countLabel);
    window.bodyLayout->addLayout(line);
  }
  auto* hint = new QLabel(
      "Drag an Input thumbnail onto a colour to add it to that category. Grey always shows every "
      "Input.");
  hint->setWordWrap(true);
  hint->setStyleSheet("color:#8A939C;font-size:10px;");
  // The style sheet's size may not have reached the label's font yet, so the measuring font is
  // given the same 10 pixels by hand; the two must change together.
  QFont hintFont = hint->font();
  hintFont.setPixelSize(10);
  hint->setMinimumHeight(QFontMetrics(hintFont)
                             .boundingRect(QRect(0, 0, 330, 1000), Qt::TextWordWrap, hint->text())
                             .height() +
                         6);
  window.bodyLayout->addWidget(hint);

  Btn* reset = window.addFooterButton("Reset", false, true);
  Btn* ok = window.addFooterButton("OK", true);
  Btn* cancel = window.addFooterButton("Cancel");
  // Reset only refills the fields. Nothing is stored until OK, so Cancel still discards it.
  QObject::connect(reset, &QPushButton::clicked, &window, [&] {
    for (int i = 1; i <= 6; ++i) edits[i]->setText(categoryName(i));
  });
  QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, &window, [&] {
    store.update(
        [&](ProductionState& p) {
          // Brings the list to exactly slots 0 to 6, whatever its size was, before the indexed
          // writes below.
          p.categoryNames.resize(7);
          p.categoryNames[0] = "All";
          for (int i = 1; i <= 6; ++i) {
            const QString text = edits[i]->text().trimmed();
            // A name left blank goes back to the built-in one, so no row is saved empty.
            p.categoryNames[i] = text.isEmpty() ? vocab::categoryNames()[i] : text.toStdString();
          }
        },
        true);
    window.accept();
  });
  if (focusCategory >= 1 && focusCategory <= 6) {
    edits[focusCategory]->setFocus();
    edits[focusCategory]->selectAll();
  } else {
    // Showing a dialog hands its focus widget a Tab focus, which selects a
    // line edit's whole text; the first row is to start unselected, so the
    // selection is dropped once the window is up.
    QLineEdit* first = edits[1];
    first->setFocus();
    QTimer::singleShot(0, first, [first] { first->deselect(); });
  }
  fitHeightKeepingWidth(&window);
  runModal(window);
}

}  // namespace brv
