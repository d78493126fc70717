// Marks on features new in this version: a small yellow dot on a widget and
// a dot after a menu entry's text, until the user has noticed the feature
// or thirty days have passed since it was first shown. The state lives in
// the "layout" settings store (QSettings "Brivane"/"layout"). GUI thread
// only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace brv {

bool newFeaturesOff();
void setNewFeaturesOff(bool off);
// True while the feature is neither seen nor older than thirty days; the
// first question (with the marks on) records when the feature was first
// shown.
bool isNewFeature(const char* id);
// Records the feature as noticed.
void seenFeature(const char* id);
// Puts a dot on the widget's top right corner while the feature is new; it
// goes when the pointer rests on the widget for 600 ms or clicks it.
void markNew(QWidget* widget, const char* id);
// "  ●" while the feature is new, else empty.
QString newSuffix(const char* id);

namespace marks {
inline constexpr std::int64_t kNewForMs = 2592000000;  // thirty days
inline constexpr int kRestMs = 600;
// Milliseconds since the epoch; tests install their own clock.
void setClock(std::function<std::int64_t()> clock);
}  // namespace marks

}  // namespace brv
