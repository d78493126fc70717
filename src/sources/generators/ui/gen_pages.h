// The two screens every generator offers, built from its field list: the Add
// Input page (a hint, the form with a live preview, and the builder of the
// new input) and the input's settings tab (the form bound to the input's
// params in the store). GUI thread only.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "app/registries/input_pages.h"
#include "sources/generators/gen_schema.h"

class QLabel;
class QVBoxLayout;
class QWidget;

namespace brv::gen {

using PreviewFn = std::function<QImage(const json& params, QSize size, double t)>;
using ValidateFn = std::function<bool(const json& params, QString& error)>;

QLabel* hintStrip(const QString& text);

QWidget* inputPage(const QString& hint, const std::vector<Field>& fields, PreviewFn preview,
                   bool animate, const std::string& type,
                   std::function<std::string(const json&)> titleOf,
                   InputPageRegistry::NewInputs& builder, ValidateFn validate);

// The input's settings form; `extras` adds its widgets above the form, or
// under it with `extrasBelow`.
QWidget* settingsTab(const std::string& key, const std::vector<Field>& fields,
                     std::function<void(QVBoxLayout*, QWidget*)> extras, bool extrasBelow = false);

}  // namespace brv::gen
