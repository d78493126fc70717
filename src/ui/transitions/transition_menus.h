// Pop-up menus for picking a transition effect and its duration, an output
// source (a fixed view, a mix or an input) or an input. The current choice
// is ticked; a pick goes to the caller's callback.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

class QMenu;

namespace brv {

// A new menu without parent (the caller runs and deletes it).
QMenu* transitionMenu(const std::string& current, double duration,
                      std::function<void(const std::string&)> onEffect,
                      std::function<void(double)> onDuration, bool withStingers);
void addOutputSourceItems(QMenu* menu, const std::string& current,
                          std::function<void(const std::string&)> pick, bool withViews);
void addInputItems(QMenu* menu, const std::string& current,
                   std::function<void(const std::string&)> pick, bool withNone);

// The duration a field's text gives: a base-10 integer from 0 to the
// largest 32-bit one; none otherwise.
std::optional<double> parseDuration(const QString& text);

}  // namespace brv
