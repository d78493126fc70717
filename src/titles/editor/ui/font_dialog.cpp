/*
 * Builds and runs a modal font dialog whose lists and entry boxes all write into one FontValue
 * passed by reference. Choosing in a list writes the value and copies it into the matching box;
 * finishing a box writes the value and selects the matching row with signals blocked, so the two
 * never answer each other in a loop. Apply and OK first read the number boxes again, then hand the
 * value to the caller's callback. The preview is redrawn from the same value at a fixed pixel
 * size.
 */
#include "titles/editor/ui/font_dialog.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "titles/colour_parse.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"

namespace brv::titleedit {
namespace {

// Draws every family in its own face, at one fixed item size.
class FontNameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // A fixed size for each row means no family has to be measured in its own face to lay out the
  // list.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(120, 22);
  }

 protected:
  // The base class fills the option from the item, its font included, so the family's own face has
  // to be set after that call or it would be overwritten.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    QFont font(index.data(Qt::DisplayRole).toString());
    font.setPixelSize(14);
    option->font = font;
  }
};

// Writes whole sizes without decimals, 24 as "24" and 24.5 as "24.5", so that a size compares
// equal to the text of its row in the size list.
QString sizeText(double size) { return QString::number(size, 'g', 6); }
// Always one decimal, as in the rows of the spacing list: 1 becomes "1.0".
QString spacingText(double spacing) { return QString::number(spacing, 'f', 1); }

// Selects the first row whose text or user data equals `sought`, so a weight is found by its name
// or by its number. Signals are blocked because the row change would otherwise run the list's
// handler and write the value again. Without a match the list ends with no current row.
void selectMatching(QListWidget* list, const QString& sought) {
  const QSignalBlocker block(list);
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    if (item->text() == sought || item->data(Qt::UserRole).toString() == sought) {
      list->setCurrentRow(i);
      list->scrollToItem(item);
      return;
    }
  }
  list->clearSelection();
  list->setCurrentRow(-1);
}

QLabel* caption(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet("font-weight:600;");
  return label;
}

}  // namespace

// Size and line spacing are left out: the sample is always drawn at 30 pixels. The weight is
// clamped to 1 to 1000, the range QFont accepts, and a style other than Italic or Oblique is drawn
// as normal.
QFont previewFont(const FontValue& value) {
  QFont font;
  font.setFamilies({value.family, "Segoe UI", "Helvetica Neue", "Arial"});
  font.setPixelSize(30);
  font.setWeight(QFont::Weight(
      std::clamp(titles::parseWeight(value.weight.toStdString(), 400), 1, 1000)));
  font.setStyle(value.style == "Italic"    ? QFont::StyleItalic
                : value.style == "Oblique" ? QFont::StyleOblique
                                           : QFont::StyleNormal);
  font.setUnderline(value.underline);
  font.setStrikeOut(value.strikethrough);
  return font;
}

// The handlers write into `value` while the dialog is open, and a cancel does not undo that, so a
// caller should pass a copy and take the result from onApply. They capture this function's locals
// by reference, which holds because the dialog lives and ends inside this call.
void fontDialog(QWidget* editor, FontValue& value, const std::function<void(const FontValue&)>& onApply) {
  Window dialog("Font", 640, 470, editor, false);
  auto* columns = new QHBoxLayout;
  columns->setSpacing(12);

  auto* familyColumn = new QVBoxLayout;
  auto* familyEdit = new QLineEdit(value.family);
  familyEdit->setObjectName("fontFamily");
  auto* families = new QListWidget;
  families->setObjectName("fontFamilies");
  families->setUniformItemSizes(true);
  families->setItemDelegate(new FontNameDelegate(families));
  const QStringList installed = QFontDatabase::families();
  families->addItems(installed);
  // A family that is not installed gets a row of its own at the top, so the current value can
  // still be selected and kept.
  if (!installed.contains(value.family)) families->insertItem(0, value.family);
  familyColumn->addWidget(caption("Font"));
  familyColumn->addWidget(familyEdit);
  familyColumn->addWidget(families, 1);
  auto* familyBox = new QWidget;
  familyBox->setFixedWidth(240);
  familyBox->setLayout(familyColumn);

  auto* styleColumn = new QVBoxLayout;
  auto* weights = new QListWidget;
  weights->setObjectName("fontWeights");
  for (const auto& [name, number] : titleFontWeights()) {
    auto* item = new QListWidgetItem(name, weights);
    // The row shows the name, while the number is what goes into the value; selectMatching looks
    // at both.
    item->setData(Qt::UserRole, QString::number(number));
    QFont f = item->font();
    f.setWeight(QFont::Weight(std::min(number, 1000)));
    item->setFont(f);
  }
  weights->setFixedHeight(150);
  auto* styles = new QListWidget;
  styles->setObjectName("fontStyles");
  for (const QString& style : titleFontStyles()) {
    auto* item = new QListWidgetItem(style, styles);
    QFont f = item->font();
    f.setItalic(style != "Normal");
    item->setFont(f);
  }
  styles->setFixedHeight(62);
  auto* underline = new QCheckBox("Underline");
  underline->setChecked(value.underline);
  auto* strike = new QCheckBox("Strikethrough");
  strike->setChecked(value.strikethrough);
  styleColumn->addWidget(caption("Font Weight"));
  styleColumn->addWidget(weights);
  styleColumn->addWidget(caption("Font Style"));
  styleColumn->addWidget(styles);
  styleColumn->addWidget(underline);
  styleColumn->addWidget(strike);
  styleColumn->addStretch();
  auto* styleBox = new QWidget;
  styleBox->setFixedWidth(150);
  styleBox->setLayout(styleColumn);

  auto* sizeColumn = new QVBoxLayout;
  auto* sizeEdit = new QLineEdit(sizeText(value.size));
  sizeEdit->setObjectName("fontSize");
  auto* sizeValidator = new QDoubleValidator(1, 1000, 1, sizeEdit);
  sizeValidator->setLocale(QLocale::c());
  sizeEdit->setValidator(sizeValidator);
  auto* sizes = new QListWidget;
  for (int s : titleFontSizes()) sizes->addItem(QString::number(s));
  sizes->setFixedHeight(120);
  auto* spacingEdit = new QLineEdit(spacingText(value.lineSpacing));
  spacingEdit->setObjectName("lineSpacing");
  auto* spacingValidator = new QDoubleValidator(0.1, 5, 2, spacingEdit);
  spacingValidator->setLocale(QLocale::c());
  spacingEdit->setValidator(spacingValidator);
  auto* spacings = new QListWidget;
  // Rows "0.1" to "2.0". The box accepts up to 5, so a typed 2.5 is valid but leaves the list
  // without a selection.
  for (int i = 1; i <= 20; ++i) spacings->addItem(spacingText(i / 10.0));
  sizeColumn->addWidget(caption("Size"));
  sizeColumn->addWidget(sizeEdit);
  sizeColumn->addWidget(sizes);
  sizeColumn->addWidget(caption("Line Spacing"));
  sizeColumn->addWidget(spacingEdit);
  sizeColumn->addWidget(spacings, 1);
  auto* sizeBox = new QWidget;
  sizeBox->setFixedWidth(90);
  sizeBox->setLayout(sizeColumn);

  columns->addWidget(familyBox);
  columns->addWidget(styleBox);
  columns->addWidget(sizeBox);
  columns->addStretch();
  dialog.bodyLayout->addLayout(columns, 1);

  auto* preview = new QLabel("AaBbYyZz 0123");
  preview->setAlignment(Qt::AlignCenter);
  preview->setFixedHeight(56);
  preview->setStyleSheet("background:#FFFFFF;color:#000000;border:1px solid #7A7A7A;");
  dialog.bodyLayout->addWidget(preview);

  const auto updatePreview = [&] { preview->setFont(previewFont(value)); };
  const auto syncAll = [&] {
    selectMatching(families, value.family);
    selectMatching(weights, value.weight);
    selectMatching(styles, value.style);
    selectMatching(sizes, sizeText(value.size));
    selectMatching(spacings, spacingText(value.lineSpacing));
    updatePreview();
  };
  // Takes a number that was typed but not yet finished with Enter or a change of focus. Text that
  // is not a number, zero and negative numbers leave the previous value in place.
  const auto readEdits = [&] {
    bool ok = false;
    const double size = sizeEdit->text().toDouble(&ok);
    if (ok && size > 0) value.size = size;
    const double spacing = spacingEdit->text().toDouble(&ok);
    if (ok && spacing > 0) value.lineSpacing = spacing;
  };

  QObject::connect(families, &QListWidget::currentTextChanged, &dialog, [&](const QString& text) {
    if (text.isEmpty()) return;
    value.family = text;
    const QSignalBlocker block(familyEdit);
    familyEdit->setText(text);
    updatePreview();
  });
  // Finds the first family that starts with the typed letters, ignoring case, and makes it the
  // value at once. With no match the value stays until editing is finished.
  QObject::connect(familyEdit, &QLineEdit::textEdited, &dialog, [&](const QString& typed) {
    for (int i = 0; i < families->count(); ++i)
      if (families->item(i)->text().startsWith(typed, Qt::CaseInsensitive)) {
        value.family = families->item(i)->text();
        // Without the block, the list's handler would put the full family name into the box while
        // the operator is still typing the first letters.
        const QSignalBlocker block(families);
        families->setCurrentRow(i);
        families->scrollToItem(families->item(i), QAbstractItemView::PositionAtTop);
        break;
      }
    updatePreview();
  });
  // The finished text wins over the family guessed from its first letters. A listed family is
  // taken in the list's spelling, so "arial" becomes "Arial"; another name is kept as typed. Empty
  // text changes nothing.
  QObject::connect(familyEdit, &QLineEdit::editingFinished, &dialog, [&] {
    const QString text = familyEdit->text().trimmed();
    if (text.isEmpty()) return;
    value.family = text;
    for (int i = 0; i < families->count(); ++i)
      if (families->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) {
        value.family = families->item(i)->text();
        break;
      }
    syncAll();
  });
  // Uses the item rather than its text, since the value needs the number kept in the user data.
  // The item is null when the list loses its current row.
  QObject::connect(weights, &QListWidget::currentItemChanged, &dialog, [&](QListWidgetItem* item) {
    if (!item) return;
    value.weight = item->data(Qt::UserRole).toString();
    updatePreview();
  });
  QObject::connect(styles, &QListWidget::currentTextChanged, &dialog, [&](const QString& text) {
    if (text.isEmpty()) return;
    value.style = text;
    updatePreview();
  });
  QObject::connect(underline, &QCheckBox::toggled, &dialog, [&](bool on) {
    value.underline = on;
    updatePreview();
  });
  QObject::connect(strike, &QCheckBox::toggled, &dialog, [&](bool on) {
    value.strikethrough = on;
    updatePreview();
  });
  // No preview update here, since the preview does not depend on the size.
  QObject::connect(sizes, &QListWidget::currentTextChanged, &dialog, [&](const QString& text) {
    if (text.isEmpty()) return;
    value.size = text.toDouble();
    const QSignalBlocker block(sizeEdit);
    sizeEdit->setText(text);
  });
  QObject::connect(sizeEdit, &QLineEdit::editingFinished, &dialog, [&] {
    bool ok = false;
    const double size = sizeEdit->text().toDouble(&ok);
    if (!ok || size <= 0) return;
    value.size = size;
    selectMatching(sizes, sizeText(size));
  });
  QObject::connect(spacings, &QListWidget::currentTextChanged, &dialog, [&](const QString& text) {
    if (text.isEmpty()) return;
    value.lineSpacing = text.toDouble();
    const QSignalBlocker block(spacingEdit);
    spacingEdit->setText(text);
  });
  QObject::connect(spacingEdit, &QLineEdit::editingFinished, &dialog, [&] {
    bool ok = false;
    const double spacing = spacingEdit->text().toDouble(&ok);
    if (!ok || spacing <= 0) return;
    value.lineSpacing = spacing;
    selectMatching(spacings, spacingText(spacing));
  });

  Btn* apply = dialog.addFooterButton("Apply", false, true);
  Btn* ok = dialog.addFooterButton("OK", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  // Apply leaves the dialog open, so it can be used repeatedly; what it handed over stays with the
  // caller even after Cancel.
  QObject::connect(apply, &QPushButton::clicked, &dialog, [&] {
    readEdits();
    if (onApply) onApply(value);
  });
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    readEdits();
    dialog.accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] { dialog.reject(); });
  // Selects the rows of the starting value and draws the first preview before the dialog appears.
  syncAll();
  if (runModal(dialog) == QDialog::Accepted && onApply) onApply(value);
}

}  // namespace brv::titleedit
