// The "Select Function" dialog: the function categories on the left; a
// search field, the category's functions, the help of the selected one
// and a count on the right. Only names are searched, in any letter case.
#pragma once

#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace brv {

// The names of one category with their lower-case forms, filtered per
// keystroke without sorting or converting the list again.
class FunctionFilter {
 public:
  // "All" lists the transitions first, then every name case-insensitively.
  void setCategory(const std::string& category);
  const std::string& category() const { return category_; }
  // The names that contain the filter (trimmed, any case), in order.
  std::vector<const std::string*> matching(const QString& filter) const;

 private:
  std::string category_;
  std::vector<std::string> names_;
  std::vector<std::string> lower_;
};

// The chosen name, or an empty text when cancelled. `current` is selected
// when listed; its help shows even when it is not.
std::string pickFunction(QWidget* parent, const std::string& current);

}  // namespace brv
