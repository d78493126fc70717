// Running a teleprompter function from a window, and the key map the
// controller and the display share.
#include <QKeyEvent>
#include <QString>

#include "engine/engine.h"
#include "show/prompter/prompter_functions.h"
#include "show/prompter/ui/prompter_ui.h"
#include "state/function_call.h"
#include "ui/kit/toast.h"

namespace brv::prompter {

void runPrompterFunction(const std::string& name, const std::string& key,
                         const std::string& value) {
  Engine* engine = prompterEngine();
  if (!engine) return;
  std::string error;
  if (!engine->functions().tryExecute(makeCall(name, key, value), &error))
    showToast(QString::fromStdString(error), 2500);
}

// True means that the key was used, even if the function then failed, so the caller must not pass
// it on. False leaves the event to the caller's base class.
bool handlePrompterKey(const std::string& key, QKeyEvent* event) {
  if (key.empty() || !event) return false;
  // Shift is let through on purpose, since many layouts need it to type "+".
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const char* name = nullptr;
  const char* value = "";
  switch (event->key()) {
    case Qt::Key_Space: name = "PrompterPlayPause"; break;
    case Qt::Key_Plus:
    // On a US keyboard "+" is Shift and "=", so the plain key enlarges the text too.
    case Qt::Key_Equal: name = "PrompterFontSize"; value = "+4"; break;
    case Qt::Key_Minus: name = "PrompterFontSize"; value = "-4"; break;
    case Qt::Key_Home: name = "PrompterTop"; break;
    case Qt::Key_Left: name = "PrompterScroll"; value = "-1"; break;
    case Qt::Key_Right: name = "PrompterScroll"; value = "1"; break;
    // The signed text is a step: 10 lines per minute up or down from the current speed.
    case Qt::Key_Up: name = "PrompterSpeed"; value = "+10"; break;
    case Qt::Key_Down: name = "PrompterSpeed"; value = "-10"; break;
    case Qt::Key_PageUp: name = "PrompterPreviousSection"; break;
    case Qt::Key_PageDown: name = "PrompterNextSection"; break;
    default: return false;
  }
  runPrompterFunction(name, key, value);
  return true;
}

}  // namespace brv::prompter
