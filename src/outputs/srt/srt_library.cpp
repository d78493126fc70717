#include "outputs/srt/srt_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace brv::srt {

namespace {

template <typename F>
void find(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
}

// The libsrt in the process's global scope (the one libavformat links), or
// null when there is none.
void* globalLibrary() {
  void* symbol = dlsym(RTLD_DEFAULT, "srt_startup");
  Dl_info info{};
  if (!symbol || !dladdr(symbol, &info) || !info.dli_fname) return nullptr;
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

// A candidate the process has already mapped, preferring the global one: two
// copies of libsrt in one process run their static destructors twice at exit
// and may mix their state while running.
void* alreadyLoaded(const std::vector<std::string>& paths, std::string* path) {
  void* global = globalLibrary();
  void* found = nullptr;
  for (const auto& p : paths) {
    void* lib = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!lib) continue;
    if (!found || lib == global) {
      if (found) dlclose(found);
      found = lib;
      *path = p;
    } else {
      dlclose(lib);
    }
  }
  if (global) dlclose(global);
  return found;
}

// The cleanup entry of every start, run by exit before the process's static
// objects are destroyed (they were built before the first start): libsrt's
// collector and queue threads run until the last cleanup, and left running
// into exit they free sockets while the library's own statics and the heap
// around them are torn down.
std::mutex startsMutex;
std::vector<int (*)()>* starts = nullptr;  // never freed: read by exit

void cleanupStarts() {
  std::vector<int (*)()> pending;
  {
    std::lock_guard lock(startsMutex);
    if (!starts) return;
    pending.swap(*starts);
  }
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) (*it)();
}

void cleanUpAtExit(int (*cleanup)()) {
  if (!cleanup) return;
  std::lock_guard lock(startsMutex);
  if (!starts) {
    starts = new std::vector<int (*)()>;
    std::atexit(cleanupStarts);
  }
  starts->push_back(cleanup);
}

}  // namespace

std::string Api::lastError() const {
  if (!getlasterrorStr) return "SRT error";
  const char* text = getlasterrorStr();
  return text ? text : "SRT error";
}

std::vector<std::string> candidates() {
  std::vector<std::string> out;
  if (const char* env = std::getenv("BRV_LIBSRT")) out.emplace_back(env);
  out.emplace_back("libsrt.so.1.5");
  out.emplace_back("libsrt-gnutls.so.1.5");
  return out;
}

Api load(const std::vector<std::string>& paths) {
  Api a;
  void* lib = alreadyLoaded(paths, &a.path);
  for (std::size_t i = 0; !lib && i < paths.size(); ++i) {
    lib = dlopen(paths[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib) a.path = paths[i];
  }
  if (!lib) return a;
  find(lib, "srt_startup", a.startup);
  find(lib, "srt_cleanup", a.cleanup);
  find(lib, "srt_create_socket", a.createSocket);
  find(lib, "srt_setsockflag", a.setsockflag);
  find(lib, "srt_connect", a.connect);
  find(lib, "srt_bind", a.bind);
  find(lib, "srt_listen", a.listen);
  find(lib, "srt_accept", a.accept);
  find(lib, "srt_rendezvous", a.rendezvous);
  find(lib, "srt_send", a.send);
  find(lib, "srt_recv", a.recv);
  find(lib, "srt_close", a.close);
  find(lib, "srt_getlasterror_str", a.getlasterrorStr);
  find(lib, "srt_getlasterror", a.getlasterror);
  find(lib, "srt_bstats", a.bstats);
  find(lib, "srt_setloglevel", a.setloglevel);
  a.available = a.startup && a.createSocket && a.setsockflag && a.connect && a.bind && a.listen && a.accept &&
                a.send && a.close && a.getlasterrorStr;
  if (a.available) {
    a.startup();
    cleanUpAtExit(a.cleanup);
    if (a.setloglevel) a.setloglevel(2);
  }
  // The library stays loaded for the life of the process; it is cleaned up
  // when the process exits.
  return a;
}

const Api& api() {
  static const Api instance = load(candidates());
  return instance;
}

bool available(std::string* path) {
  const Api& a = api();
  if (path) *path = a.path;
  return a.available;
}

}  // namespace brv::srt
