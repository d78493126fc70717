// The talent's screen: a frameless fullscreen monitor of one teleprompter
// input on a chosen display, optionally flipped for a beam-splitter glass.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

#include "show/prompter/prompter_functions.h"
#include "show/prompter/ui/prompter_ui.h"
#include "ui/monitors/gl_view.h"

namespace brv::prompter {

namespace {

// X11 reports the key at the M position with this code on every layout.
constexpr quint32 kScanCodeM = 58;

// A GLView that also takes the keyboard: Esc closes it, M flips the picture and the rest goes
// through the key map shared with the controller.
class PrompterDisplay : public GLView {
 public:
  PrompterDisplay(Engine& engine, const std::string& key)
      : GLView(engine, ViewKind{ViewKind::kInput, key}, 1, nullptr), inputKey(key) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      close();
      return;
    }
    // The key is matched by position, so on X11 with a French layout the key that types a comma
    // flips the picture. Where no scan code is reported the letter decides.
    const bool isM = event->nativeScanCode() == kScanCodeM ||
                     (event->nativeScanCode() == 0 && event->key() == Qt::Key_M);
    if (isM) {
      // Flips this window alone; the mirror settings of the input stay as they are.
      mirror = !mirror;
      update();
      return;
    }
    if (handlePrompterKey(inputKey, event)) {
      event->accept();
      return;
    }
    GLView::keyPressEvent(event);
  }

 private:
  std::string inputKey;
};

QPointer<PrompterDisplay>& display() {
  static QPointer<PrompterDisplay> window;
  return window;
}

}  // namespace

void closePrompterDisplay() {
  if (PrompterDisplay* window = display()) {
    // Cleared first, because a window with WA_DeleteOnClose is deleted later by the event loop.
    // Until then the pointer would still be set and prompterDisplayOpen would answer true.
    display() = nullptr;
    window->close();
  }
}

bool prompterDisplayOpen() { return !display().isNull(); }

QWidget* prompterDisplay() { return display(); }

void showPrompterOnDisplay(const std::string& key, int screen, bool mirrored) {
  closePrompterDisplay();
  const QList<QScreen*> screens = QGuiApplication::screens();
  Engine* engine = prompterEngine();
  if (!engine || screens.isEmpty() || key.empty()) return;
  // An index beyond the list takes the last screen, and -1 from an empty chooser takes the first.
  QScreen* target = screens[std::clamp(screen, 0, static_cast<int>(screens.size()) - 1)];
  auto* window = new PrompterDisplay(*engine, key);
  window->syncRepaint = true;
  window->setWindowTitle("Brivane Teleprompter Display");
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setFocusPolicy(Qt::StrongFocus);
  window->setCursor(Qt::BlankCursor);
  window->mirror = mirrored;
  QObject::connect(window, &GLView::doubleClicked, window, [window](QMouseEvent*) { window->close(); });
  window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  display() = window;
  // Screen and geometry are set before showing, so that the window becomes fullscreen on the
  // chosen screen.
  window->setScreen(target);
  window->setGeometry(target->geometry());
  window->showFullScreen();
  window->raise();
  window->activateWindow();
}

}  // namespace brv::prompter
