// Loading a data source: the location (a file, a file:// address, an
// http(s) address or an online sheet link) is read and handed to the parser
// of the source's type. The operator's local files complete at once; network
// loads, and every load of a source a remote caller brought in (read and
// parsed on a thread of their own), complete later from the event loop,
// never after `receiver` is gone.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "state/production_records.h"

class QObject;

namespace brv::datasources {

// Content larger than this is refused (files and replies).
constexpr qint64 kMaxContentBytes = 64LL * 1024 * 1024;
// A delimited or plain text larger than this holds more cell text than a
// source may (TableLimits: a byte of text takes at most two of the file,
// its quotes doubled, besides the delimiters), so its reading stops there
// rather than at kMaxContentBytes: a feed past it is never fetched whole,
// at a refresh or at any other load. Markup and workbooks keep the wider
// bound.
constexpr qint64 kMaxTextContentBytes = 20LL * 1024 * 1024;

// The most of `source`'s content read from `location`.
qint64 maxContentBytes(const DataSource& source, const QString& location);
// The longest a network load waits for data.
constexpr int kMaxLoadWaitMs = 30000;

// Tables and an empty error, or no tables and an error for the operator.
using LoadDone = std::function<void(std::vector<DataTable>, QString)>;

// Loads `source` and calls `done` once. `waitMs` bounds how long a network
// load waits for the server (no data for that long fails the load).
void loadDataSource(QObject* receiver, const DataSource& source, LoadDone done,
                    int waitMs = kMaxLoadWaitMs);

// The type dispatch: parses `content` for `source`; `location` decides
// ".xlsx"/".tsv" and names delimited tables. Throws std::exception.
std::vector<DataTable> parseDataSource(const DataSource& source, const QByteArray& content,
                                       const QString& location);

// The CSV export address of an online sheet link or bare document id; empty
// when the document id has characters other than letters, digits, "_", "-".
QString sheetExportAddress(const QString& location);

}  // namespace brv::datasources
