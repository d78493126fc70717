// The application style sheet, written once in Charcoal8 colours.
#include "ui/kit/theme.h"

namespace brv::theme {

// Families are tried in order, so a later one serves where those before it are not installed. The
// names with spaces carry their own quotes, since the text is put as it stands after font-family:
// in the application sheet and in the tool tips' sheet.
QString uiFont() { return QStringLiteral("\"Segoe UI\", \"Helvetica Neue\", Arial"); }

// Gives the same text on each call; recolouring is left to themed(), which searches it for the
// nine Charcoal8 colours. A colour that should follow the theme must be written with all six
// digits of one of them: #293038 becomes #243B5C under Blue, while #006400, #FF8C00 and the short
// #000 match no slot and stay, whatever colours applyTheme is given. Rules with an attribute such
// as [live="true"] are matched when a widget is polished, so a property changed later shows only
// once the widget is polished again.
QString styleSheet() {
  // Order matters: of matching rules that are equally specific the later one wins. A button both
  // checked and live is red, as the live rule follows the checked one. The disabled rule sets just
  // the text colour, so the background of the state remains. [centre] alone is as specific as
  // [live] and comes later, so its grey would cover the red; hence the state rules repeated with
  // both attributes. Likewise rules below a [light] ancestor are more specific than the plain
  // state rules, so checked and on are given again there.
  static const char* const kRules[] = {
      "* { font-family: %1; font-size: 11px; }",
      "QWidget { background: #1E2328; color: #D8DADD; }",
      "QToolTip { background: #FFFFE1; color: #000; border: 1px solid #767676; padding: 2px; }",
      "QPushButton, QToolButton { background: #293038; border: 1px solid #3E4854; color: #D8DADD; "
      "padding: 1px 7px; min-height: 18px; }",
      "QPushButton:hover, QToolButton:hover { background: #313A44; }",
      "QPushButton:pressed, QToolButton:pressed { background: #1B2026; }",
      "QPushButton[preview=\"true\"] { background: #CC7018; border-color: #FF8C00; color: #FFFFFF; }",
      "QPushButton:checked, QPushButton[on=\"true\"], QToolButton:checked { background: #006400; "
      "border-color: #189618; color: #FFFFFF; }",
      "QPushButton[live=\"true\"], QToolButton[live=\"true\"] { background: #8B0000; border-color: "
      "#D01818; color: #FFFFFF; }",
      "QPushButton:disabled, QToolButton:disabled { color: #5C6670; }",
      "QPushButton[centre=\"true\"] { background: #404B56; border: 1px solid #56626E; }",
      "QPushButton[centre=\"true\"]:checked, QPushButton[centre=\"true\"][on=\"true\"] { background: "
      "#006400; border-color: #189618; }",
      "QPushButton[centre=\"true\"][live=\"true\"] { background: #8B0000; border-color: #D01818; }",
      "QPushButton[warn=\"true\"], QPushButton[centre=\"true\"][warn=\"true\"] { background: #E8C000; "
      "border-color: #FFE040; color: #000000; }",
      "QPushButton[flat=\"true\"] { border: none; background: transparent; }",
      "QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox, QPlainTextEdit, QTextEdit { background: "
      "#FFFFFF; color: #000000; border: 1px solid #7A7A7A; selection-background-color: #0078D7; "
      "selection-color: #fff; padding: 1px 3px; }",
      "QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled { background: #F0F0F0; color: "
      "#8A8A8A; }",
      "QAbstractSpinBox { padding-right: 16px; }",
      "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border; "
      "width: 15px; background: #EDEDED; border: none; border-left: 1px solid #B4B4B4; }",
      "QAbstractSpinBox::up-button { subcontrol-position: top right; border-bottom: 1px solid "
      "#D2D2D2; }",
      "QAbstractSpinBox::down-button { subcontrol-position: bottom right; }",
      "QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: "
      "#DCEBFA; }",
      "QAbstractSpinBox::up-button:pressed, QAbstractSpinBox::down-button:pressed { background: "
      "#C2DCF5; }",
      "QAbstractSpinBox::up-arrow { image: url(:/icons/up.svg); width: 7px; height: 4px; }",
      "QAbstractSpinBox::down-arrow { image: url(:/icons/down.svg); width: 7px; height: 4px; }",
      "QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off { image: "
      "url(:/icons/up-off.svg); }",
      "QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off { image: "
      "url(:/icons/down-off.svg); }",
      "QComboBox QAbstractItemView { background: #FFFFFF; color: #000; "
      "selection-background-color: #0078D7; selection-color: #fff; }",
      "QComboBox::drop-down { border: none; width: 16px; }",
      "QComboBox::down-arrow { image: url(:/icons/down.svg); width: 10px; height: 6px; }",
      "QCheckBox, QRadioButton { background: transparent; spacing: 5px; }",
      "QCheckBox::indicator, QRadioButton::indicator { width: 13px; height: 13px; background: "
      "#FFFFFF; border: 1px solid #7A7A7A; }",
      "QRadioButton::indicator { border-radius: 7px; }",
      "QCheckBox::indicator:checked { image: url(:/icons/check.svg); }",
      "QTableView::indicator { width: 13px; height: 13px; background: #FFFFFF; border: 1px solid "
      "#7A7A7A; }",
      "QTableView::indicator:checked { image: url(:/icons/check.svg); }",
      "QRadioButton::indicator:checked { image: url(:/icons/radio.svg); }",
      "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background: #C8C8C8; "
      "border-color: #9A9A9A; }",
      "QGroupBox { border: 1px solid #3E4854; margin-top: 8px; padding-top: 6px; }",
      "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }",
      "QScrollBar:vertical { background: #1E2328; width: 12px; margin: 0; }",
      "QScrollBar::handle:vertical { background: #404B56; min-height: 24px; }",
      "QScrollBar:horizontal { background: #1E2328; height: 12px; margin: 0; }",
      "QScrollBar::handle:horizontal { background: #404B56; min-width: 24px; }",
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }",
      "QMenu { background: #F0F0F0; color: #000; border: 1px solid #A0A0A0; }",
      "QMenu::item { padding: 3px 24px 3px 26px; }",
      "QMenu::item:selected { background: #91C9F7; color: #000; }",
      "QMenu::item:disabled { color: #8A8A8A; }",
      "QMenu::separator { height: 1px; background: #C8C8C8; margin: 3px 4px; }",
      "QMenu[dark=\"true\"] { background: #1E2328; color: #D8DADD; border: 1px solid #3E4854; }",
      "QMenu[dark=\"true\"]::item:selected { background: #404B56; color: #fff; }",
      "QTabBar::tab { background: #293038; border: 1px solid #3E4854; padding: 4px 10px; color: "
      "#D8DADD; }",
      "QTabBar::tab:selected { background: #006400; border-color: #189618; color: #fff; }",
      "QListWidget, QTreeWidget, QTableWidget, QTableView { background: #FFFFFF; color: #000; "
      "border: 1px solid #7A7A7A; gridline-color: #D0D0D0; }",
      "QListWidget::item:selected, QTreeWidget::item:selected, QTableWidget::item:selected, "
      "QTableView::item:selected { background: #0078D7; color: #fff; }",
      "QHeaderView::section { background: #F0F0F0; color: #000; border: none; border-right: 1px "
      "solid #D0D0D0; border-bottom: 1px solid #D0D0D0; padding: 2px 4px; }",
      "QSlider::groove:horizontal { height: 3px; background: #404B56; }",
      "QSlider::handle:horizontal { width: 9px; margin: -6px 0; background: #404B56; border: 1px "
      "solid #FFFFFF; }",
      "QSlider::groove:vertical { width: 3px; background: #404B56; }",
      "QSlider::handle:vertical { height: 9px; margin: 0 -6px; background: #404B56; border: 1px "
      "solid #FFFFFF; }",
      "QDialog { background: #1E2328; }",
      "QFrame[light=\"true\"], QWidget[light=\"true\"] { background: #FFFFFF; color: #000; }",
      "QWidget[light=\"true\"] QWidget, QWidget[light=\"true\"] QGroupBox { background: #FFFFFF; "
      "color: #000; }",
      "QWidget[light=\"true\"] QLineEdit, QWidget[light=\"true\"] QSpinBox, QWidget[light=\"true\"] "
      "QDoubleSpinBox, QWidget[light=\"true\"] QComboBox, QWidget[light=\"true\"] QPlainTextEdit { "
      "background: #FFFFFF; color: #000; }",
      "QWidget[light=\"true\"] QListWidget { background: #FFFFFF; color: #000; }",
      "QWidget[light=\"true\"] QLabel, QWidget[light=\"true\"] QCheckBox, QWidget[light=\"true\"] "
      "QRadioButton { color: #000; background: transparent; }",
      "QWidget[light=\"true\"] QPushButton { background: #E1E1E1; color: #000; border: 1px solid "
      "#ADADAD; }",
      "QWidget[light=\"true\"] QPushButton:hover { background: #E5F1FB; border-color: #0078D7; }",
      "QWidget[light=\"true\"] QPushButton:checked, QWidget[light=\"true\"] QPushButton[on=\"true\"] "
      "{ background: #006400; color: #fff; border-color: #189618; }",
      "QWidget[light=\"true\"] QGroupBox { border: 1px solid #C8C8C8; color: #000; }",
      "QWidget[light=\"true\"] QCheckBox:disabled, QWidget[light=\"true\"] QRadioButton:disabled, "
      "QWidget[light=\"true\"] QLabel:disabled { color: #9A9A9A; }",
      "QWidget[light=\"true\"] QLineEdit:disabled, QWidget[light=\"true\"] QSpinBox:disabled, "
      "QWidget[light=\"true\"] QDoubleSpinBox:disabled, QWidget[light=\"true\"] QComboBox:disabled, "
      "QWidget[light=\"true\"] QPlainTextEdit:disabled { background: #F0F0F0; color: #8A8A8A; "
      "border-color: #C8C8C8; }",
      "QWidget[light=\"true\"] QPushButton:disabled { background: #F0F0F0; color: #9A9A9A; "
      "border-color: #D0D0D0; }",
      "QCheckBox::indicator:checked:disabled, QRadioButton::indicator:checked:disabled { "
      "background: #C8C8C8; border-color: #9A9A9A; }",
      "QLabel { background: transparent; }",
      "QScrollArea { border: none; }",
  };
  // Neighbouring string literals join, so a forgotten comma would silently melt two rules into one
  // entry; the count catches that at compile time. It has to be changed along with each rule added
  // or removed.
  static_assert(sizeof(kRules) / sizeof(kRules[0]) == 77);
  // Runs once, on the first call, and later calls share the result. The current theme plays no
  // part in it, so a change of theme needs no rebuilding here.
  static const QString sheet = [] {
    // This local string hides the colour named text that theme.h declares in the same namespace.
    QString text = "\n";
    // The rules are plain ASCII, which fromLatin1 takes over unchanged; a UTF-8 character outside
    // ASCII would come out as several wrong ones.
    for (const char* rule : kRules) text += QString::fromLatin1(rule) + "\n";
    // arg replaces each occurrence of the lowest-numbered marker, here the %1 of the first rule; a
    // %1 in any other rule would turn into the font list as well.
    return text.arg(uiFont());
  }();
  // Returning a copy costs little, as QString shares its data until one side changes it.
  // applyTheme and isThemeSheet both start from this text, so for one palette their recoloured
  // sheets are equal.
  return sheet;
}

}  // namespace brv::theme
