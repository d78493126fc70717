/*
 * Builds the widgets of the page and stores in `collect` a function that later reads them and
 * answers with one new input. Each script entry carries a reference as its item data: kExample
 * plus the file name for an example, the plain path for a file picked with Browse. That prefix
 * decides whether an editable copy can be made. The copy is written only when `collect` runs, so
 * looking through the page leaves no files behind.
 */
#include "sources/custom/ui/input_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "sources/custom/python_env.h"
#include "sources/custom/ui/script_files.h"

namespace brv::custom {

namespace {

// Asked once while the page is built; a Python installed while the page is open does not change
// the line.
QString pythonLine() {
  const QString python = pythonPath();
  if (!python.isEmpty())
    return QStringLiteral("Python: ") + python +
           QStringLiteral(
               "   (numpy is needed; Input Settings ▸ Custom ▸ Set up Python… installs it)");
  return QStringLiteral(
      "Python was not found on this computer: install Python 3.9 or newer "
      "(https://www.python.org), "
      "then Input Settings ▸ Custom ▸ Set up Python…");
}

}  // namespace

QWidget* inputPage(InputPageRegistry::NewInputs& collect) {
  auto* page = new QWidget;
  page->setProperty("light", true);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);

  auto* intro = new QLabel(QStringLiteral(
      "An input made by a Python script: it gets the pictures and the sound of other inputs, "
      "outputs and buses, a set of controls (knobs, sliders, buttons, text …) and returns a "
      "picture and sound of its own. Pick an example or your own .py file; inputs and controls "
      "are assigned in Input Settings ▸ Custom."));
  intro->setWordWrap(true);
  intro->setStyleSheet(QStringLiteral("background:#000;color:#fff;padding:7px 12px;"));
  layout->addWidget(intro);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(1, 1);
  auto* scripts = new QComboBox;
  scripts->setObjectName(QStringLiteral("customScript"));
  scripts->setMinimumWidth(360);
  for (const QString& path : exampleScripts()) {
    const QString name = QFileInfo(path).fileName();
    // The text is for the operator only. The code reads the data, so the wording of the label can
    // change freely while the prefix cannot.
    scripts->addItem(QStringLiteral("Example: ") + name, kExample + name);
  }
  auto* browse = new QPushButton(QStringLiteral("Browse…"));
  grid->addWidget(new QLabel(QStringLiteral("Script")), 0, 0);
  grid->addWidget(scripts, 0, 1);
  grid->addWidget(browse, 0, 2);
  auto* sizes = new QComboBox;
  sizes->setObjectName(QStringLiteral("customSize"));
  fillSizes(*sizes);
  grid->addWidget(new QLabel(QStringLiteral("Processing size")), 1, 0);
  grid->addWidget(sizes, 1, 1);
  auto* copy = new QCheckBox(QStringLiteral(
      "Make an editable copy of the example in Documents ▸ Brivane ▸ Custom Scripts"));
  grid->addWidget(copy, 2, 1, 1, 2);
  layout->addLayout(grid);

  auto* python = new QLabel(pythonLine());
  python->setWordWrap(true);
  python->setStyleSheet(QStringLiteral("color:#555;"));
  layout->addWidget(python);
  layout->addStretch(1);

  QObject::connect(browse, &QPushButton::clicked, page, [page, scripts] {
    const QString path = browseScript(page);
    // With no path returned, the current selection stays as it is.
    if (path.isEmpty()) return;
    // A file picked a second time selects its existing entry instead of adding a duplicate.
    int index = scripts->findData(path);
    if (index < 0) {
      scripts->addItem(path, path);
      index = scripts->count() - 1;
    }
    scripts->setCurrentIndex(index);
  });
  // Only an example can be copied. The box keeps its tick while disabled, so `collect` has to test
  // the prefix as well as the tick.
  QObject::connect(scripts, &QComboBox::currentIndexChanged, page, [scripts, copy] {
    copy->setEnabled(scripts->currentData().toString().startsWith(kExample));
  });

  // `collect` belongs to the caller and can outlive the page. These pointers turn null when the
  // widgets are destroyed, where plain ones would dangle.
  QPointer<QComboBox> scriptList(scripts), sizeList(sizes);
  QPointer<QCheckBox> copyBox(copy);
  collect = [scriptList, sizeList, copyBox](QString& error) -> std::vector<NewInput> {
    // With the page gone the answer is an empty list, and `error` is left untouched.
    if (!scriptList || !sizeList || !copyBox) return {};
    QString reference = scriptList->currentData().toString();
    // currentData is invalid when the list has no selection, for example when there are no
    // examples, and reads as an empty string.
    if (reference.isEmpty()) {
      error = QStringLiteral("Please choose a script.");
      return {};
    }
    if (reference.startsWith(kExample) && copyBox->isChecked()) {
      // The copy comes before the input is put together, so a failure returns an error and no
      // input.
      const QString path = makeEditableCopy(scriptFile(reference));
      if (path.isEmpty()) {
        error = QStringLiteral("The example could not be copied.");
        return {};
      }
      // From here on the input refers to the copy, so the title below is taken from the copy's
      // file name too.
      reference = path;
    }
    NewInput input;
    input.type = "Custom";
    // completeBaseName cuts only the last suffix: "my.effect.py" gives "Custom - my.effect".
    input.title = "Custom - " + QFileInfo(scriptFile(reference)).completeBaseName().toStdString();
    input.source.params =
        nlohmann::json{{"script", reference.toStdString()},
                       {"size", sizeList->currentData().toString().toStdString()}};
    return {input};
  };
  return page;
}

}  // namespace brv::custom
