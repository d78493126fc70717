// The harness's hooks into the automation windows: the window ids
// "click:<name>" click the visible button of that object name;
// "select:<name>#<i>" select row i of the visible table or list of that
// name. A hidden widget, or a list with too few rows, is left alone.
#pragma once

#include <QString>
#include <QStringList>

namespace brv::automation {

void registerClickHooks(const QStringList& names);
void registerSelectHooks(const QString& name, int count);

}  // namespace brv::automation
