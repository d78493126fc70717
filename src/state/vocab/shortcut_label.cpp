/*
 * Builds the label by testing for four known words in a fixed order instead of walking the given
 * list, so repeated or unknown words drop out.
 */
#include "state/vocab/shortcut_label.h"

#include <QStringList>
#include <algorithm>

namespace brv {

QString shortcutLabel(const std::vector<std::string>& modifiers, const QString& key,
                      const QString& separator) {
  const QString join = separator.isEmpty() ? QStringLiteral("+") : separator;
  auto has = [&](const char* name) {
    return std::find(modifiers.begin(), modifiers.end(), name) != modifiers.end();
  };
  QStringList parts;
  if (has("Ctrl")) parts << QStringLiteral("Ctrl");
  if (has("Alt")) parts << QStringLiteral("Alt");
  if (has("Shift")) parts << QStringLiteral("Shift");
  if (has("Meta")) parts << QStringLiteral("Super");
  // Without a key the label ends at the last modifier, with no trailing separator.
  if (!key.isEmpty()) parts << key;
  return parts.join(join);
}

}  // namespace brv
