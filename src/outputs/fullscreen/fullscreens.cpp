// The four fullscreen outputs of the outputs manager: opening each on the
// display its settings choose, closing, toggling and publishing which are
// open.
#include <QGuiApplication>
#include <QScreen>

#include "app/store.h"
#include "outputs/fullscreen/display_choice.h"
#include "outputs/fullscreen/fullscreen_window.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/view_names.h"
#include "state/settings_display_outputs.h"

namespace brv {

namespace {

// Keeps the order of QGuiApplication::screens(), since openFullscreen uses an index into this list
// to fetch the screen itself.
std::vector<out::DisplayInfo> displayList() {
  std::vector<out::DisplayInfo> list;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* s : QGuiApplication::screens()) list.push_back({s->geometry(), s == primary});
  return list;
}

// The index of the window's screen in that same order, or -1 without a window or screen.
int displayOf(const FullscreenWindow* w) {
  if (!w || !w->screen()) return -1;
  return static_cast<int>(QGuiApplication::screens().indexOf(w->screen()));
}

}  // namespace

FullscreenWindow* Outputs::fullscreenWindow(int n) const { return n >= 0 && n < 4 ? fullscreens_[n] : nullptr; }

// A negative n asks whether any of the four is open.
bool Outputs::fullscreenOpen(int n) const {
  if (n < 0) return std::any_of(std::begin(fullscreens_), std::end(fullscreens_), [](auto* w) { return w != nullptr; });
  return fullscreenWindow(n) != nullptr;
}

// The view of slot n: its source, restricted to its layers, at its levels.
static ViewKind slotView(const Outputs& o, const FullscreenOutput& slot) {
  return out::withLevels(out::withLayers(o.viewKind(slot.source, 0), slot.overlays), slot.blackLevel, slot.whiteLevel);
}

void Outputs::openFullscreen(int n) {
  // A copy, because closing and publishing below update the store while `slot` still refers into
  // this list.
  const auto slots = Store::get().settings.display.fullscreen;
  if (n < 0 || n > 3 || n >= static_cast<int>(slots.size()) || slots[static_cast<size_t>(n)].display == "None") return;
  closeFullscreen(n);
  const FullscreenOutput& slot = slots[static_cast<size_t>(n)];
  const auto displays = displayList();
  // The lambda reports where the other slots' windows are now, which can differ from their
  // settings.
  const int d = out::screenForFullscreen(n, slots, displays, [this](int j) { return displayOf(fullscreenWindow(j)); });
  if (d < 0) return;
  auto* window = new FullscreenWindow(n, slotView(*this, slot), slot.limitedRange);
  Qt::WindowFlags flags = Qt::FramelessWindowHint | (slot.minimise ? Qt::Tool : Qt::Window);
  if (slot.onTop) flags |= Qt::WindowStaysOnTopHint;
  window->setFlags(flags);
  window->setHideCursor(slot.hideCursor);
  fullscreens_[n] = window;
  // Handles windows that close themselves, by Escape or a double click. The pointer is compared
  // because the slot may hold a newer window by the time the old one is destroyed.
  connect(window, &QObject::destroyed, this, [this, n, window] {
    if (fullscreens_[n] == window) fullscreens_[n] = nullptr;
    publishFullscreens();
  });
  QRect rect;
  // A position that is off or has no size leaves `rect` empty, which means the whole display from
  // here on.
  if (slot.positionEnabled && slot.w >= 1 && slot.h >= 1)
    rect = out::placeOnDisplay(QRect(slot.x, slot.y, slot.w, slot.h), d, displays);
  QScreen* screen = QGuiApplication::screens().at(d);
  window->setScreen(screen);
  window->setGeometry(rect.isEmpty() ? screen->geometry() : rect);
  window->show();
  // Set again after showing, as a window system may adjust the geometry while it maps the window.
  if (rect.isEmpty()) window->setGeometry(screen->geometry());
  window->raise();
  addLog("Fullscreen " + std::to_string(n + 1) + ": " + slot.source + " on display " + std::to_string(d + 1));
  publishFullscreens();
}

// A negative n closes all four.
void Outputs::closeFullscreen(int n) {
  for (int i = 0; i < 4; ++i) {
    if (n >= 0 && i != n) continue;
    if (FullscreenWindow* w = fullscreens_[i]) {
      // Cleared before the delete, so the destroyed handler finds no match and publishes the slot
      // as closed.
      fullscreens_[i] = nullptr;
      delete w;
    }
  }
  publishFullscreens();
}

void Outputs::toggleFullscreen(int n) {
  if (n >= 0) {
    fullscreenOpen(n) ? closeFullscreen(n) : openFullscreen(n);
    return;
  }
  // If at least one is open, a toggle of all closes them; it opens them only when none is.
  fullscreenOpen(-1) ? closeFullscreen(-1) : openAllFullscreens();
}

void Outputs::openAllFullscreens() {
  for (int i = 0; i < 4; ++i) openFullscreen(i);
}

void Outputs::publishFullscreens() {
  std::vector<bool> on(4);
  for (int i = 0; i < 4; ++i) on[static_cast<size_t>(i)] = fullscreens_[i] != nullptr;
  const bool any = fullscreenOpen(-1);
  const OutputStatus& status = Store::get().production.outputStatus;
  // Skips the store update when nothing changed, as opening and closing several windows publishes
  // repeatedly.
  if (status.fullscreen == any && status.fullscreenOn == on) return;
  Store::get().update(
      [&](ProductionState& p) {
        p.outputStatus.fullscreen = any;
        p.outputStatus.fullscreenOn = on;
      },
      false);
}

// Applies changed settings to an open window without reopening it: source, layers, levels, range
// and cursor. Display, position and window flags are read in openFullscreen, so they take effect
// at the next opening.
void Outputs::syncFullscreen(int n) {
  FullscreenWindow* w = fullscreenWindow(n);
  const auto& slots = Store::get().settings.display.fullscreen;
  if (!w || n >= static_cast<int>(slots.size())) return;
  const FullscreenOutput& slot = slots[static_cast<size_t>(n)];
  w->setKind(slotView(*this, slot));
  w->setLimited(slot.limitedRange);
  w->setHideCursor(slot.hideCursor);
}

}  // namespace brv
