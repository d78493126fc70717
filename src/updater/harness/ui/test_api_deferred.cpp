// Deferred actions and modal dialogs: steps that run later on the GUI
// thread's event loop and report what they did as "[later]", "[modal]" and
// "[popup]" lines.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QJSEngine>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

#include "app/edit_authors.h"
#include "state/test_hooks.h"
#include "updater/harness/output.h"
#include "updater/harness/test_api.h"
#include "updater/harness/ui/widgets.h"

namespace brv {

namespace {

// The harness's deferred steps are the harness's, as its direct ones are:
// the local harness is the operator's door.
template <typename Work>
void harnessLater(int ms, const QObject* context, Work work) {
  QTimer::singleShot(ms, context, asCurrentAuthor(std::function<void()>(std::move(work))));
}

}  // namespace

namespace {

// Runs a subsystem operation from a deferred step, where nothing may throw.
void runOperation(const char* name, const QVariantList& args) {
  if (const TestOperations::Operation* op = TestOperations::find(name)) {
    try {
      (*op)(args);
    } catch (const std::exception& e) {
      qWarning("Test harness: %s failed: %s", name, e.what());
    }
  }
}

// Pictures, reports and closes the modal widget active now.
void captureModalNow(const QString& png) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return;
  harness::savePicture(modal, png);
  harness::printLine(QString("[modal] %1 %2").arg(modal->windowTitle(), png));
  modal->close();
}

}  // namespace

void TestApi::later(int ms, const QString& code) {
  harnessLater(ms, this, [this, code] {
    QJSEngine* engine = scriptEngine();
    if (!engine) return;
    const QJSValue result = engine->evaluate(code, QString(), 1);
    if (result.isError())
      harness::printLine("[later] ERROR " + result.toString());
    else if (!result.isUndefined())
      harness::printLine("[later] " + result.toString());
  });
}

void TestApi::keyLater(const QString& title, const QString& keyName, const QString& modifiers,
                       int ms) {
  harnessLater(ms, qApp, [=] {
    const bool sent = harness::sendKey(title, keyName, modifiers);
    harness::printLine(
        QString("[later] key %1+%2 %3").arg(modifiers, keyName, sent ? "ok" : "no window"));
  });
}

void TestApi::textsLater(const QString& title, int ms) {
  harnessLater(ms, qApp, [=] {
    QString texts = harness::widgetTexts(title);
    texts.replace('\n', " | ");
    harness::printLine(QString("[later] texts %1: %2").arg(title, texts));
  });
}

void TestApi::clickLater(const QString& title, const QString& text, int ms) {
  harnessLater(ms, qApp, [=] {
    const bool clicked = harness::clickButtonContaining(title, text);
    harness::printLine(QString("[later] click %1 %2").arg(text, clicked ? "ok" : "not found"));
  });
}

void TestApi::openDialogAsync(const QString& name) {
  harnessLater(0, qApp, [name] { runOperation("openDialog", {name}); });
}

void TestApi::captureModal(const QString& png, int delayMs) {
  harnessLater(delayMs, qApp, [png] { captureModalNow(png); });
}

void TestApi::captureModalTab(const QString& png, int delayMs, const QString& tab) {
  harnessLater(delayMs, qApp, [png, tab] {
    if (QWidget* modal = QApplication::activeModalWidget())
      runOperation("selectWindowTab", {QVariant::fromValue<QObject*>(modal), tab});
    harnessLater(600, qApp, [png] { captureModalNow(png); });
  });
}

void TestApi::captureModalAfterClick(const QString& png, int delayMs, const QString& button,
                                     int waitMs) {
  harnessLater(delayMs, qApp, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // The capture is armed before the click: a click that opens another
    // modal dialog only returns when that dialog closes.
    harnessLater(waitMs, qApp, [png] { captureModalNow(png); });
    for (QPushButton* b : harness::descendants<QPushButton>(modal)) {
      if (b->text() == button) {
        b->click();
        break;
      }
    }
  });
}

bool TestApi::clickButton(const QString& title, const QString& button) {
  for (QWidget* window : harness::matchingWindows(title)) {
    for (QPushButton* b : harness::descendants<QPushButton>(window)) {
      if (b->text() == button) {
        b->click();
        return true;
      }
    }
  }
  return false;
}

namespace {

// Answers the popup open after the delay; on a busy machine the popup may
// open later, so it is looked for again every 50 ms for up to 30 s.
void answerPopup(const QString& png, const QString& action, int triesLeft) {
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup) {
    if (triesLeft > 0)
      harnessLater(50, qApp, [png, action, triesLeft] { answerPopup(png, action, triesLeft - 1); });
    else
      harness::printLine(QString("[popup] %1 none").arg(png));
    return;
  }
  if (!png.isEmpty()) harness::savePicture(popup, png);
  QPointer<QAction> picked;
  if (!action.isEmpty()) {
    for (QAction* a : popup->actions()) {
      if (!a->isSeparator() && a->text().startsWith(action)) {
        picked = a;
        break;
      }
    }
  }
  harness::printLine(QString("[popup] %1 %2").arg(png, picked ? picked->text() : "-"));
  popup->close();
  if (picked) picked->trigger();
}

}  // namespace

void TestApi::capturePopup(const QString& png, int delayMs, const QString& action) {
  harnessLater(delayMs, qApp, [png, action] { answerPopup(png, action, 600); });
}

void TestApi::answerModal(const QString& button, int delayMs) {
  harnessLater(delayMs, qApp, [button] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      harness::printLine("[modal] none");
      return;
    }
    QStringList labels;
    for (QLabel* label : harness::descendants<QLabel>(modal))
      if (label->isVisible() && !label->text().isEmpty()) labels << label->text().simplified();
    QStringList buttons;
    QPointer<QAbstractButton> answer;
    for (QAbstractButton* b : harness::descendants<QAbstractButton>(modal)) {
      if (!b->isVisible()) continue;
      buttons << b->text();
      if (!answer && !button.isEmpty() && b->text().contains(button)) answer = b;
    }
    harness::printLine(QString("[modal] %1 | %2 | %3")
                           .arg(modal->windowTitle(), labels.join(" / "), buttons.join(", ")));
    if (answer)
      answer->click();
    else
      modal->close();
  });
}

void TestApi::requestQuit(const QString& how) {
  harnessLater(0, qApp, [how] {
    if (how == "close") {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w)) w->close();
    } else {
      // Sent from this step rather than queued once more: under heavy load
      // a second queued quit event was seen held back for a minute or more.
      QEvent quit(QEvent::Quit);
      QCoreApplication::sendEvent(qApp, &quit);
    }
  });
}

}  // namespace brv
