/*
 * Turns a bundle path into a loaded library, its factory and a list of its classes. bundleBinary
 * checks the path, finds the binary inside and reads its header, all without running plug-in code;
 * LoadedModule::load then opens what it returned, runs the entry routine and asks for the factory.
 * A failure at any step leaves a reason in `error` and gives an empty result. The destructor
 * undoes the steps in reverse, so a half-finished load cleans up through it too. scanInProcess
 * runs the whole path once and keeps just the class descriptions.
 */
#include "audio/vst3/module_loader.h"
#include "audio/vst3/host_objects.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace brv::vst {

namespace {

#if defined(__aarch64__)
// The folder name locates the binary in a bundle, and the machine number checks its ELF header;
// both must name the architecture this host is built for.
constexpr const char* kArchFolder = "aarch64-linux";
constexpr uint16_t kElfMachine = 183;
#else
constexpr const char* kArchFolder = "x86_64-linux";
constexpr uint16_t kElfMachine = 62;
#endif

// A symbolic link whose target cannot be reached (missing, or a loop).
bool brokenLink(const std::string& path) {
  // lstat looks at the link itself and stat follows it. A path that does not exist at all gives
  // false here, so the caller reports it as missing rather than as a broken link.
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  struct stat target {};
  return stat(path.c_str(), &target) != 0;
}

bool validUtf8(const std::string& text) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  // The text itself is not used, but the conversion to QString is what runs the decoder; without
  // it the error flag would not be set.
  const QString decoded =
      decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  return !decoder.hasError();
}

// An ELF shared object of this machine's architecture, 64-bit little-endian.
std::string checkElf(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return "cannot open the plugin binary";
  // 64 bytes is the full size of a 64-bit ELF header, so a shorter file cannot be a library.
  const QByteArray head = f.read(64);
  if (head.size() < 64 || !head.startsWith("\x7f" "ELF")) return "the plugin binary is not a shared library";
  if (head[4] != 2 || head[5] != 1) return "the plugin binary is not for this machine";
  // The fields are little-endian, low byte first. The casts stop a byte above 127 from being
  // sign-extended: B7 00 must read as 183, not as a negative number.
  const uint16_t type = static_cast<uint8_t>(head[16]) | static_cast<uint8_t>(head[17]) << 8;
  const uint16_t machine = static_cast<uint8_t>(head[18]) | static_cast<uint8_t>(head[19]) << 8;
  if (machine != kElfMachine) return "the plugin binary is not for this machine";
  if (type != 3) return "the plugin binary is not a shared library";
  return {};
}

std::string archFolder() { return kArchFolder; }

using EntryFn = bool (*)(void*);
using ExitFn = bool (*)();
using FactoryFn = v3_plugin_factory** (*)();

}  // namespace

std::string bundleBinary(const std::string& bundle, std::string* error) {
  // Gives the empty string that callers take as failure; `error` may be null when the reason is
  // not wanted.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::string();
  };
  if (!validUtf8(bundle)) return fail("the bundle's name is not UTF-8");
  if (brokenLink(bundle)) return fail("the bundle is a broken link or a link loop");
  const QString path = QString::fromStdString(bundle);
  const QFileInfo info(path);
  QString binary = path;
  if (info.isDir()) {
    // Cuts at the last dot, so "Foo.v2.vst3" looks for "Foo.v2.so". A folder name without a dot is
    // used whole, since left(-1) returns the entire string.
    const QString stem = info.fileName().left(info.fileName().lastIndexOf('.'));
    binary = path + "/Contents/" + kArchFolder + "/" + stem + ".so";
  }
  if (brokenLink(binary.toStdString())) return fail("the plugin binary is a broken link or a link loop");
  const QFileInfo bin(binary);
  if (!bin.exists()) return fail("no plugin binary for " + archFolder());
  if (!bin.isFile()) return fail("the plugin binary is not a regular file");
  // The header is read from the resolved path, and that same path is returned for loading, so
  // links are followed before the check.
  const std::string elf = checkElf(bin.canonicalFilePath());
  if (!elf.empty()) return fail(elf);
  return bin.canonicalFilePath().toStdString();
}

std::shared_ptr<LoadedModule> LoadedModule::load(const std::string& bundle, std::string* error) {
  const std::string binary = bundleBinary(bundle, error);
  if (binary.empty()) return nullptr;
  // RTLD_NOW makes an unresolved symbol fail here, with a reason, instead of in a later call.
  // RTLD_LOCAL keeps the symbols of one plug-in from satisfying those of another.
  void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    if (error) *error = why ? why : "Could not load " + bundle;
    return nullptr;
  }
  // From here the module owns the handle, so each early return below closes the library through
  // the destructor.
  std::shared_ptr<LoadedModule> module(new LoadedModule());
  module->path_ = bundle;
  module->handle_ = handle;
  // A library without this symbol is accepted; one whose routine returns false is refused. It must
  // run before the factory is asked for.
  if (auto entry = reinterpret_cast<EntryFn>(dlsym(handle, "ModuleEntry")); entry && !entry(handle)) {
    if (error) *error = "The module's entry routine failed";
    return nullptr;
  }
  auto getFactory = reinterpret_cast<FactoryFn>(dlsym(handle, "GetPluginFactory"));
  if (!getFactory) {
    if (error) *error = "The module has no plugin factory";
    return nullptr;
  }
  module->factory_ = getFactory();
  if (!module->factory_) {
    if (error) *error = "The module's plugin factory is missing";
    return nullptr;
  }
  // Only a factory that answers to the third interface gets the host object. The reference from
  // the query is dropped at once; factory_ keeps its own.
  if (void* f3 = queryInterface(module->factory_, v3_plugin_factory_3_iid)) {
    table<v3_plugin_factory_cpp>(f3)->v3.set_host_context(f3, hostApplication());
    unref(f3);
  }
  return module;
}

LoadedModule::~LoadedModule() {
  // The factory's code lives in the library, so it is released before the exit routine runs and
  // the library is closed.
  unref(factory_);
  if (handle_) {
    if (auto leave = reinterpret_cast<ExitFn>(dlsym(handle_, "ModuleExit"))) leave();
    dlclose(handle_);
  }
}

std::vector<LoadedModule::Class> LoadedModule::classes() const {
  std::vector<Class> out;
  auto* f = table<v3_plugin_factory_cpp>(factory_);
  v3_factory_info factoryInfo{};
  std::string factoryVendor;
  if (f->v1.get_factory_info(factory_, &factoryInfo) == V3_OK)
    factoryVendor = fromFixed(factoryInfo.vendor, sizeof(factoryInfo.vendor));
  void* f2 = queryInterface(factory_, v3_plugin_factory_2_iid);
  const int32_t count = f->v1.num_classes(factory_);
  for (int32_t i = 0; i < count; ++i) {
    Class c;
    v3_class_info_2 info2{};
    // The second interface is tried for each class, and a class it cannot describe falls back to
    // the basic one, which fills in just id, name and category. A class that neither describes is
    // skipped, so the list can be shorter than `count`.
    if (f2 && table<v3_plugin_factory_cpp>(f2)->v2.get_class_info_2(f2, i, &info2) == V3_OK) {
      std::memcpy(c.cid, info2.class_id, sizeof(v3_tuid));
      c.info.name = fromFixed(info2.name, sizeof(info2.name));
      c.info.category = fromFixed(info2.category, sizeof(info2.category));
      c.info.subCategories = fromFixed(info2.sub_categories, sizeof(info2.sub_categories));
      c.info.vendor = fromFixed(info2.vendor, sizeof(info2.vendor));
      c.info.version = fromFixed(info2.version, sizeof(info2.version));
      c.info.sdkVersion = fromFixed(info2.sdk_version, sizeof(info2.sdk_version));
    } else {
      v3_class_info info{};
      if (f->v1.get_class_info(factory_, i, &info) != V3_OK) continue;
      std::memcpy(c.cid, info.class_id, sizeof(v3_tuid));
      c.info.name = fromFixed(info.name, sizeof(info.name));
      c.info.category = fromFixed(info.category, sizeof(info.category));
    }
    if (c.info.vendor.empty()) c.info.vendor = factoryVendor;
    c.info.uid = uidToString(c.cid);
    out.push_back(std::move(c));
  }
  unref(f2);
  return out;
}

ScannedModule scanInProcess(const std::string& bundle) {
  ScannedModule result;
  result.path = bundle;
  result.method = "inprocess";
  std::string error;
  std::shared_ptr<LoadedModule> module = LoadedModule::load(bundle, &error);
  if (!module) {
    result.error = error.empty() ? "Could not load the module" : error;
    return result;
  }
  // The descriptions are copied out, because the module is released when this function returns.
  for (const LoadedModule::Class& c : module->classes()) result.classes.push_back(c.info);
  result.ok = true;
  return result;
}

}  // namespace brv::vst
