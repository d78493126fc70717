// The per-user install of the Brivane Audio devices: the files for both
// sound servers (against golden copies), the user's own default.pa, folders
// that cannot be written, foreign and older files, and the status texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "audio/pulse/vaudio_install.h"
#include "test_support.h"

namespace brv {

using vaudio::ServerKind;

namespace {

// A missing file reads the same as an empty one, so tests that must tell the two apart use
// exists().
std::string readAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// A throwaway home folder for one test, deleted when it goes out of scope. dir must stay declared
// before env, because members are initialised in that order and env takes its paths from dir.
struct Home {
  QTemporaryDir dir;
  vaudio::InstallEnv env{dir.path().toStdString(), dir.path().toStdString() + "/xdg"};
  // Reads the install state from disk afresh on each call. loaded is preset to true so that the
  // status text shows the version; with false the same install reads "Installed, not loaded".
  vaudio::Status status(ServerKind kind) const {
    vaudio::Status s;
    s.loaded = true;
    vaudio::fillInstallStatus(s, kind, env);
    return s;
  }
};

}  // namespace

// A change to the generated text needs the matching change in the golden copy.
TEST(VaudioInstall, FilesMatchTheirGoldenCopies) {
  EXPECT_EQ(vaudio::installText(ServerKind::PulseAudio),
            readAll(test::dataPath("brivane-audio.pa").toStdString()));
  EXPECT_EQ(vaudio::installText(ServerKind::PipeWire),
            readAll(test::dataPath("brivane-audio.conf").toStdString()));
  // Writer and reader must agree: the text just generated has to be read back as complete and of
  // the current version.
  for (ServerKind kind : {ServerKind::PulseAudio, ServerKind::PipeWire}) {
    const auto info = vaudio::readInstallText(kind, vaudio::installText(kind));
    EXPECT_EQ(info.version, vaudio::kInstallVersion);
    EXPECT_TRUE(info.complete);
  }
}

TEST(VaudioInstall, PathsAreTheUsersOwn) {
  const vaudio::InstallEnv env{"/home/u", "/cfg"};
  EXPECT_EQ(vaudio::installPath(ServerKind::PipeWire, env), "/cfg/pipewire/pipewire.conf.d/brivane-audio.conf");
  // An empty configHome falls back to .config under the home folder.
  EXPECT_EQ(vaudio::installPath(ServerKind::PipeWire, {"/home/u", ""}),
            "/home/u/.config/pipewire/pipewire.conf.d/brivane-audio.conf");
  // PulseAudio reads its user scripts under HOME, whatever XDG_CONFIG_HOME says.
  EXPECT_EQ(vaudio::installPath(ServerKind::PulseAudio, env), "/home/u/.config/pulse/brivane-audio.pa");
  EXPECT_EQ(vaudio::pulseDefaultScript(env), "/home/u/.config/pulse/default.pa");
  EXPECT_EQ(vaudio::kindOfServer("pulseaudio 16.1"), ServerKind::PulseAudio);
  // PipeWire's PulseAudio-compatible server has both names in its string, so finding "PulseAudio"
  // is not enough to decide; the mention of PipeWire has to win.
  EXPECT_EQ(vaudio::kindOfServer("PulseAudio (on PipeWire 0.3.65) 15.0.0"), ServerKind::PipeWire);
}

// Starts with no default.pa, so the install has to write that script as well as the device file,
// and the removal has to take both away.
TEST(VaudioInstall, PulseInstallCreatesDefaultScriptAndRemoveUndoesIt) {
  Home home;
  EXPECT_EQ(vaudio::statusText(home.status(ServerKind::PulseAudio)), "Not installed");
  const auto r = vaudio::installDevices(ServerKind::PulseAudio, home.env);
  ASSERT_TRUE(r.ok) << r.error;
  // An empty lineToAdd means that nothing is left for the user to do by hand.
  EXPECT_TRUE(r.lineToAdd.empty());
  const std::string script = readAll(vaudio::pulseDefaultScript(home.env));
  // rfind with position 0 can match only at the very start, so this is a "starts with" check. The
  // system script must be included first, since PulseAudio reads a user's default.pa in place of
  // the system one and would otherwise lose its normal set-up.
  EXPECT_EQ(script.rfind(".include /etc/pulse/default.pa\n", 0), 0u);
  EXPECT_NE(script.find(vaudio::pulseIncludeLine(home.env) + "\n"), std::string::npos);
  auto s = home.status(ServerKind::PulseAudio);
  EXPECT_TRUE(s.installed);
  EXPECT_EQ(s.installedPath, vaudio::installPath(ServerKind::PulseAudio, home.env));
  EXPECT_EQ(vaudio::statusText(s), "Installed (1)");
  EXPECT_EQ(vaudio::installButtonText(s), "Reinstall…");
  // Only the flag in this copy changes; the files stay as they are, which shows that statusText
  // works from the Status alone.
  s.loaded = false;
  EXPECT_EQ(vaudio::statusText(s), "Installed, not loaded");
  // Nothing lands under XDG_CONFIG_HOME for PulseAudio.
  EXPECT_FALSE(QDir(QString::fromStdString(home.env.configHome)).exists());

  ASSERT_TRUE(vaudio::removeDevices(ServerKind::PulseAudio, home.env).ok);
  // s was taken before the removal and so still holds the path to look for.
  EXPECT_FALSE(exists(s.installedPath));
  EXPECT_FALSE(exists(vaudio::pulseDefaultScript(home.env)));  // it held only what the install wrote
  EXPECT_EQ(vaudio::statusText(home.status(ServerKind::PulseAudio)), "Not installed");
  EXPECT_EQ(vaudio::installButtonText(home.status(ServerKind::PulseAudio)), "Install Brivane Audio…");
}

// Here default.pa exists before the install, which must then leave it byte for byte as it was and
// hand the missing line to the caller.
TEST(VaudioInstall, UsersOwnDefaultScriptIsLeftAlone) {
  Home home;
  const std::string own = ".include /etc/pulse/default.pa\nload-module module-echo-cancel\n";
  ASSERT_TRUE(test::writeFile(QString::fromStdString(vaudio::pulseDefaultScript(home.env)), QByteArray::fromStdString(own)));
  const auto r = vaudio::installDevices(ServerKind::PulseAudio, home.env);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.lineToAdd, ".include " + home.env.home + "/.config/pulse/brivane-audio.pa");
  EXPECT_EQ(readAll(vaudio::pulseDefaultScript(home.env)), own);
  // Installed depends on the device file, not on whether the user's script includes it yet.
  EXPECT_TRUE(home.status(ServerKind::PulseAudio).installed);
  // Once the user added the line, installing again asks nothing.
  test::writeFile(QString::fromStdString(vaudio::pulseDefaultScript(home.env)),
                  QByteArray::fromStdString(own + r.lineToAdd + "\n"));
  // The install finds its include line in the user's script, so lineToAdd comes back empty
  // although the script is not its own.
  EXPECT_TRUE(vaudio::installDevices(ServerKind::PulseAudio, home.env).lineToAdd.empty());
  // Removing keeps the user's script and says which line to take out.
  const auto removed = vaudio::removeDevices(ServerKind::PulseAudio, home.env);
  EXPECT_TRUE(removed.ok);
  EXPECT_EQ(removed.lineToAdd, r.lineToAdd);
  EXPECT_EQ(readAll(vaudio::pulseDefaultScript(home.env)), own + r.lineToAdd + "\n");
}

TEST(VaudioInstall, PipeWireInstallWritesOneDropIn) {
  Home home;
  const auto r = vaudio::installDevices(ServerKind::PipeWire, home.env);
  ASSERT_TRUE(r.ok) << r.error;
  const auto s = home.status(ServerKind::PipeWire);
  EXPECT_TRUE(s.installed);
  EXPECT_EQ(readAll(s.installedPath), vaudio::installText(ServerKind::PipeWire));
  // PipeWire reads the files in pipewire.conf.d by itself, so no include line and no PulseAudio
  // script are needed.
  EXPECT_FALSE(exists(vaudio::pulseDefaultScript(home.env)));
  EXPECT_TRUE(vaudio::removeDevices(ServerKind::PipeWire, home.env).ok);
  EXPECT_FALSE(exists(s.installedPath));
}

// Runs both kinds of obstacle against both servers. A failed install must report the folder and
// leave nothing half written behind.
TEST(VaudioInstall, UnwritableConfigFolderWritesNothing) {
  // A read-only folder (root writes there all the same), and a file where
  // the server's folder should be.
  for (const bool readOnly : {true, false}) {
    if (readOnly && ::geteuid() == 0) continue;
    for (ServerKind kind : {ServerKind::PulseAudio, ServerKind::PipeWire}) {
      Home home;
      // Without this PipeWire would write under the xdg folder and miss the obstacle; now both
      // servers aim below the same .config.
      home.env.configHome.clear();
      const QString config = QString::fromStdString(home.env.home + "/.config");
      ASSERT_TRUE(QDir().mkpath(config));
      // A plain file with the name of the server's folder, so that folder cannot be created.
      const QString blocker = config + (kind == ServerKind::PulseAudio ? "/pulse" : "/pipewire");
      if (readOnly)
        ASSERT_EQ(::chmod(config.toLocal8Bit().constData(), 0555), 0);
      else
        ASSERT_TRUE(test::writeFile(blocker, "not a folder"));
      const auto r = vaudio::installDevices(kind, home.env);
      EXPECT_FALSE(r.ok);
      // The blocker's path begins with the .config path, so this one check fits both kinds of
      // obstacle.
      EXPECT_NE(r.error.find(config.toStdString()), std::string::npos) << r.error;
      // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
      // would also be caught.
      const QStringList left = QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
      EXPECT_EQ(left, readOnly ? QStringList() : QStringList{QFileInfo(blocker).fileName()});
      EXPECT_FALSE(home.status(kind).installed);
      ::chmod(config.toLocal8Bit().constData(), 0755);
    }
  }
}

// A file at the right path counts as installed only if its content is recognised; an older version
// still counts, a changed or unmarked one does not.
TEST(VaudioInstall, OlderAndForeignFiles) {
  Home home;
  const std::string path = vaudio::installPath(ServerKind::PulseAudio, home.env);
  std::string text = vaudio::installText(ServerKind::PulseAudio);
  // The substring starts at the newline itself, so only the first line is exchanged and the
  // devices below it stay the same.
  const std::string older = "# Brivane Audio devices, version 0" + text.substr(text.find('\n'));
  ASSERT_TRUE(test::writeFile(QString::fromStdString(path), QByteArray::fromStdString(older)));
  auto s = home.status(ServerKind::PulseAudio);
  EXPECT_TRUE(s.installed);
  EXPECT_EQ(s.installedVersion, "0");
  EXPECT_EQ(vaudio::statusText(s), "Installed (0)");
  // The file's version, 0, differs from the current one, so the button offers an update where an
  // equal version gives "Reinstall…".
  EXPECT_EQ(vaudio::installButtonText(s), "Update…");

  struct Case {
    const char* what;
    std::string text;
  };
  std::string renamed = text;
  // 22 is the length of "sink_name=brivane_in_3". If the generated text lost that name, find would
  // give npos and replace would throw.
  renamed.replace(renamed.find("sink_name=brivane_in_3"), 22, "sink_name=my_own_sink");
  // Each text spoils one thing: a device's sink name, the version line, the number within that
  // line, or the whole content. Here the substring starts after the newline, so the old first line
  // is gone completely.
  const Case foreign[] = {
      {"another sink name", renamed},
      {"no version line", text.substr(text.find('\n') + 1)},
      {"an empty version", "# Brivane Audio devices, version \n" + text.substr(text.find('\n') + 1)},
      {"empty", ""},
  };
  // Each pass overwrites the same path, so the file is there each time and only its content can
  // make the status "Not installed".
  for (const Case& c : foreign) {
    ASSERT_TRUE(test::writeFile(QString::fromStdString(path), QByteArray::fromStdString(c.text)));
    s = home.status(ServerKind::PulseAudio);
    EXPECT_FALSE(s.installed) << c.what;
    EXPECT_EQ(vaudio::statusText(s), "Not installed") << c.what;
  }
}

}  // namespace brv
