// Readers that turn a document into tables without the delimited-text
// parser: JSON, plain text lines and the chat table. Errors throw
// std::exception with a message for the operator.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "state/production_records.h"

namespace brv::datasources {

// The part of the document at the "path" option, flattened: every array
// member of an object is a table; columns are the dotted leaf paths.
std::vector<DataTable> readJson(const DataSource& source, const QByteArray& content);
// One table "Lines" (column "Text"), one row per non-blank line.
DataTable readText(const QString& text);
// The empty chat table "Chat" (columns "Name", "Message").
DataTable chatTable();

}  // namespace brv::datasources
