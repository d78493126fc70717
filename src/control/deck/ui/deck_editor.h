// The Deck Button editor: a modeless window that edits one button (label,
// colours, font size, actions with their delays, tally input and light
// rule) on a form, writes it back on OK or Apply and runs the form's
// actions once on Test. One editor at a time. GUI thread only.
#pragma once

#include <QWidget>

#include "control/deck/deck.h"
#include "ui/kit/window.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace brv {

// Opens the editor for the button (page, index), both from 0, closing the
// open one without saving; nothing when there is no such button.
void openDeckButtonEditor(int page, int index);
// The open editor, or null.
class DeckButtonEditor;
DeckButtonEditor* deckButtonEditor();

// Draws one button, 6 px inside its edges, as it will look.
class DeckPreview : public QWidget {
 public:
  explicit DeckPreview(QWidget* parent);
  DeckButton button;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class DeckButtonEditor : public Window {
  Q_OBJECT
 public:
  DeckButtonEditor(int page, int index, const DeckButton& button, QWidget* parent);

  // The button the form describes.
  DeckButton formButton() const;
  // Writes the form to the remembered place; false when it was not written.
  bool apply();
  void test();
  void clearForm();
  void addActionRow(const DeckAction& action);
  void moveRow(int step);
  // Sets a colour button to a text ("" = automatic).
  static void setColourButton(QPushButton* button, const QString& colour);

  int page;
  int index;
  DeckButton opened;  // the stored button as the editor saw it last
  QPlainTextEdit* labelEdit = nullptr;
  DeckPreview* preview = nullptr;
  QPushButton* bgButton = nullptr;
  QPushButton* fgButton = nullptr;
  QPushButton* litButton = nullptr;
  QSpinBox* fontSize = nullptr;
  QTableWidget* table = nullptr;
  QComboBox* tallyPicker = nullptr;
  QComboBox* stateList = nullptr;
  QComboBox* stateInputPicker = nullptr;

 private:
  void rebuildPreview();
  void pickColour(QPushButton* button, std::string DeckButton::*field);
  void updateStateInput();
  std::vector<DeckAction> formActions() const;
  QStringList functionNames_;
};

// The value an input picker stands for: the input number of a chosen
// "N - Title" entry, else the text trimmed.
std::string deckPickerValue(const QString& text);

}  // namespace brv
