// Import and Export of the add menu of the Data Sources window: the file
// dialogs, the store update and the messages around the exchange file.
#pragma once

class QWidget;

namespace brv::datasources {

// Asks for an exchange file and adds its sources in one store update; their
// locations are listed and read only when the operator answers "Load now".
void importDataSourcesFile(QWidget* parent);
// Asks for a file name and writes every source's settings there.
void exportDataSourcesFile(QWidget* parent);

}  // namespace brv::datasources
