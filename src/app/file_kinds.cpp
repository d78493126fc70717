/*
 * Decodes the head of a file to text, recognises it by how it opens, and decides whether a
 * function of a given kind may read it. remoteKindRefusal drives the path: it reads the head,
 * keptDocumentOf classifies it through headText and, for markup, rootElement, and kindReads
 * compares the result with the caller's kind. Nothing is kept between calls but the compiled
 * patterns. A head that isn't recognised counts as None, which every kind may read.
 */
#include "app/file_kinds.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace brv {

namespace {

// Enough of a file to find its root element past a long prolog.
constexpr qint64 kHeadBytes = 64 * 1024;

QString headText(const QByteArray& head) {
  if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
    const bool little = head.startsWith("\xFF\xFE");
    QString text;
    // Starts past the two mark bytes and takes whole pairs, so an odd last byte is dropped.
    // Little-endian 3C 00 gives 0x3C, '<', as does big-endian 00 3C.
    for (qsizetype i = 2; i + 1 < head.size(); i += 2) {
      const auto a = static_cast<unsigned char>(head[i]);
      const auto b = static_cast<unsigned char>(head[i + 1]);
      text += QChar(static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b));
    }
    return text;
  }
  QString text = QString::fromUtf8(head);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

// The name of the first element, past the XML declaration, processing
// instructions, comments and a document type.
QString rootElement(const QString& text) {
  qsizetype at = 0;
  const qsizetype n = text.size();
  while (at < n) {
    while (at < n && text[at].isSpace()) ++at;
    if (at >= n || text[at] != QLatin1Char('<')) return {};
    // Tested before the plain "<!" below, which would match too and end at the first '>' inside
    // the comment.
    if (text.mid(at, 4) == QLatin1String("<!--")) {
      const qsizetype end = text.indexOf(QLatin1String("-->"), at + 4);
      if (end < 0) return {};
      at = end + 3;
    } else if (text.mid(at, 2) == QLatin1String("<?") || text.mid(at, 2) == QLatin1String("<!")) {
      const qsizetype end = text.indexOf(QLatin1Char('>'), at + 2);
      if (end < 0) return {};
      at = end + 1;
    } else {
      qsizetype end = at + 1;
      while (end < n && !text[end].isSpace() && text[end] != QLatin1Char('>') &&
             text[end] != QLatin1Char('/'))
        ++end;
      // For `<?xml version="1.0"?><XML a="1">` the first pass skips the declaration and this
      // returns `XML`; a namespace prefix would stay part of the name.
      return text.mid(at + 1, end - at - 1);
    }
  }
  return {};
}

}  // namespace

KeptDocument keptDocumentOf(const QByteArray& head) {
  const QString text = headText(head).trimmed();
  if (text.startsWith(QLatin1String("-----BEGIN")) &&
      text.contains(QLatin1String("PRIVATE KEY-----")))
    return KeptDocument::PrivateKey;
  if (text.startsWith(QLatin1Char('<'))) {
    const QString root = rootElement(text);
    if (root == QLatin1String("XML")) return KeptDocument::ZaroPreset;
    if (root == QLatin1String("configuration")) return KeptDocument::ZaroSettings;
    return KeptDocument::None;
  }
  if (text.startsWith(QLatin1Char('{'))) {
    static const QRegularExpression preset(QStringLiteral(R"("format"\s*:\s*"Brivane-preset")"));
    if (preset.match(text).hasMatch()) return KeptDocument::Preset;
    // The credential file: one object of item names ("web.password",
    // "stream.key", "preset.<ref>", ...) and their values.
    static const QRegularExpression item(QStringLiteral(R"(^\{\s*"[A-Za-z]+\.[^"]*"\s*:\s*")"));
    // The first name must have letters and then a dot, and its value must be a string:
    // `{"web.password": "` matches, `{"title": "` does not.
    if (item.match(text).hasMatch()) return KeptDocument::Credentials;
  }
  return KeptDocument::None;
}

bool kindReads(const std::string& kind, KeptDocument document) {
  switch (document) {
    case KeptDocument::None:
      return true;
    case KeptDocument::Preset:
    case KeptDocument::ZaroPreset:
      return kind == "preset";
    case KeptDocument::ZaroSettings:
      return kind == "zAro settings file" || kind == "zAro shortcuts file";
    // No kind reads these two, whatever its name, so a remote caller is always refused them.
    case KeptDocument::Credentials:
    case KeptDocument::PrivateKey:
      return false;
  }
  return false;
}

QString remoteKindRefusal(const QString& path, const std::string& kind) {
  // Regular files only: a FIFO put in its place would block the open.
  if (!QFileInfo(path).isFile()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const KeptDocument document = keptDocumentOf(file.read(kHeadBytes));
  if (kindReads(kind, document)) return {};
  // Indexed by the enum's value, so the order must follow KeptDocument. The first entry is never
  // shown, since kindReads passes None.
  static const char* const names[] = {"",
                                      "a preset",
                                      "a zAro preset",
                                      "a zAro settings file",
                                      "a credential file",
                                      "a private key"};
  // A kind of "script" on a zAro preset gives "the file is a zAro preset, not a script".
  return QStringLiteral("the file is %1, not a %2")
      .arg(QLatin1String(names[static_cast<int>(document)]),
           QString::fromStdString(kind.empty() ? std::string("file of its kind") : kind));
}

}  // namespace brv
