// The application's style sheet and colour theme.
#pragma once

#include <QString>
#include <string>

namespace brv::theme {

QString styleSheet();
void applyTheme(const std::string& theme, const std::string& previewColour,
                const std::string& outputColour);

}  // namespace brv::theme
