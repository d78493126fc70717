/*
 * Produces placeholder text for clocks and countdowns, picked ready-made from a menu or composed
 * in a dialog. The dialog keeps its state in one ClockChoice: the handlers change it, and refresh
 * redraws the mode buttons, the page and the preview from it. A timer runs refresh as well, so the
 * preview moves with the time. The result comes from clockPlaceholder, the function that also
 * makes the preview's text.
 */
#include "titles/editor/ui/clock_options.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "titles/editor/title_edit_ops.h"
#include "titles/title_text.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"

namespace brv::titleedit {

// Only the fields of the chosen mode are used. The default choice gives "{0:HH:mm:ss}", and with
// countdown set it gives "{0:3:00 PM|HH:mm:ss}".
QString clockPlaceholder(const ClockChoice& choice) {
  if (choice.countdown) return "{0:" + choice.targetTime + "|" + choice.countdownFormat + "}";
  return "{0:" + choice.customFormat + "}";
}

// The ready formats insert themselves through their triggered signal, while "More Options" is
// recognised from what runMenu returns. That way the dialog opens after the menu has finished, and
// cancelling it inserts nothing.
void clockMenu(QWidget* editor, QWidget* button, const std::function<void(const QString&)>& insert) {
  QMenu menu(editor);
  for (const auto& [label, placeholder] : titleClockFormats()) {
    const QString text = QString::fromStdString(placeholder);
    // The lambda holds its own copies of the callback and the text, so it does not depend on the
    // loop's variables.
    QObject::connect(menu.addAction(QString::fromStdString(label) + "  " + text), &QAction::triggered,
                     &menu, [insert, text] { insert(text); });
  }
  menu.addSeparator();
  QAction* more = menu.addAction("More Options");
  QFont bold = more->font();
  bold.setWeight(QFont::Bold);
  more->setFont(bold);
  // The point is the button's lower left corner, in screen coordinates.
  QAction* chosen = runMenu(menu, button->mapToGlobal(QPoint(0, button->height())));
  if (chosen == more)
    if (auto placeholder = clockOptionsDialog(editor)) insert(*placeholder);
}

// Starts from the defaults of ClockChoice on each call and returns nothing unless the dialog was
// accepted. The handlers refer to locals of this function, which live until runModal returns.
std::optional<QString> clockOptionsDialog(QWidget* parent) {
  Window dialog("Clock Options", 460, 0, parent, false);
  ClockChoice choice;

  auto* modes = row();
  modes->setSpacing(2);
  auto* clockMode = new Btn("Clock / Date");
  auto* countdownMode = new Btn("Countdown to Time");
  modes->addWidget(clockMode);
  modes->addWidget(countdownMode);
  modes->addStretch();
  dialog.bodyLayout->addLayout(modes);

  auto* pages = new QStackedWidget;
  auto* clockPage = new QWidget;
  auto* clockLayout = new QVBoxLayout(clockPage);
  clockLayout->setContentsMargins(0, 6, 0, 0);
  clockLayout->setSpacing(6);
  auto* formats = new QListWidget;
  formats->setObjectName("clockFormats");
  formats->setFixedHeight(150);
  const auto addFormat = [formats](const std::string& label, const std::string& placeholder) {
    const QString text = QString::fromStdString(placeholder);
    auto* item = new QListWidgetItem(QString::fromStdString(label) + "   " + text, formats);
    // Keeps the bare format by dropping "{0:" in front and "}" at the end: "{0:HH:mm}" has 9
    // characters, so 5 are taken from position 3, "HH:mm". A placeholder passed in must have this
    // shape.
    item->setData(Qt::UserRole, text.mid(3, text.size() - 4));
  };
  // Formats with a bar are countdowns, which the other page composes, so they are left out of this
  // list.
  for (const auto& [label, placeholder] : titleClockFormats())
    if (placeholder.find('|') == std::string::npos) addFormat(label, placeholder);
  for (const auto& [label, placeholder] : extraClockFormats()) addFormat(label, placeholder);
  // The row of the starting format is current from the start, so the list
  // taking the focus does not choose its first row over a typed format.
  for (int i = 0; i < formats->count(); ++i)
    if (formats->item(i)->data(Qt::UserRole).toString() == choice.customFormat) {
      const QSignalBlocker block(formats);
      formats->setCurrentRow(i);
      break;
    }
  clockLayout->addWidget(formats);
  auto* customRow = row();
  auto* customEdit = new QLineEdit(choice.customFormat);
  customEdit->setObjectName("customFormat");
  customEdit->setFixedWidth(200);
  customRow->addWidget(lbl("Custom Format", 90));
  customRow->addWidget(customEdit);
  customRow->addStretch();
  clockLayout->addLayout(customRow);
  auto* hint = new QLabel("yyyy yy MMMM MMM MM M dddd ddd dd d HH H hh h mm m ss s tt fff");
  hint->setStyleSheet("color:#8A939C;font-size:10px;");
  clockLayout->addWidget(hint);
  pages->addWidget(clockPage);

  auto* countdownPage = new QWidget;
  auto* grid = new QGridLayout(countdownPage);
  grid->setContentsMargins(0, 6, 0, 0);
  auto* targetEdit = new QLineEdit(choice.targetTime);
  targetEdit->setObjectName("targetTime");
  targetEdit->setPlaceholderText("3:00 PM");
  targetEdit->setFixedWidth(120);
  auto* countdownFormat = new QComboBox;
  // The first item must equal the default countdownFormat of ClockChoice. Nothing copies the
  // combo's starting text into the choice, so with another first item the window would show one
  // format and insert another.
  countdownFormat->addItems({"HH:mm:ss", "mm:ss", "HH:mm", "ss"});
  countdownFormat->setFixedWidth(110);
  grid->addWidget(lbl("Time", 90), 0, 0);
  grid->addWidget(targetEdit, 0, 1);
  grid->addWidget(lbl("Format", 90), 1, 0);
  grid->addWidget(countdownFormat, 1, 1);
  grid->setRowStretch(2, 1);
  pages->addWidget(countdownPage);
  dialog.bodyLayout->addWidget(pages);

  auto* previewRow = row();
  auto* expanded = new QLabel;
  expanded->setObjectName("clockPreview");
  QFont bold = expanded->font();
  bold.setWeight(QFont::Bold);
  expanded->setFont(bold);
  auto* raw = new QLabel;
  raw->setObjectName("clockPlaceholder");
  raw->setStyleSheet("color:#8A939C;");
  previewRow->addWidget(lbl("Preview", 90));
  previewRow->addWidget(expanded);
  previewRow->addWidget(raw);
  previewRow->addStretch();
  dialog.bodyLayout->addLayout(previewRow);

  // Writes to the mode buttons, the page and the preview but not to the input fields, so it can
  // run on every keystroke and timer tick without moving the cursor.
  const auto refresh = [&] {
    clockMode->setOn(!choice.countdown);
    countdownMode->setOn(choice.countdown);
    // The numbers follow the order in which the pages were added: the clock page is 0 and the
    // countdown page is 1.
    pages->setCurrentIndex(choice.countdown ? 1 : 0);
    const QString placeholder = clockPlaceholder(choice);
    expanded->setText(QString::fromStdString(
        expandTitlePlaceholders(placeholder.toStdString(), QDateTime::currentDateTime())));
    raw->setText(placeholder);
  };
  QObject::connect(clockMode, &QPushButton::clicked, &dialog, [&] {
    choice.countdown = false;
    refresh();
  });
  QObject::connect(countdownMode, &QPushButton::clicked, &dialog, [&] {
    choice.countdown = true;
    refresh();
  });
  QObject::connect(formats, &QListWidget::currentItemChanged, &dialog, [&](QListWidgetItem* item) {
    // The signal carries a null item when the list is left without a current one.
    if (!item) return;
    choice.customFormat = item->data(Qt::UserRole).toString();
    const QSignalBlocker block(customEdit);
    // The chosen format goes into the edit field, where it can serve as the start of a custom one.
    customEdit->setText(choice.customFormat);
    refresh();
  });
  // A double click chooses the format and closes the dialog as Insert does.
  QObject::connect(formats, &QListWidget::itemDoubleClicked, &dialog, [&](QListWidgetItem* item) {
    choice.customFormat = item->data(Qt::UserRole).toString();
    dialog.accept();
  });
  // Qt sends textEdited for typing but not for setText, so a format copied from the list does not
  // come back through here.
  QObject::connect(customEdit, &QLineEdit::textEdited, &dialog, [&](const QString& text) {
    choice.customFormat = text;
    refresh();
  });
  QObject::connect(targetEdit, &QLineEdit::textEdited, &dialog, [&](const QString& text) {
    choice.targetTime = text;
    refresh();
  });
  QObject::connect(countdownFormat, &QComboBox::currentTextChanged, &dialog, [&](const QString& text) {
    choice.countdownFormat = text;
    refresh();
  });
  QTimer ticker;
  // Two ticks a second keep the previewed seconds at most about half a second behind the clock.
  ticker.setInterval(500);
  QObject::connect(&ticker, &QTimer::timeout, &dialog, refresh);
  ticker.start();

  Btn* insert = dialog.addFooterButton("Insert", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  QObject::connect(insert, &QPushButton::clicked, &dialog, [&] { dialog.accept(); });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] { dialog.reject(); });
  // Sets the buttons, the page and the preview before the first tick, so the window does not open
  // with empty labels.
  refresh();
  // Cancel and closing the window both end here, and the choice is dropped.
  if (runModal(dialog) != QDialog::Accepted) return std::nullopt;
  return clockPlaceholder(choice);
}

}  // namespace brv::titleedit
