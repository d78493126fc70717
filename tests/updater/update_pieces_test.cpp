// The updater's pieces one by one: versions, the check's reply, addresses,
// package names, digests and signatures, release notes, the upgrade marker
// and the restart arguments.
#include <QLocale>

#include "update_test_support.h"
#include "updater/update/feed.h"
#include "updater/update/install_plan.h"
#include "updater/update/package_check.h"
#include "updater/update/release_notes.h"
#include "updater/update/version.h"

namespace brv::updater {
namespace {

using nlohmann::json;

// A version string is read as integers and padded with zeros to three parts, and the two lists are
// compared from the left. When one list is the start of the other, the longer one counts as newer.
TEST(UpdateVersions, ComparesAsListsOfIntegers) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  const Case cases[] = {
      {"1.0.40", "1.0.39", true},   {"1.1", "1.0.39", true},      {"1.0.39.1", "1.0.39", true},
      {"1.0.39.0", "1.0.39", true}, {"1.0", "1.0.0", false},      {"1.0.0", "1.0", false},
      {"1.0", "1.0.39", false},     {"v1.0.40", "1.0.39", false}, {"", "1.0.39", false},
      {"1.0.39", "1.0.39", false},  {"1..40", "1.0.39", true},    {"99999999999.0", "0.1", false},
      {"1.0.39", "", true},         {"-1.0.0", "0.0.0", false},   {"2", "1.9.9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
  EXPECT_EQ(versionNumbers("1.0"), (std::vector<int>{1, 0, 0}));
  // A part that is not purely a number becomes 0 as a whole: "v1" gives 0, not 1. That is why
  // "v1.0.40" is not newer than "1.0.39" in the table above.
  EXPECT_EQ(versionNumbers("v1.0.40"), (std::vector<int>{0, 0, 40}));
  EXPECT_TRUE(platformName() == "linux-x64" || platformName() == "linux-arm64");
}

TEST(UpdateFeed, RequestAndAddresses) {
  EXPECT_EQ(requestBody("1.0.39", "linux-x64"),
            QByteArray(R"({"version":"1.0.39","platform":"linux-x64"})"));
  // The trailing slash of the base address must not be doubled when the path is appended.
  EXPECT_EQ(checkUrl("https://up.example.org/"), QUrl("https://up.example.org/api/v1/update"));
  // A feed setting of blanks alone gives an empty URL instead of a bare path.
  EXPECT_TRUE(checkUrl("  ").isEmpty());
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://up.example.org", true},     {"http://up.example.org", false},
      {"http://127.0.0.1:8080/x", true},    {"http://127.5.5.5/x", true},
      {"http://localhost:9/x", true},       {"http://[::1]:9/x", true},
      {"ftp://127.0.0.1/x", false},         {"file:///tmp/x", false},
      {"http://10.0.0.1/x", false},         {"not an address", false},
  };
  for (const Case& c : cases) EXPECT_EQ(addressAllowed(QUrl(c.url)), c.allowed) << c.url;
}

TEST(UpdateFeed, ReadsTheReply) {
  const json file = {{"name", "p.tar.gz"}, {"url", "https://x/p.tar.gz"}, {"size", 3}};
  // Builds a reply with status 200 and no transport error around the given version and files. The
  // files argument is an object keyed by platform; the changelog is an empty array unless a case
  // passes one.
  auto reply = [&](const char* version, json files, json changelog = json::array()) {
    json doc = {{"version", version}, {"date", "2026-12-20"}, {"page", "p"},
                {"files", files},     {"changelog", changelog}};
    return CheckReply{200, QByteArray::fromStdString(doc.dump()), {}};
  };
  using Kind = CheckOutcome::Kind;
  struct Case {
    CheckReply reply;
    Kind kind;
    QString message;
  };
  // Two things must hold for Available: the version is newer than 1.0.39, and the entry for
  // linux-x64 is usable. An entry with a name but no address counts as no package. "v1.0.40" reads
  // as 0.0.40 and so ends as up to date. Status 0 puts the transport's error text into the
  // message, while 404 has a fixed text.
  const Case cases[] = {
      {reply("1.0.40", {{"linux-x64", file}}), Kind::Available, ""},
      {reply("1.0.39.0", {{"linux-x64", file}}), Kind::Available, ""},
      {reply("1.0.40", {{"linux-arm64", file}}), Kind::NotAvailable,
       "Brivane 1.0.40 has no package for this computer yet"},
      {reply("1.0.39", {{"linux-x64", file}}), Kind::NotAvailable, "Brivane 1.0.39 is up to date"},
      {reply("v1.0.40", {{"linux-x64", file}}), Kind::NotAvailable, "Brivane 1.0.39 is up to date"},
      {reply("1.0.40", {{"linux-x64", json{{"name", "p"}}}}), Kind::NotAvailable,
       "Brivane 1.0.40 has no package for this computer yet"},
      {CheckReply{404, "nope", {}}, Kind::Failed, "No update information is available."},
      {CheckReply{0, {}, "Connection refused"}, Kind::Failed,
       "Unable to check for updates: Connection refused"},
      {CheckReply{200, "not json", {}}, Kind::NotAvailable, "Brivane 1.0.39 is up to date"},
  };
  for (const Case& c : cases) {
    const CheckOutcome out = readCheckReply(c.reply, "1.0.39", "linux-x64");
    EXPECT_EQ(out.kind, c.kind) << c.reply.body.toStdString();
    EXPECT_EQ(out.message, c.message);
  }
  // json::array keeps the one-entry history a list, so the size checked below is 1.
  const CheckOutcome found =
      readCheckReply(reply("1.0.40", {{"linux-x64", file}}, json::array({{{"version", "1.0.40"}}})),
                     "1.0.39", "linux-x64");
  EXPECT_EQ(found.release.version, "1.0.40");
  EXPECT_EQ(found.release.date, "2026-12-20");
  // The platform's entry is handed on unchanged, since its name, address and size are needed for
  // the download.
  EXPECT_EQ(found.release.file, file);
  EXPECT_EQ(found.changelog.size(), 1u);
  EXPECT_TRUE(readCheckReply(reply("1.0.40", {}), "1.0.39", "linux-x64").changelog.empty());
}

TEST(UpdatePackage, DownloadNamesKeepOnlySafeCharacters) {
  struct Case {
    json entry;
    const char* name;
  };
  // The name is cut to its last path segment, and a missing or empty name falls back to the
  // address. The address is percent-decoded before the cut and its query dropped, so
  // "..%2F..%2Fetc%2Fpasswd" yields "passwd" and "%2E%2E" becomes "..", which is refused. A space,
  // backslash, "$" or non-ASCII letter refuses the whole name instead of being stripped out.
  // Refusal is an empty string.
  const Case cases[] = {
      {{{"name", "Brivane-1.0.40-linux-x64.tar.gz"}}, "Brivane-1.0.40-linux-x64.tar.gz"},
      {{{"name", "a/b/../c/Brivane_2.tar.gz"}}, "Brivane_2.tar.gz"},
      {{{"name", ""}, {"url", "https://x/dl/Brivane%2D1.tar.gz?x=1"}}, "Brivane-1.tar.gz"},
      {{{"url", "https://x/dl/"}}, ""},
      {{{"name", ".."}}, ""},
      {{{"name", "x/.."}}, ""},
      {{{"name", "."}}, ""},
      {{{"name", "a b.tar.gz"}}, ""},
      {{{"name", "evil\\..\\x"}}, ""},
      {{{"name", "$(reboot).tgz"}}, ""},
      {{{"name", "na\xc3\xafve.tgz"}}, ""},
      {{{"name", ""}, {"url", "https://x/dl/..%2F..%2Fetc%2Fpasswd"}}, "passwd"},
      {{{"name", ""}, {"url", "https://x/a/%2E%2E"}}, ""},
      {{{"name", 5}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(downloadName(c.entry), c.name) << c.entry.dump();
}

TEST(UpdatePackage, DigestStopsPastTheAnnouncedSize) {
  PackageDigest digest(5);
  EXPECT_TRUE(digest.add("abc", 3));
  EXPECT_TRUE(digest.add("de", 2));
  // The sixth byte would pass the announced 5, so it is neither counted nor hashed: received()
  // stays 5 and the digest is still that of "abcde".
  EXPECT_FALSE(digest.add("f", 1));
  EXPECT_TRUE(digest.oversize());
  EXPECT_EQ(digest.received(), 5);
  EXPECT_EQ(digest.finish(), test::sha256Hex("abcde"));
  // A size of -1 admits no bytes at all; it does not mean unlimited.
  PackageDigest unknown(-1);
  EXPECT_FALSE(unknown.add("a", 1));
}

TEST(UpdatePackage, VerdictOnSizeHashAndSignature) {
  const QByteArray bytes = "package bytes";
  const QString name = "Brivane-1.0.40-linux-x64.tar.gz";
  const json good = test::signedEntry(bytes, name, "http://127.0.0.1/p", test::testKeyPath());
  // Stop here if signing failed, because the Unsigned cases below would then pass for the wrong
  // reason.
  ASSERT_FALSE(good["signature"].get<std::string>().empty());
  const QString hex = test::sha256Hex(bytes);
  // Copies the good entry with one field changed. A null value removes the key, so the
  // missing-field cases test true absence and not a JSON null.
  auto with = [&](const char* key, json value) {
    json e = good;
    if (value.is_null())
      e.erase(key);
    else
      e[key] = value;
    return e;
  };
  // With true the list accepts the test key, as the Good cases need; with false the same signature
  // is rejected, which the last case checks.
  const QStringList loopbackKeys = trustedKeys(true);
  struct Case {
    const char* what;
    json entry;
    std::int64_t size;
    QString name;
    QStringList keys;
    PackageVerdict verdict;
  };
  // The signature covers the hash, two spaces, the file name and a newline, so a valid signature
  // does not carry over to another name. Size and hash mismatches give Damaged, signature problems
  // give Unsigned. The announced size is truncated: 13.7 still matches the 13 bytes, where
  // rounding to 14 would not.
  const Case cases[] = {
      {"good", good, bytes.size(), name, loopbackKeys, PackageVerdict::Good},
      {"upper-case hash", with("sha256", hex.toUpper().toStdString()), bytes.size(), name,
       loopbackKeys, PackageVerdict::Good},
      {"size as a fraction", with("size", bytes.size() + 0.7), bytes.size(), name, loopbackKeys,
       PackageVerdict::Good},
      {"wrong size", good, bytes.size() - 1, name, loopbackKeys, PackageVerdict::Damaged},
      {"no size", with("size", nullptr), bytes.size(), name, loopbackKeys, PackageVerdict::Damaged},
      {"other hash", with("sha256", test::sha256Hex("x").toStdString()), bytes.size(), name,
       loopbackKeys, PackageVerdict::Damaged},
      {"no signature", with("signature", nullptr), bytes.size(), name, loopbackKeys,
       PackageVerdict::Unsigned},
      {"garbage signature", with("signature", "AAAA"), bytes.size(), name, loopbackKeys,
       PackageVerdict::Unsigned},
      {"other key",
       with("signature", test::signWithKey((hex + "  " + name + "\n").toUtf8(),
                                           test::otherKeyPath())
                             .toStdString()),
       bytes.size(), name, loopbackKeys, PackageVerdict::Unsigned},
      {"signed for another name", good, bytes.size(), "Brivane-9.tar.gz", loopbackKeys,
       PackageVerdict::Unsigned},
      {"test key on a remote feed", good, bytes.size(), name, trustedKeys(false),
       PackageVerdict::Unsigned},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkPackage(c.entry, c.name, c.size, hex, c.keys), c.verdict) << c.what;
}

TEST(UpdateNotes, ChoosesAndRendersNotes) {
  const json builtIn = json::parse(R"([{"version":"1.0.39","date":"d39","en":["a"]}])");
  const json savedOld = json::parse(R"([{"version":"1.0.38","en":["old"]}])");
  const json savedNew = json::parse(
      R"([{"version":"1.0.40","date":"d<40>","en":["new & shiny"],"ru":[]},
          {"version":"1.0.39","en":["a"],"ru":["б"]},{"version":"1.0.38","en":["o"]}])");
  // The saved notes win when their newest version is above the built-in one: 1.0.38 loses to
  // 1.0.39, 1.0.40 wins.
  EXPECT_EQ(chooseNotes(savedOld, builtIn), builtIn);
  EXPECT_EQ(chooseNotes(savedNew, builtIn), savedNew);
  EXPECT_EQ(chooseNotes(json::array(), builtIn), builtIn);
  // An empty list ranks as "0", so it loses to the built-in notes without a special case.
  EXPECT_EQ(newestVersion(json::array()), "0");

  // The language is chosen per version: 1.0.40 has an empty "ru" list and falls back to English,
  // while 1.0.39 shows its Russian note and not the English "a". Dates and notes are escaped as
  // HTML.
  const QString html = whatsNewHtml(savedNew, "1.0.39", "ru");
  EXPECT_TRUE(html.contains("Brivane 1.0.40 <span style='color:#6B6B6B;font-weight:400'>d&lt;40&gt;"
                            "</span> <span style='color:#E0B040'>\u00b7 available</span>"));
  EXPECT_TRUE(html.contains("<li style='margin-bottom:3px'>new &amp; shiny</li>"));  // ru → en
  EXPECT_TRUE(html.contains("<span style='color:#3FD36B'>\u00b7 installed</span>"));
  EXPECT_TRUE(html.contains("<li style='margin-bottom:3px'>б</li>"));
  EXPECT_FALSE(html.contains(">a</li>"));
  // One mark for the available version and one for the installed; 1.0.38 is older than both and
  // gets none.
  EXPECT_EQ(html.count("\u00b7 "), 2);
  EXPECT_TRUE(whatsNewHtml(json::array(), "1.0.39", "en").contains("connect to the internet"));

  // The update notes list versions above the installed one. The built-in list ends at 1.0.39, so
  // nothing is left and the general sentence stands in.
  const QString update = updateNotesHtml(savedNew, "1.0.39", "en");
  EXPECT_TRUE(update.contains("Brivane 1.0.40"));
  EXPECT_FALSE(update.contains("Brivane 1.0.39"));
  EXPECT_EQ(updateNotesHtml(builtIn, "1.0.39", "en"), "<p>Bug fixes and improvements.</p>");
  // The version text is put into HTML, so it must be escaped here too.
  EXPECT_TRUE(whatsNewHeader("1.0.39", "<b>2").contains("Version &lt;b&gt;2 is available"));
  EXPECT_TRUE(whatsNewHeader("1.0.39", "").contains("What changed in each version"));
}

TEST(UpdateNotes, UpgradeMarkerDecidesWhatsNew) {
  struct Case {
    QStringList args;
    QString last;
    bool write;
    bool open;
  };
  // The marker is written whenever it differs from the running version, but the notes open just
  // for a non-empty, older marker. After a downgrade the marker says 1.0.39, so a later move to
  // 1.0.40 counts as an upgrade again. Runs with --eval or --snapshot leave the marker alone, so
  // the next ordinary start still sees the upgrade.
  const Case cases[] = {
      {{"brivane"}, "", true, false},                          // first start
      {{"brivane"}, "1.0.38", true, true},                     // upgrade
      {{"brivane"}, "1.0.39", false, false},                   // same version
      {{"brivane"}, "1.0.40", true, false},                    // downgrade
      {{"brivane", "--eval", "x.js"}, "1.0.38", false, false},  // test run
      {{"brivane", "--eval=x.js"}, "", false, false},
      {{"brivane", "--snapshot", "a.png"}, "1.0.38", false, false},
  };
  for (const Case& c : cases) {
    const MarkerStep step = upgradeMarkerStep(c.args, c.last, "1.0.39");
    EXPECT_EQ(step.write, c.write) << c.args.join(' ').toStdString() << " " << c.last.toStdString();
    EXPECT_EQ(step.open, c.open) << c.args.join(' ').toStdString() << " " << c.last.toStdString();
  }
}

TEST(UpdateInstall, RestartArgumentsAndInstallPlace) {
  EXPECT_EQ(restartArguments(0, ""), QStringList());
  // A non-zero first argument adds --open-last. The folder is joined to its option with "=", so a
  // path with spaces stays one argument and needs no quoting.
  EXPECT_EQ(restartArguments(3, "/data/b"), (QStringList{"--open-last", "--user-data=/data/b"}));
  EXPECT_EQ(restartArguments(0, "/d with space"), QStringList{"--user-data=/d with space"});
  // The script reads its arguments by position, so the restart arguments must come last, after the
  // four fixed ones.
  EXPECT_EQ(scriptArguments("/u/s.sh", 42, "/u/p.tar.gz", "/opt/B", {"--open-last"}),
            (QStringList{"/u/s.sh", "42", "/u/p.tar.gz", "/opt/B", "--open-last"}));

  QTemporaryDir dir;
  const QString install = dir.path() + "/Brivane";
  QDir().mkpath(install);
  EXPECT_FALSE(cannotReplaceReason(install).isEmpty());  // no marker
  // The marker's presence is enough; an empty object will do as content.
  test::writeFile(install + "/brivane-install.json", "{}");
  EXPECT_TRUE(cannotReplaceReason(install).isEmpty());
  // Write permission is taken from the parent folder, not from the install folder, so a refusal
  // here comes from the parent.
  QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
  // Root can write regardless of the permission bits, so the check applies just where the change
  // took effect.
  if (!QFileInfo(dir.path()).isWritable()) {
    EXPECT_FALSE(cannotReplaceReason(install).isEmpty());
  }
  // Write permission must be back before dir is destroyed, or QTemporaryDir could not remove its
  // contents.
  QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_FALSE(cannotReplaceReason("").isEmpty());
}

}  // namespace
}  // namespace brv::updater
