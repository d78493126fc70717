/*
 * Asks the server which Zoom plug-in it offers, compares that with the installed one, and installs
 * a downloaded ZIP. fetchPluginOffer fills one cached offer, which pluginUpdateAvailable reads.
 * install runs checkZip and then unpackZip on a worker thread and swaps the folders on the GUI
 * thread. The offer has to be fetched first, because checkZip refuses to work without its url and
 * name. These three steps report failure as a text for people and success as an empty one.
 */
#include "meetings/zoom/plugin_offer.h"
#include "state/json_reader.h"

#include <sys/stat.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

#include "app/paths.h"
#include "app/queued_call.h"
#include "meetings/zoom/account.h"
#include "updater/update/feed.h"
#include "updater/update/package_check.h"
#include "updater/update/updater_state.h"
#include "updater/update/version.h"

namespace brv::zoom {

namespace {

// Starts with a slash because it is appended to a folder path. unpackZip looks for this file to
// tell the plug-in from some other ZIP.
const char* kExecutable = "/Brivane Zoom.app/Contents/MacOS/Brivane Zoom";

PluginOffer& cache() {
  static PluginOffer offer;
  return offer;
}

// The added slash matters: "/p/zoom-x" must not count as inside "/p/zoom". root has to be a
// cleaned path already.
bool inside(const QString& root, const QString& path) {
  const QString clean = QDir::cleanPath(path);
  return clean == root || clean.startsWith(root + "/");
}

}  // namespace

QString pluginFolder() { return Paths::dataDir() + "/plugins/zoom"; }

PluginOffer pluginOffer() { return cache(); }

void resetPluginOfferForTests() { cache() = PluginOffer(); }

std::string pluginPlatform() {
  // Any processor other than arm64 counts as x64.
  return QSysInfo::currentCpuArchitecture() == "arm64" ? "linux-arm64" : "linux-x64";
}

// Gives at least three numbers, with 0 for a part that is not a number: "1.2" becomes 1, 2, 0 and
// "1.2b.3" becomes 1, 0, 3. Further parts are kept.
std::vector<int> parseVersion(const std::string& text) {
  std::vector<int> out;
  for (const QString& part : QString::fromStdString(text).split('.')) {
    bool ok = false;
    const int n = part.toInt(&ok, 10);
    out.push_back(ok ? n : 0);
  }
  while (out.size() < 3) out.push_back(0);
  return out;
}

bool versionNewer(const std::string& installed, const std::string& offered) {
  // Vectors compare number by number, so 1.9 is older than 1.10, which a text comparison would get
  // wrong. Equal versions, such as "1.2" and "1.2.0", give false.
  return parseVersion(installed) < parseVersion(offered);
}

bool pluginUpdateAvailable() {
  const PluginCaps caps = pluginCaps();
  // Without a fetched offer or an installed plug-in there is nothing to compare.
  if (cache().version.empty() || !caps.installed) return false;
  return versionNewer(caps.plugin, cache().version);
}

QString pluginLine(const PluginCaps& caps) {
  if (!caps.installed) return "Zoom Plugin for Brivane is not installed";
  return QString("Zoom Plugin %1 \u00B7 %2")
      .arg(QString::fromStdString(caps.plugin),
           caps.sdk.empty() ? QString("no Zoom SDK (simulated meetings only)")
                            : "Zoom Meeting SDK " + QString::fromStdString(caps.sdk));
}

// Fills either the offer's fields or its error. Status 0 stands for no answer at all, so only then
// is the transport's text used.
PluginOffer readOffer(int status, const nlohmann::json& answer, const QString& transport) {
  PluginOffer offer;
  if (status == 200) {
    nlohmann::json plugin, platform;
    if (answer.is_object() && answer.contains("plugins") && answer["plugins"].is_object() &&
        answer["plugins"].contains("zoom"))
      plugin = answer["plugins"]["zoom"];
    // A missing plug-in or platform leaves this null, and text() turns that into an empty url. The
    // one test on the url below therefore covers every gap in the answer.
    if (plugin.is_object() && plugin.contains(pluginPlatform()))
      platform = plugin[pluginPlatform()];
    auto text = [](const nlohmann::json& o, const char* key) {
      return o.is_object() && o.contains(key) && o[key].is_string() ? o[key].get<std::string>()
                                                                    : std::string();
    };
    if (text(platform, "url").empty()) {
      offer.error = "The Brivane server has no Zoom Plugin for this computer yet";
    } else {
      offer.version = text(plugin, "version");
      offer.url = text(platform, "url");
      offer.sha256 = QString::fromStdString(text(platform, "sha256")).toLower().toStdString();
      offer.size = updater::entrySize(platform);
      if (offer.size < 0) offer.size = 0;
      offer.name = updater::downloadName(platform).toStdString();
      offer.entry = platform;
    }
  } else if (status != 0) {
    offer.error = "The Brivane server answered " + std::to_string(status);
  } else {
    offer.error = "No answer from the Brivane server: " + transport.toStdString();
  }
  return offer;
}

void fetchPluginOffer(std::function<void(PluginOffer)> done) {
  const QJsonObject body{{"version", updater::appVersion()},
                         {"platform", QString::fromStdString(pluginPlatform())}};
  // Worked out before the call, so it describes the server that was asked even if the base address
  // changes before the answer.
  const bool loopback = updater::isLoopback(QUrl(updater::baseUrl()));
  serverCall(
      "/api/v1/update", body, [done, loopback](int status, QJsonObject answer, QString transport) {
        // Goes through text to get from Qt's JSON type to the one readOffer takes.
        const nlohmann::json parsed =
            brv::readJson(QJsonDocument(answer).toJson().toStdString());
        PluginOffer offer = readOffer(status, parsed, transport);
        offer.loopback = loopback;
        // Failed answers are cached too. They carry no version, so pluginUpdateAvailable gives
        // false after one.
        cache() = offer;
        if (done) done(offer);
      });
}

QString checkZip(const QString& zipPath, const PluginOffer& offer) {
  if (offer.url.empty() || offer.name.empty())
    return "The Brivane server's offer is needed to check a Zoom Plugin ZIP";
  QFile file(zipPath);
  if (!file.open(QIODevice::ReadOnly)) return "Cannot read " + QDir::toNativeSeparators(zipPath);
  updater::PackageDigest digest(offer.size);
  // Reads 1 MiB (1 << 20 bytes) at a time, so the ZIP is never held in memory whole. An empty
  // block means a read error and ends a loop that atEnd() might not; the digest can end it as well
  // by refusing a block.
  while (!file.atEnd()) {
    const QByteArray block = file.read(1 << 20);
    if (block.isEmpty() || !digest.add(block.constData(), block.size())) break;
  }
  if (digest.oversize()) return "The download is damaged (size or SHA-256 differs): try again.";
  const QString hex = digest.finish();
  // Only Good returns an empty text. Unsigned leaves the switch and reaches the refusal at the
  // end, as would any verdict without a case here.
  switch (updater::checkPackage(offer.entry, QString::fromStdString(offer.name), digest.received(),
                                hex, updater::trustedKeys(offer.loopback))) {
    case updater::PackageVerdict::Good:
      return {};
    case updater::PackageVerdict::Damaged:
      return "The download is damaged (size or SHA-256 differs): try again.";
    case updater::PackageVerdict::Unsigned:
      break;
  }
  return "The Zoom Plugin is not signed by Brivane: it was not installed.";
}

QString unpackZip(const QString& zipPath, const QString& staging) {
  // Leftovers of an earlier attempt must not mix with the new files.
  QDir(staging).removeRecursively();
  if (!QDir().mkpath(staging)) return "Unpacking failed: cannot make " + staging;
  const QString root = QDir::cleanPath(QFileInfo(staging).absoluteFilePath());
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
  if (!archive) return "Unpacking failed: not a ZIP archive";
  QString failure;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // Testing failure here also stops the loop after a link that could not be made, since that path
  // uses continue and not break.
  for (zip_int64_t i = 0; i < count && failure.isEmpty(); ++i) {
    const QString name = QString::fromUtf8(zip_get_name(archive, i, 0));
    const QString target = QDir::cleanPath(root + "/" + name);
    // Looks at the name as written and at where it would land. Only a whole ".." part is refused,
    // so "a/../b" fails while "a..b" passes. An entry whose name libzip cannot give arrives as an
    // empty string and is refused too.
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\') ||
        name.split('/').contains("..") || !inside(root, target)) {
      failure = "Unpacking failed: the entry \"" + name + "\" lies outside the plug-in folder";
      break;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, i, 0, &opsys, &attributes);
    // Archives made on Unix keep the file mode in the upper 16 bits: 0x81ED0000 gives octal
    // 100755, a regular executable file. For other systems the mode is 0, so the entry is neither
    // a link nor executable.
    const mode_t mode = opsys == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
    if (name.endsWith('/')) {
      QDir().mkpath(target);
      continue;
    }
    // A ZIP need not list a folder before the files in it.
    QDir().mkpath(QFileInfo(target).path());
    zip_file_t* in = zip_fopen_index(archive, i, 0);
    if (!in) {
      failure = "Unpacking failed: cannot read \"" + name + "\"";
      break;
    }
    QByteArray bytes;
    char buffer[65536];
    zip_int64_t got;
    while ((got = zip_fread(in, buffer, sizeof buffer)) > 0) bytes.append(buffer, int(got));
    zip_fclose(in);
    // zip_fread ends with 0 at the end of the entry and with a negative value on an error.
    if (got < 0) {
      failure = "Unpacking failed: \"" + name + "\" is damaged";
      break;
    }
    // The content of a link entry is its destination, taken relative to the link's own folder. For
    // a link "a/l", "../b" stays inside the root and "../../b" does not.
    if (S_ISLNK(mode)) {
      const QString link = QString::fromUtf8(bytes);
      const QString resolved = QDir::cleanPath(QFileInfo(target).path() + "/" + link);
      if (link.startsWith('/') || !inside(root, resolved)) {
        failure = "Unpacking failed: the link \"" + name + "\" leads outside the plug-in folder";
        break;
      }
      if (!QFile::link(link, target)) failure = "Unpacking failed: cannot make \"" + name + "\"";
      continue;
    }
    QFile out(target);
    // A short write, as on a full disk, counts as a failure.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
      failure = "Unpacking failed: cannot write \"" + name + "\"";
      break;
    }
    out.close();
    // Of the stored mode only the right to execute is carried over, and only for the owner.
    if (mode & 0111)
      out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
  }
  // Every failure in the loop leaves by way of this line, so the archive is closed on each path.
  zip_close(archive);
  if (failure.isEmpty() && !QFileInfo(staging + kExecutable).isFile())
    failure = "This ZIP is not the Zoom Plugin for Brivane";
  // A staging folder left by this function is therefore complete or not there at all.
  if (!failure.isEmpty()) QDir(staging).removeRecursively();
  return failure;
}

void install(const QString& zipPath, const PluginOffer& offer, QObject* context,
             std::function<void(QString)> done) {
  const QString target = pluginFolder();
  // Next to the target, so the swap is a rename within one parent folder and not a copy.
  const QString staging = target + ".new";
  QPointer<QObject> guard(context);
  // Everything is captured by value because install returns while the thread is still running.
  QThread* thread = QThread::create([zipPath, offer, target, staging, guard, done] {
    QString result = checkZip(zipPath, offer);
    if (result.isEmpty()) result = unpackZip(zipPath, staging);
    queueCall(qApp, [guard, done, result, target, staging] {
      if (!guard) return;  // the dialog closed meanwhile
      if (!result.isEmpty()) {
        done(result);
        return;
      }
      // The running plug-in is stopped before its folder is moved away.
      stopPluginProcess();
      // The old plug-in waits aside until the new one has answered.
      const QString aside = target + ".old";
      // An old folder left over from before would make the rename below fail.
      QDir(aside).removeRecursively();
      const bool hadOld = QFileInfo(target).exists();
      if (hadOld && !QDir().rename(target, aside)) {
        done("Cannot replace " + QDir::toNativeSeparators(target));
        return;
      }
      if (!QDir().rename(staging, target)) {
        // Puts the old plug-in back, so a failed swap leaves the former one in place.
        if (hadOld) QDir().rename(aside, target);
        done("Cannot replace " + QDir::toNativeSeparators(target));
        return;
      }
      // Has to come before pluginCaps(), whose answer decides whether the new plug-in stays.
      pluginInstalled();
      if (!pluginCaps().installed) {
        QDir(target).removeRecursively();
        if (hadOld) QDir().rename(aside, target);
        // Called again after the rollback, so that the capabilities describe the restored plug-in,
        // or none, and not the rejected one.
        pluginInstalled();
        done("The plug-in does not start on this computer");
        return;
      }
      QDir(aside).removeRecursively();
      done({});
    });
  });
  // The thread object has no parent and deletes itself once it has finished.
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

}  // namespace brv::zoom
