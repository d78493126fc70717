/*
 * Builds the form for one side and moves values both ways between its widgets and a team held by
 * the caller. An operator's edit is wrapped in a function that sets one member and is handed to
 * the caller, who decides what it is applied to. A refresh goes the other way, reading the whole
 * team once and filling the widgets. The two do not set each other off, because the text handlers
 * listen to signals that setText does not emit; code that sets a text for the operator must
 * therefore call the edit itself.
 */
#include "show/scoreboard/ui/score_team_editor.h"

#include <QColor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "show/scoreboard/ui/score_ui.h"
#include "ui/kit/modal.h"

namespace brv::scoreboard {

namespace {

// Two entries separated by ";;", so a file with another ending can still be picked through the
// second.
const char* kLogoFilter =
    "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.svg *.tif *.tiff);;All Files (*)";

}  // namespace

QIcon colourSwatch(const QString& colour) {
  QPixmap pixmap(36, 14);
  const QColor fill = QColor::fromString(colour);
  pixmap.fill(fill.isValid() ? fill : QColor(Qt::black));
  QPainter painter(&pixmap);
  painter.setPen(QPen(QColor("#707070"), 1));
  // A one-pixel outline reaches one pixel past the given width and height, so 35 by 13 ends
  // exactly on the edge of the 36 by 14 pixmap.
  painter.drawRect(0, 0, 35, 13);
  painter.end();
  return QIcon(pixmap);
}

QPushButton* colourButton(const QString& title, std::function<QString()> get,
                          std::function<void(const QString&)> set) {
  auto* button = new QPushButton;
  button->setFixedSize(54, 24);
  button->setIconSize(QSize(36, 14));
  button->setIcon(colourSwatch(get()));
  QObject::connect(button, &QPushButton::clicked, button, [button, title, get, set] {
    // The colour is read at the click, so the dialog opens on the present value even if it changed
    // after the button was made.
    const QColor picked = chooseColour(button, QColor::fromString(get()), title);
    // A cancelled dialog gives an invalid colour; nothing is stored.
    if (!picked.isValid()) return;
    // HexRgb leaves out any alpha, and upper case keeps the stored form uniform: "#f5b400" becomes
    // "#F5B400".
    const QString text = picked.name(QColor::HexRgb).toUpper();
    set(text);
    // The button redraws itself, so it does not depend on the caller refreshing after the edit.
    button->setIcon(colourSwatch(text));
  });
  return button;
}

TeamEditor teamEditor(const QString& title, TeamGetter get, TeamEdit edit) {
  TeamEditor e;
  e.box = new QGroupBox(title);
  auto* grid = new QGridLayout(e.box);
  grid->setContentsMargins(10, 8, 10, 8);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(5);
  grid->setColumnStretch(2, 1);

  e.name = new QLineEdit;
  e.shortName = new QLineEdit;
  // The limit holds for setText too: a longer stored name is shown cut to five characters, while
  // the record keeps it whole until the operator edits the field.
  e.shortName->setMaxLength(5);
  e.shortName->setFixedWidth(70);
  e.logo = new QLineEdit;
  e.logo->setPlaceholderText("None");
  auto* browse = new QPushButton("...");
  browse->setFixedWidth(30);
  auto* clear = new QPushButton("X");
  clear->setFixedWidth(26);
  clear->setToolTip("No logo");
  e.colour = colourButton(
      title + " Colour", [get] { return q(get().colour); },
      [edit](const QString& c) { edit([c](Team& t) { t.colour = c.toStdString(); }); });
  e.textColour = colourButton(
      title + " Text Colour", [get] { return q(get().textColour); },
      [edit](const QString& c) { edit([c](Team& t) { t.textColour = c.toStdString(); }); });

  grid->addWidget(new QLabel("Name"), 0, 0);
  grid->addWidget(e.name, 0, 1, 1, 3);
  grid->addWidget(new QLabel("Short name"), 1, 0);
  grid->addWidget(e.shortName, 1, 1);
  grid->addWidget(new QLabel("Colour"), 2, 0);
  auto* colours = new QHBoxLayout;
  colours->setSpacing(6);
  colours->addWidget(e.colour);
  colours->addWidget(new QLabel("Text"));
  colours->addWidget(e.textColour);
  colours->addStretch();
  grid->addLayout(colours, 2, 1, 1, 3);
  grid->addWidget(new QLabel("Logo"), 3, 0);
  auto* logoRow = new QHBoxLayout;
  logoRow->setSpacing(4);
  logoRow->addWidget(e.logo, 1);
  logoRow->addWidget(browse);
  logoRow->addWidget(clear);
  grid->addLayout(logoRow, 3, 1, 1, 3);

  QLineEdit* logo = e.logo;
  // Runs on each keystroke but not on setText, so a refresh does not come back as an edit.
  QObject::connect(e.name, &QLineEdit::textEdited, e.box, [edit](const QString& text) {
    const std::string name = text.toStdString();
    edit([name](Team& t) { t.name = name; });
  });
  QObject::connect(e.shortName, &QLineEdit::textEdited, e.box, [edit](const QString& text) {
    // Only the stored text is put in upper case. Typing "lal" stores "LAL", and the field shows
    // that at the first refresh after it loses focus.
    const std::string shortName = text.toUpper().toStdString();
    edit([shortName](Team& t) { t.shortName = shortName; });
  });
  // Waits for Enter or loss of focus, so a half-typed path is not stored as a logo. Spaces around
  // it are dropped.
  QObject::connect(e.logo, &QLineEdit::editingFinished, e.box, [edit, logo] {
    const std::string path = logo->text().trimmed().toStdString();
    edit([path](Team& t) { t.logo = path; });
  });
  QObject::connect(browse, &QPushButton::clicked, e.box, [edit, logo] {
    const QString path = chooseOpenFile(logo->window(), "Select Logo", logo->text(), kLogoFilter);
    // An empty path means that the dialog was cancelled; the present logo stays.
    if (path.isEmpty()) return;
    logo->setText(path);
    const std::string chosen = path.toStdString();
    // Setting the text does not emit editingFinished, so the chosen path has to be stored here.
    edit([chosen](Team& t) { t.logo = chosen; });
  });
  QObject::connect(clear, &QPushButton::clicked, e.box, [edit, logo] {
    logo->clear();
    edit([](Team& t) { t.logo.clear(); });
  });

  // The refresh function captures the widget pointers, not the local struct, which is gone once
  // this function returns. The box owns the widgets, so refresh may be called only while the box
  // exists.
  QLineEdit* name = e.name;
  QLineEdit* shortName = e.shortName;
  QPushButton* colour = e.colour;
  QPushButton* textColour = e.textColour;
  e.refresh = [get, name, shortName, logo, colour, textColour] {
    const Team t = get();
    if (!name->hasFocus()) name->setText(q(t.name));
    if (!shortName->hasFocus()) shortName->setText(q(t.shortName));
    if (!logo->hasFocus()) logo->setText(q(t.logo));
    // The swatches need no focus check, since a button holds no half-typed input.
    colour->setIcon(colourSwatch(q(t.colour)));
    textColour->setIcon(colourSwatch(q(t.textColour)));
  };
  e.refresh();
  return e;
}

}  // namespace brv::scoreboard
