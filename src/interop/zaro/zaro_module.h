// The zAro interop module: the zAro settings and shortcut file formats of
// the Settings window and the named functions ZaroImportSettings,
// ZaroExportSettings, ZaroOpenPresetNoCache, ZaroWriteReport and
// ZaroImportShortcuts. The import report window is the module "zaro_ui".
#pragma once

#include <QString>

namespace brv {
struct ModuleContext;
}

namespace brv::zaro {

void init(ModuleContext& context);
void shutdown();

// True only while ZaroOpenPresetNoCache opens a preset: a zAro preset is
// then converted even when it carries the system's own state.
bool bypassCache();

// After a zAro preset was read (the preset format calls it): the line
// "[zaro] <path>: <summary>" on standard output and, when media are
// missing or the conversion left remarks, the report window on the next
// turn of the event loop, if the main window exists then.
void announcePresetImport(const QString& path);

// The report file of ZaroWriteReport: the last import report and the notes
// of the last export report, as indented JSON.
QByteArray reportJson();

}  // namespace brv::zaro
