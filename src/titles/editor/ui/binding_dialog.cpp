/*
 * Edits a working copy of one field's data source binding in a modal window and commits it when OK
 * is clicked. The combo handlers change that copy and run refresh, which refills the lists from
 * the production's data sources and recomputes the preview. Store changes that are not run-time
 * only also run refresh, so the lists follow the store while the window is open. OK looks the
 * title up again, works out a column and a value for each target field and passes them to
 * commitFieldBinding in one call.
 */
#include "titles/editor/ui/binding_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>

#include "app/store.h"
#include "titles/datasources/data_source_services.h"
#include "titles/editor/title_binding.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/kit/window_registry.h"

namespace brv::titleedit {
namespace {

// Fills a combo unless its list is open; keeps the items when they are the
// same. Values, when given, are the items' data and what `current` names;
// a `current` no item holds is added and shown.
void fillCombo(QComboBox* combo, const QStringList& labels, const QString& current,
               const QStringList& values = {}) {
  // Refilling an open list would move its items under the pointer, so the combo keeps its old
  // items until a later refresh.
  if (combo->view() && combo->view()->isVisible()) return;
  int listed = combo->count();
  // A last item that selectStoredValue added for an unlisted value is not part of the comparison.
  // With labels Auto and A, and items Auto, A and an added B, two items are compared and the combo
  // is not rebuilt.
  if (listed > 0 && isAddedStoredValue(combo, listed - 1)) --listed;
  bool same = listed == labels.size();
  // The data is compared as well as the text, so two sources with the same name but different ids
  // still count as a change.
  for (int i = 0; same && i < labels.size(); ++i)
    same = combo->itemText(i) == labels[i] &&
           (values.isEmpty() || combo->itemData(i).toString() == values[i]);
  // Clearing, adding and selecting all move the current index. The blocker lasts to the end of the
  // function, so it covers selectStoredValue too and no change handler runs from here.
  const QSignalBlocker block(combo);
  if (!same) {
    combo->clear();
    for (int i = 0; i < labels.size(); ++i)
      combo->addItem(labels[i], values.isEmpty() ? QVariant() : QVariant(values[i]));
  }
  // A source, table, column or row the lists no longer have shows as the
  // binding holds it.
  selectStoredValue(combo, current);
}

// Names of the title's fields of one type, in title order.
std::vector<std::string> namesOfKind(const TitleState& gt, const std::string& type) {
  // The type text must match exactly. The result is empty when no field matches, and its order is
  // the order in which OK commits the fields when all of them are bound.
  std::vector<std::string> names;
  for (const TitleField& field : gt.fields)
    if (field.type == type) names.push_back(field.name);
  return names;
}

// Runs a click handler; what it throws is shown, never left to escape.
template <typename F>
void guarded(F&& handler) {
  // Qt does not support exceptions that pass from a slot through its event loop, so the handler's
  // failure has to end here.
  try {
    handler();
  } catch (const std::exception& e) {
    showError(QString("Data Source: %1").arg(QString::fromUtf8(e.what())));
  }
}

}  // namespace

// Does nothing when the input is missing or holds no title. The handlers capture locals by
// reference, which holds because runModal does not return before the window closes. Every
// connection has the dialog as its context, so the one to the long-lived store ends with it.
void dataSourceDialog(QWidget* parent, const std::string& inputKey, const std::string& fieldName) {
  Store& store = Store::get();
  const InputState* input = std::as_const(store).input(inputKey);
  if (!input || !input->gt) return;
  std::string fieldType = "Text";
  // What a field without a stored binding starts from.
  DataSourceBinding binding{"", "", "Auto", "Selected", "{0}"};
  for (const TitleField& field : input->gt->fields)
    if (field.name == fieldName) {
      fieldType = field.type;
      if (field.dataSource) {
        // A copy, so the stored binding stays as it is until OK. Empty parts get their defaults,
        // which gives the column and row combos an item to select and the format a place for the
        // value.
        binding = *field.dataSource;
        if (binding.column.empty()) binding.column = "Auto";
        if (binding.row.empty()) binding.row = "Selected";
        if (binding.format.empty()) binding.format = "{0}";
      } else {
        // The loop does not stop at the first match. Setting everything again lets the last of
        // several fields with the same name decide alone, with nothing carried over from an
        // earlier one.
        binding = DataSourceBinding{"", "", "Auto", "Selected", "{0}"};
      }
    }
  bool applyToAll = false;
  // True while refresh fills the controls. The combo handlers return at once then, as they would
  // otherwise take the refill for a choice and run refresh again.
  bool refreshing = false;

  Window dialog("Data Source: " + QString::fromStdString(fieldName), 420, 0, parent, false);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->setColumnMinimumWidth(0, 90);
  auto* sourceCombo = new QComboBox;
  sourceCombo->setFixedWidth(210);
  auto* manage = new Btn("Manage");
  auto* sourceRow = row();
  sourceRow->addWidget(sourceCombo);
  sourceRow->addWidget(manage);
  sourceRow->addStretch();
  auto* tableCombo = new QComboBox;
  tableCombo->setFixedWidth(210);
  auto* columnCombo = new QComboBox;
  columnCombo->setFixedWidth(210);
  auto* rowCombo = new QComboBox;
  rowCombo->setFixedWidth(110);
  // The format is put in once, here. Refresh never rewrites this field, so a store change does not
  // disturb the text or the cursor while someone types.
  auto* formatEdit = new QLineEdit(QString::fromStdString(binding.format));
  formatEdit->setObjectName("bindFormat");
  formatEdit->setFixedWidth(210);
  auto* preview = new QLineEdit;
  preview->setObjectName("bindPreview");
  preview->setEnabled(false);
  auto* allFields = new QCheckBox("Apply to all Fields in this Title");
  grid->addWidget(new QLabel("Data Source"), 0, 0);
  grid->addLayout(sourceRow, 0, 1);
  grid->addWidget(new QLabel("Table"), 1, 0);
  grid->addWidget(tableCombo, 1, 1);
  grid->addWidget(new QLabel("Column"), 2, 0);
  grid->addWidget(columnCombo, 2, 1);
  grid->addWidget(new QLabel("Row"), 3, 0);
  grid->addWidget(rowCombo, 3, 1);
  grid->addWidget(new QLabel("Format"), 4, 0);
  grid->addWidget(formatEdit, 4, 1);
  grid->addWidget(new QLabel("Preview"), 5, 0);
  grid->addWidget(preview, 5, 1);
  grid->addWidget(allFields, 6, 1);
  dialog.bodyLayout->addLayout(grid);
  auto* none = new QLabel(
      "No data sources. Click [Manage] to add one (Excel/CSV, Google Sheets, JSON, RSS, Text, XML).");
  none->setWordWrap(true);
  none->setStyleSheet("color:#8A939C;");
  dialog.bodyLayout->addWidget(none);
  auto* noteRow = row();
  auto* note = new QLabel;
  note->setWordWrap(true);
  // The note's text comes from the data source's state, so it is shown literally and not read as
  // rich text.
  note->setTextFormat(Qt::PlainText);
  note->setStyleSheet("color:#FFB300;font-weight:600;");
  auto* noteButton = new QPushButton;
  noteRow->addWidget(note, 1);
  noteRow->addWidget(noteButton, 0, Qt::AlignTop);
  dialog.bodyLayout->addLayout(noteRow);

  // Reads the title on each call, since its fields can change while the window is open. The type
  // stays the one found on opening, and the list is empty once the title is gone.
  const auto sameKind = [&]() {
    const InputState* in = std::as_const(store).input(inputKey);
    return in && in->gt ? namesOfKind(*in->gt, fieldType) : std::vector<std::string>();
  };
  // Goes through the same steps as OK: resolve the column, read the cell, apply the format. It
  // does so for the field the dialog was opened for, even when all fields are to be bound.
  const auto updatePreview = [&] {
    const ProductionState& production = store.production;
    if (!boundSource(production, binding)) {
      preview->clear();
      return;
    }
    const std::string column = resolveColumn(production, binding, applyToAll, fieldName, sameKind());
    preview->setText(QString::fromStdString(
        formatBoundValue(binding.format, boundCellValue(production, binding, column))));
  };
  const auto refresh = [&] {
    refreshing = true;
    const ProductionState& production = store.production;
    // Both lists start with an entry for None, so that an index names the same source in labels
    // and in values.
    QStringList labels{"None"}, values{""};
    for (const DataSource& source : production.dataSources) {
      labels << QString::fromStdString(source.name);
      values << QString::fromStdString(source.id);
    }
    fillCombo(sourceCombo, labels, QString::fromStdString(binding.id), values);
    const DataSource* source = boundSource(production, binding);
    const DataTable* table = boundTable(production, binding);
    QStringList tables;
    if (source)
      for (const DataTable& t : source->tables) tables << QString::fromStdString(t.name);
    // Keeps one item in the combo when there is no source or the source has no tables.
    if (tables.isEmpty()) tables << "Default";
    // Shows the table that boundTable finds, not the text in binding.table, so the combo agrees
    // with the columns and rows listed below.
    fillCombo(tableCombo, tables, table ? QString::fromStdString(table->name) : QString());
    QStringList columns{"Auto"};
    if (table)
      for (const std::string& c : table->columns) columns << QString::fromStdString(c);
    fillCombo(columnCombo, columns, QString::fromStdString(binding.column));
    QStringList rows{"Selected"};
    // At most 500 rows are listed, numbered from 1. A table of 2000 rows offers 1 to 500, and a
    // stored row "750" still shows because fillCombo adds it. The minimum is taken before the
    // cast, so a huge size cannot overflow the int.
    const int rowCount = table ? int(std::min<std::size_t>(table->rows.size(), 500)) : 0;
    for (int i = 1; i <= rowCount; ++i) rows << QString::number(i);
    fillCombo(rowCombo, rows, QString::fromStdString(binding.row));
    tableCombo->setEnabled(source);
    rowCombo->setEnabled(source);
    formatEdit->setEnabled(source);
    // "Apply to all Fields" stays usable without a source: with "None" it
    // unbinds every field of the kind, whichever was chosen first.
    columnCombo->setEnabled(source && !applyToAll);
    updatePreview();
    none->setVisible(production.dataSources.empty());
    const FedSourceNote fed = source ? fedSourceNote(*source) : FedSourceNote();
    note->setText(QString::fromStdString(fed.text));
    note->setVisible(fed.attention);
    noteButton->setText(QString::fromStdString(fed.actionLabel));
    // The button needs both a note that wants attention and something to run.
    noteButton->setVisible(fed.attention && bool(fed.action));
    refreshing = false;
  };

  QObject::connect(sourceCombo, &QComboBox::currentIndexChanged, &dialog, [&](int index) {
    // An index of -1 means that no item is current, so there is no id to read.
    if (refreshing || index < 0) return;
    guarded([&] {
      binding.id = sourceCombo->itemData(index).toString().toStdString();
      // A table name belongs to its source. The new source's selected table is taken when its
      // index is in range, and otherwise the name stays empty.
      binding.table.clear();
      if (const DataSource* source = boundSource(store.production, binding))
        if (source->selectedTable >= 0 && source->selectedTable < int(source->tables.size()))
          binding.table = source->tables[source->selectedTable].name;
      binding.column = "Auto";
      refresh();
    });
  });
  QObject::connect(tableCombo, &QComboBox::currentTextChanged, &dialog, [&](const QString& text) {
    if (refreshing) return;
    binding.table = text.toStdString();
    // The new table may not have the old column, so the choice goes back to Auto. The row is kept.
    binding.column = "Auto";
    refresh();
  });
  QObject::connect(columnCombo, &QComboBox::currentTextChanged, &dialog, [&](const QString& text) {
    if (refreshing) return;
    binding.column = text.toStdString();
    refresh();
  });
  QObject::connect(rowCombo, &QComboBox::currentTextChanged, &dialog, [&](const QString& text) {
    if (refreshing) return;
    binding.row = text.toStdString();
    refresh();
  });
  QObject::connect(formatEdit, &QLineEdit::textEdited, &dialog, [&](const QString& text) {
    binding.format = text.toStdString();
    // Only the preview depends on the format, so the lists need no refill.
    updatePreview();
  });
  QObject::connect(allFields, &QCheckBox::toggled, &dialog, [&](bool on) {
    applyToAll = on;
    // The column combo is enabled only while this is off, and the preview's column may resolve
    // differently.
    refresh();
  });
  // Sources added or changed there reach this dialog through the store's changed signal below.
  QObject::connect(manage, &QPushButton::clicked, &dialog, [] { openDialogByName("dataSources"); });
  QObject::connect(noteButton, &QPushButton::clicked, &dialog, [&] {
    guarded([&] {
      if (const DataSource* source = boundSource(store.production, binding)) {
        // The note is taken afresh, as the source may have changed since the last refresh.
        const FedSourceNote fed = fedSourceNote(*source);
        if (fed.action) fed.action();
      }
    });
  });
  QObject::connect(&store, &Store::changed, &dialog, [&](const StoreChange& change) {
    if (!change.runTimeOnly()) refresh();
  });

  Btn* ok = dialog.addFooterButton("OK", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] { dialog.reject(); });
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    guarded([&] {
      const ProductionState& production = store.production;
      // The title may have been removed while the window was open. There is nothing to bind then,
      // and the dialog closes as if cancelled.
      const InputState* in = std::as_const(store).input(inputKey);
      if (!in || !in->gt) {
        dialog.reject();
        return;
      }
      const std::vector<std::string> kind = namesOfKind(*in->gt, fieldType);
      // With Text fields A and B and the box ticked the targets are A and B; otherwise the target
      // is just the field the dialog was opened for.
      const std::vector<std::string> targets = applyToAll ? kind : std::vector<std::string>{fieldName};
      const DataSource* source = boundSource(production, binding);
      const DataTable* table = boundTable(production, binding);
      // Compares addresses, not names: true when the bound table is the very element the source
      // has selected. The index is checked before it is used.
      const bool followsSelected =
          source && table && source->selectedTable >= 0 &&
          source->selectedTable < int(source->tables.size()) &&
          table == &source->tables[source->selectedTable];
      std::vector<FieldBindingPlan> plans;
      for (const std::string& name : targets) {
        FieldBindingPlan plan;
        plan.fieldName = name;
        // Resolved for each field by name, so the targets can end up with different columns.
        plan.column = resolveColumn(production, binding, applyToAll, name, kind);
        const std::string value = boundCellValue(production, binding, plan.column);
        plan.value = formatBoundValue(binding.format, value);
        // Asks for the old text to stay only when a source is bound, its cell is empty and
        // keepTextOnEmpty agrees for that column.
        plan.keepText = source && value.empty() && keepTextOnEmpty(*source, plan.column);
        plans.push_back(std::move(plan));
      }
      commitFieldBinding(inputKey, targets, plans, source ? source->id : std::string(),
                         table ? table->name : std::string(), binding.row,
                         binding.format.empty() ? "{0}" : binding.format, followsSelected);
      // Reached only when the commit did not throw. After a failure guarded shows the message and
      // the dialog stays open with the choices made.
      dialog.accept();
    });
  });
  // Fills the combos and the preview for the first time, before the window is shown.
  refresh();
  runModal(dialog);
}

}  // namespace brv::titleedit
