/*
 * Turns a theme name and two colour strings into the global colours and recoloured style sheets.
 * applyTheme records the choice in the one ThemeState, sets the globals, installs an event filter
 * the first time a QApplication exists, then sets the application sheet and goes through the
 * existing widgets; the filter catches widgets polished or restyled later. themed() does the
 * replacing for both, and retheme() keeps a widget's original sheet in a property, so that the
 * next theme starts from Charcoal8 colours again.
 */
#include "ui/kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QStandardPaths>
#include <QWidget>

namespace brv::theme {

// Same values as the Charcoal8 entry of palettes(), for widgets that paint before the first
// applyTheme; the two must change together.
QColor bg{0x1E, 0x23, 0x28}, bar{0x0A, 0x0F, 0x14}, button{0x29, 0x30, 0x38},
    buttonBorder{0x3E, 0x48, 0x54}, centreButton{0x40, 0x4B, 0x56}, text{0xD8, 0xDA, 0xDD};
QColor buttonHover{0x31, 0x3A, 0x44}, buttonPressed{0x1B, 0x20, 0x26}, centreBorder{0x56, 0x62, 0x6E};
QColor preview{0xFF, 0x8C, 0x00}, previewNum{0xCC, 0x70, 0x18}, output{0x00, 0x64, 0x00},
    outputNum{0x18, 0x50, 0x18};
QColor idle{0x1A, 0x3C, 0x75}, idleNum{0x18, 0x30, 0x5E}, on{0x00, 0x64, 0x00},
    onBorder{0x18, 0x96, 0x18}, live{0x8B, 0x00, 0x00}, liveBorder{0xD0, 0x18, 0x18},
    tbarBlue{0x00, 0x87, 0xFF}, formatGreen{0x03, 0x93, 0x11}, meterTrough{0, 0, 0},
    stripBody{0x0A, 0x0F, 0x14}, tabBlue{0x00, 0x6B, 0xB7}, tabBlueText{0xD1, 0xE6, 0xF8};

namespace {

const QString kBase = QStringLiteral("Charcoal8");

struct ThemeState {
  QStringList current;
  QString lastName = kBase, lastPreview = "#FF8C00", lastOutput = "#006400";
  // Stays true after a return to Charcoal8, since widgets recoloured before then still have to be
  // given their original sheets.
  bool everThemed = false;
  bool busy = false;
  QObject* filter = nullptr;
};

ThemeState& state() {
  static ThemeState s{palettes().at(kBase)};
  return s;
}

const QStringList& basePalette() { return palettes().at(kBase); }

const QString& toolTipSheet() {
  static const QString sheet =
      QStringLiteral(
          "QToolTip{background:#FFFFE1;color:#000;border:1px solid "
          "#767676;padding:2px;font-family:%1;font-size:11px;}")
          .arg(uiFont());
  return sheet;
}

// Watches widgets being polished or restyled: tool tips keep their light
// look, and once a theme other than Charcoal8 was applied every new or
// restyled widget is recoloured.
class ThemeFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Polish && type != QEvent::StyleChange) || !object->isWidgetType())
      return false;
    auto* widget = static_cast<QWidget*>(object);
    // Qt's tool tip widget is a private class, so it is recognised by its class name.
    if (auto* label = qobject_cast<QLabel*>(widget);
        label && qstrcmp(label->metaObject()->className(), "QTipLabel") == 0) {
      // Setting a sheet raises StyleChange, which comes back here; the comparison ends that round.
      if (label->styleSheet() != toolTipSheet()) label->setStyleSheet(toolTipSheet());
      return false;
    }
    if (!state().busy && state().everThemed) retheme(widget);
    return false;
  }
};

// The icons Qt's own widgets take from the desktop's icon theme (the file
// dialog's toolbar and file types): light ones, since every palette is
// dark, whatever theme the desktop names (none, under Xvfb). Platforms
// that name no icon folders (offscreen) are given the system's.
void useLightIcons() {
  QStringList folders = QIcon::themeSearchPaths();
  for (const QString& data : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons",
                                                       QStandardPaths::LocateDirectory))
    if (!folders.contains(data)) folders << data;
  for (const QString& folder : folders)
    if (QFileInfo::exists(folder + "/" + kIconTheme + "/index.theme")) {
      if (!QIcon::themeSearchPaths().contains(folder))
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << folder);
      QIcon::setThemeName(kIconTheme);
      return;
    }
}

// The text is handed back as written, for applyTheme's comparison: #ff8c00 and #FF8C00 are one
// colour but count as a change.
QColor parsedOr(const std::string& text, const char* fallback, QString* resolved) {
  QColor colour = QColor::fromString(QString::fromStdString(text));
  if (!colour.isValid()) {
    *resolved = fallback;
    return QColor::fromString(QString::fromLatin1(fallback));
  }
  *resolved = QString::fromStdString(text);
  return colour;
}

}  // namespace

const std::map<QString, QStringList>& palettes() {
  static const std::map<QString, QStringList> all = {
      {"Charcoal8",
       {"#1E2328", "#0A0F14", "#293038", "#3E4854", "#404B56", "#313A44", "#1B2026", "#56626E",
        "#D8DADD"}},
      {"Charcoal7",
       {"#2B2B2B", "#1A1A1A", "#383838", "#4E4E4E", "#4A4A4A", "#424242", "#222222", "#5E5E5E",
        "#E4E4E4"}},
      {"Blue",
       {"#1B2B44", "#0D1726", "#243B5C", "#36547F", "#2F4D78", "#2C4770", "#142236", "#4468A0",
        "#E3EAF4"}},
      {"RichMahogany",
       {"#2C1916", "#170C0A", "#3B231F", "#5B3933", "#573129", "#46302B", "#1F110F", "#74463D",
        "#EEDFDB"}},
      {"MDE",
       {"#202124", "#000000", "#2D2E31", "#45474B", "#3C4043", "#35363A", "#17181A", "#5F6368",
        "#E8EAED"}},
  };
  return all;
}

QString currentTheme() { return state().lastName; }

QString themed(const QString& sheet) {
  const QStringList& current = state().current;
  const QStringList& base = basePalette();
  if (current == base) return sheet;
  QString out = sheet;
  // Replaces slot by slot in the same string, so no palette may hold in one slot the Charcoal8
  // colour of a later slot: it would be replaced a second time.
  for (int slot = 0; slot < base.size() && slot < current.size(); ++slot)
    out.replace(base[slot], current[slot], Qt::CaseInsensitive);
  return out;
}

bool isThemeSheet(const QString& sheet) {
  // The recoloured sheet, made again only when the palette changed.
  static QStringList madeFor;
  static QString made;
  if (madeFor != state().current) {
    madeFor = state().current;
    made = themed(styleSheet());
  }
  return sheet == made;
}

void applyTheme(const std::string& name, const std::string& previewColour,
                const std::string& outputColour) {
  ThemeState& s = state();
  QString themeName = QString::fromStdString(name);
  if (!palettes().count(themeName)) themeName = kBase;
  QString previewText, outputText;
  const QColor previewValue = parsedOr(previewColour, "#FF8C00", &previewText);
  const QColor outputValue = parsedOr(outputColour, "#006400", &outputText);
  // The filter exists only once a QApplication was there, so a call made earlier does not stop the
  // same values from being applied in full later.
  if (s.filter && themeName == s.lastName && previewText == s.lastPreview &&
      outputText == s.lastOutput)
    return;
  s.lastName = themeName;
  s.lastPreview = previewText;
  s.lastOutput = outputText;
  s.current = palettes().at(themeName);

  bg = QColor::fromString(s.current[0]);
  bar = QColor::fromString(s.current[1]);
  button = QColor::fromString(s.current[2]);
  buttonBorder = QColor::fromString(s.current[3]);
  centreButton = QColor::fromString(s.current[4]);
  buttonHover = QColor::fromString(s.current[5]);
  buttonPressed = QColor::fromString(s.current[6]);
  centreBorder = QColor::fromString(s.current[7]);
  text = QColor::fromString(s.current[8]);
  preview = previewValue;
  // darker(125) divides the brightness by 1.25, so #FF8C00 gives about #CC7000.
  previewNum = preview.darker(125);
  output = outputValue;
  outputNum = output.darker(125);

  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Without an application the colours and names are already set, but no sheet is.
  if (!app) return;
  if (!s.filter) {
    s.filter = new ThemeFilter;
    app->installEventFilter(s.filter);
    useLightIcons();
  }
  // Set before the sheet, so that the filter already recolours widgets restyled by setStyleSheet
  // below.
  if (s.current != basePalette()) s.everThemed = true;
  app->setStyleSheet(themed(styleSheet()));
  for (QWidget* widget : QApplication::allWidgets()) {
    if (s.everThemed) retheme(widget);
    // Self-painting widgets read the global colours only when they paint, so a repaint is asked
    // for.
    widget->update();
  }
}

void retheme(QWidget* widget) {
  ThemeState& s = state();
  const QString sheet = widget->styleSheet();
  const QVariant mark = widget->property("brvThemed");
  // A sheet equal to the one written here last time is not the widget's own, so the original comes
  // from the property; any other sheet is new and becomes the original. Thus #1E2328, shown as
  // #1B2B44 under Blue, becomes #202124 under MDE, although the Blue text no longer holds the
  // colour to search for.
  const bool marked = mark.isValid() && mark.toString() == sheet;
  const QString own = marked ? widget->property("brvOrigSheet").toString() : sheet;
  // No sheet now and none handled before; a widget whose sheet was cleared later goes on, so that
  // its stored original is emptied too.
  if (own.isEmpty() && !mark.isValid()) return;
  const QString recoloured = themed(own);
  widget->setProperty("brvOrigSheet", own);
  widget->setProperty("brvThemed", recoloured);
  if (recoloured != sheet) {
    // setStyleSheet raises StyleChange at once, and busy keeps the filter from calling back in
    // here.
    s.busy = true;
    widget->setStyleSheet(recoloured);
    s.busy = false;
  }
}

}  // namespace brv::theme
