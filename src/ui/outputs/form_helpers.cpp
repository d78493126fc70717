/*
 * Builds the small pieces of a settings form: combos that show a label but carry the stored value,
 * rows of a label and its widgets, and buttons of one height. A combo made by choiceCombo is read
 * back with comboValue, which returns the stored value and not the label.
 */
#include "ui/outputs/form_helpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "outputs/record/file_names.h"
#include "outputs/record/recorder_plan.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"

namespace brv {

namespace {

QString shown(const std::string& value, bool brand) {
  return QString::fromStdString(brand ? out::brand(value) : value);
}

}  // namespace

QComboBox* choiceCombo(const std::vector<std::string>& values, const std::string& current, int width, bool brand) {
  auto* combo = new QComboBox;
  // The label may be rebranded, while the item data keeps the value as given.
  for (const std::string& value : values) combo->addItem(shown(value, brand), QString::fromStdString(value));
  selectStoredValue(combo, QString::fromStdString(current), shown(current, brand));
  combo->setFixedWidth(width);
  combo->setMaxVisibleItems(20);
  return combo;
}

QComboBox* numberCombo(const std::vector<int32_t>& values, int32_t current, int width) {
  std::vector<std::string> texts;
  for (int32_t v : values) texts.push_back(std::to_string(v));
  // The numbers become texts, so 2500 is both shown and stored as "2500".
  return choiceCombo(texts, std::to_string(current), width);
}

std::string comboValue(const QComboBox* combo) {
  const QVariant data = combo->currentData();
  // Items without data fall back to their visible text.
  return (data.isValid() ? data.toString() : combo->currentText()).toStdString();
}

void addFormRow(QGridLayout* grid, const QString& label, const std::vector<QWidget*>& widgets, int labelWidth) {
  // An empty QGridLayout already reports one row. The first form row therefore goes to 0 when both
  // its cells are free; with row 0 filled, rowCount() is 1 and the next goes there.
  const int at = grid->rowCount() == 1 && !grid->itemAtPosition(0, 0) && !grid->itemAtPosition(0, 1) ? 0 : grid->rowCount();
  auto* name = new QLabel(label);
  name->setFixedWidth(labelWidth);
  auto* holder = new QWidget;
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  for (QWidget* w : widgets) line->addWidget(w);
  // Takes up the spare width, so the widgets stay at the left.
  line->addStretch();
  grid->addWidget(name, at, 0);
  grid->addWidget(holder, at, 1);
}

Btn* fixedButton(const QString& text, int width) {
  auto* button = new Btn(text);
  button->setFixedWidth(width);
  button->setFixedHeight(22);
  return button;
}

// Either widget may be null, for a form that has only one of the two.
void showFfmpegQualityUse(QWidget* videoQuality, QWidget* audioQuality, const std::string& codec) {
  const bool used = ffmpegCodecUsesQuality(codec);
  if (videoQuality) {
    videoQuality->setEnabled(used);
    videoQuality->setToolTip(q(ffmpegVideoQualityNote(codec)));
  }
  if (audioQuality) {
    audioQuality->setEnabled(used);
    audioQuality->setToolTip(q(ffmpegAudioQualityNote(codec)));
  }
}

}  // namespace brv
