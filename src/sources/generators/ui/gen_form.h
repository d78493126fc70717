// The settings form of a generator, built from its field list: one group box
// per group, a caption and an editor per field. Each edit that changes a
// value is reported as (key, JSON value); values changed elsewhere come in
// through `update`, which sets only the editors whose value differs and
// never reports. Fields show and hide by their `visible` predicates.
// GUI thread only.
#pragma once

#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

#include "sources/generators/gen_schema.h"

class QWidget;

namespace brv::gen {

struct Form {
  QWidget* widget = nullptr;               // no parent: the caller places it
  std::function<void(const json&)> update;  // shows new params
};

using ChangeFn = std::function<void(const std::string& key, const json& value)>;

Form buildForm(const std::vector<Field>& fields, const json& params, ChangeFn onChange,
               QWidget* side);

// A combo box that refills its items just before its list opens.
class DynCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  ~DynCombo() override;
  std::function<void()> beforePopup;
  void showPopup() override;
};

}  // namespace brv::gen
