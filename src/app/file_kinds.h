// What a file a remote caller names holds, judged by its first bytes rather
// than by its name: the documents that keep secrets, in the clear for
// another program (a zAro preset or settings export carries the stream key
// and the RTMP password) or for this one (presets, the credential file, a
// private key). A function that reads files of one kind reads those
// documents only when they are its kind, so a teleprompter script, a CSV
// or a picture read by a remote caller is never one of them.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace brv {

enum class KeptDocument {
  None,          // nothing recognised: text, media, pictures, ...
  Preset,        // this program's preset
  ZaroPreset,    // a zAro preset (XML under <XML>)
  ZaroSettings,  // a zAro settings file (XML under <configuration>)
  Credentials,   // a credential file of this program
  PrivateKey,    // a PEM private key
};

// The document the first bytes of a file make it (a UTF-8 or UTF-16 byte
// order mark and leading white space skipped).
KeptDocument keptDocumentOf(const QByteArray& head);

// Whether a function that reads files of `kind` (a PathParameter's kind:
// "preset", "zAro settings file", "script", ...) reads the document.
bool kindReads(const std::string& kind, KeptDocument document);

// For a remote caller's file: empty when a function of `kind` may read it,
// else the reason for the log. Reads the file's first bytes; a file that
// cannot be read passes (the function's own open reports it).
QString remoteKindRefusal(const QString& path, const std::string& kind);

}  // namespace brv
