// Where a window draws its texts: the rectangle of each visible label,
// box caption, field and list text, and for a tabbed window its tabs and the
// page area, so that a script can read the colours there from a snapshot,
// and whether the page shown scrolls sideways.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

#include "ui/kit/window.h"
#include "updater/harness/test_api.h"
#include "updater/harness/ui/widgets.h"

namespace brv {

namespace {

QJsonArray rectJson(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// The part of `w` where its text is drawn, in its own coordinates; empty
// when it shows no text.
QRect textRect(QWidget* w, QString& kind, QString& text) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    kind = "QLabel";
    if (!label->pixmap().isNull()) return {};
    text = label->text();
    if (Qt::mightBeRichText(text)) {
      QTextDocument document;
      document.setHtml(text);
      text = document.toPlainText();
    }
    return text.trimmed().isEmpty() ? QRect() : label->contentsRect();
  }
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
    auto* button = static_cast<QAbstractButton*>(w);
    kind = qobject_cast<QCheckBox*>(w) ? "QCheckBox" : "QRadioButton";
    text = button->text();
    if (text.trimmed().isEmpty()) return {};
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    return w->style()->subElementRect(
        kind == "QCheckBox" ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
        &option, w);
  }
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    kind = "QLineEdit";
    text = edit->text();
    if (text.trimmed().isEmpty() || edit->echoMode() != QLineEdit::Normal) return {};
    // Inside the border, where the text and its background are.
    return edit->contentsRect().adjusted(2, 2, -2, -2);
  }
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    kind = "QComboBox";
    text = combo->currentText();
    // An editable box's text is its line edit's.
    if (combo->isEditable() || text.trimmed().isEmpty()) return {};
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.subControls = QStyle::SC_All;
    option.currentText = text;
    return w->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w)
        .adjusted(1, 1, -1, -1);
  }
  return {};
}

}  // namespace

QString TestApi::textAreas(const QString& title) {
  QWidget* window = harness::findWindow(title);
  if (!window) return {};
  QJsonObject out;
  if (auto* tabbed = qobject_cast<TabbedWindow*>(window)) {
    QJsonArray tabs;
    for (QPushButton* button : tabbed->tabButtons()) tabs.append(button->text());
    out["tabs"] = tabs;
    out["tab"] = tabbed->current();
    QWidget* pages = tabbed->pages();
    out["page"] = rectJson(QRect(pages->mapTo(window, QPoint(0, 0)), pages->size()));
    // Whether the shown page is wider than its view (it scrolls sideways).
    if (auto* area = qobject_cast<QScrollArea*>(tabbed->pages()->currentWidget());
        area && area->widget())
      out["sideways"] = area->horizontalScrollBar()->isVisible() ||
                        area->widget()->minimumSizeHint().width() > area->viewport()->width();
  }
  QJsonArray texts;
  for (QWidget* w : harness::visibleDescendants<QWidget>(window)) {
    QString kind, text;
    QRect area = textRect(w, kind, text);
    // Only what shows: inside the widget's unhidden part (a scrolled page
    // clips its rows).
    area &= w->visibleRegion().boundingRect();
    if (area.width() < 4 || area.height() < 6) continue;
    QJsonObject entry;
    entry["kind"] = kind;
    entry["text"] = text.left(40);
    entry["enabled"] = w->isEnabled();
    entry["rect"] = rectJson(QRect(w->mapTo(window, area.topLeft()), area.size()));
    texts.append(entry);
  }
  out["texts"] = texts;
  return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

}  // namespace brv
