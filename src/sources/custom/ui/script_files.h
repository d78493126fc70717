// The scripts a Custom input can run, as its pages offer them: the
// processing sizes and their texts, choosing a .py file, editable copies
// of the examples in the user's scripts folder, and opening a script in
// the system's editor.
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace brv::custom {

// The prefix of a stored script reference that names one of the example
// scripts.
inline const QString kExample = QStringLiteral("example:");

// "Full", "Half", "Third", "Quarter".
const QStringList& sizeNames();
QString sizeLabel(const QString& size);
// The size names with their texts, "Half" selected.
void fillSizes(QComboBox& list);

// The file dialog of the pages: a .py file from the user's scripts folder;
// empty when cancelled. A file the operator chose here is approved to run.
QString browseScript(QWidget* parent);
// Copies the file into the user's scripts folder under the first free name
// ("blur.py", "blur 2.py", ...), writable by the owner; the copy is
// approved to run. An error box and an empty text when it cannot.
QString makeEditableCopy(const QString& source);
// Opens the file with the system's default application.
void openScript(const QString& path);

}  // namespace brv::custom
