// The scroll wheel over the pages of a tabbed window, as a mouse gives it:
// over each page's first combo box, spin box and slider that has no focus,
// with the page made short enough to scroll. The value must stay and the
// page must scroll.
#pragma once

#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWindow>
#include <string>

#include "ui/kit/window.h"

namespace brv::test {

// What one turn of the wheel did to a control and its page.
struct WheelOutcome {
  std::string page, control, before, after;
  int scrollBefore = 0, scrollAfter = 0;
  bool canScroll = false;  // the page is taller than its view
};

inline std::string valueOf(QWidget* control) {
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText().toStdString();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) return spin->text().toStdString();
  if (auto* slider = qobject_cast<QAbstractSlider*>(control))
    return std::to_string(slider->value());
  return {};
}

// The first visible, enabled control of each kind on `content`, in the
// viewport's order of rows.
inline QList<QWidget*> valueControlsOn(QWidget* content) {
  QList<QWidget*> found;
  auto first = [&](auto* sample) {
    using W = std::remove_pointer_t<decltype(sample)>;
    for (W* w : content->findChildren<W*>()) {
      if (qobject_cast<QScrollBar*>(w) || !w->isVisible() || !w->isEnabled()) continue;
      // A control of a list or table cell belongs to that list's own
      // scrolling, not the page's.
      QWidget* area = w->parentWidget();
      while (area && area != content && !qobject_cast<QAbstractScrollArea*>(area))
        area = area->parentWidget();
      if (area != content) continue;
      found << w;
      return;
    }
  };
  first(static_cast<QComboBox*>(nullptr));
  first(static_cast<QAbstractSpinBox*>(nullptr));
  first(static_cast<QAbstractSlider*>(nullptr));
  return found;
}

// Turns the wheel once over every page's controls of `window`, each page
// shown in a view `height` pixels high so that it scrolls. Pages without
// such a control are named in `without`.
inline std::vector<WheelOutcome> wheelOverEveryPage(TabbedWindow& window, int height,
                                                    QStringList* without = nullptr) {
  std::vector<WheelOutcome> outcomes;
  window.show();
  QApplication::processEvents();
  for (QPushButton* tab : window.tabButtons()) {
    const QString page = tab->text();
    window.select(page);
    QApplication::processEvents();
    auto* area = qobject_cast<QScrollArea*>(window.pages()->currentWidget());
    if (!area) area = window.pages()->currentWidget()->findChild<QScrollArea*>();
    if (area) area->setFixedHeight(height);
    QApplication::processEvents();
    QWidget* content = area ? area->widget() : nullptr;
    const QList<QWidget*> controls = content ? valueControlsOn(content) : QList<QWidget*>();
    if (controls.isEmpty() && without) *without << page;
    for (QWidget* control : controls) {
      area->ensureWidgetVisible(control, 0, 0);
      QApplication::processEvents();
      if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
      QScrollBar* bar = area->verticalScrollBar();
      // Down while the page can scroll down, else up.
      const int delta = bar->value() < bar->maximum() ? -120 : 120;
      WheelOutcome o{page.toStdString(), control->metaObject()->className(),
                     valueOf(control),   {},
                     bar->value(),       0,
                     bar->maximum() > 0};
      const QPoint inside = control->rect().center();
      QWindow* handle = window.windowHandle();
      const QPointF local = window.mapFromGlobal(control->mapToGlobal(inside));
      QWindowSystemInterface::handleWheelEvent(handle, local, control->mapToGlobal(inside),
                                               QPoint(), QPoint(0, delta));
      QWindowSystemInterface::flushWindowSystemEvents();
      QApplication::processEvents();
      o.after = valueOf(control);
      o.scrollAfter = bar->value();
      outcomes.push_back(o);
    }
  }
  return outcomes;
}

// Every turn left its control's value, and scrolled its page when the
// page could scroll that way.
inline void expectWheelScrollsPages(const std::vector<WheelOutcome>& outcomes) {
  for (const WheelOutcome& o : outcomes) {
    SCOPED_TRACE(o.page + " / " + o.control);
    EXPECT_EQ(o.after, o.before);
    if (o.canScroll) {
      EXPECT_NE(o.scrollAfter, o.scrollBefore);
    }
  }
}

}  // namespace brv::test
