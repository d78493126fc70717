// libsrt, loaded at run time: the entry points the program uses, found once
// per process from a list of candidate libraries.
#pragma once

#include <string>
#include <vector>

#include <srt/srt.h>

namespace brv::srt {

struct Api {
  std::string path;  // the library that was loaded; empty when none
  bool available = false;
  int (*startup)() = nullptr;
  int (*cleanup)() = nullptr;
  SRTSOCKET (*createSocket)() = nullptr;
  int (*setsockflag)(SRTSOCKET, SRT_SOCKOPT, const void*, int) = nullptr;
  int (*connect)(SRTSOCKET, const struct sockaddr*, int) = nullptr;
  int (*bind)(SRTSOCKET, const struct sockaddr*, int) = nullptr;
  int (*listen)(SRTSOCKET, int) = nullptr;
  SRTSOCKET (*accept)(SRTSOCKET, struct sockaddr*, int*) = nullptr;
  int (*rendezvous)(SRTSOCKET, const struct sockaddr*, int, const struct sockaddr*, int) = nullptr;
  int (*send)(SRTSOCKET, const char*, int) = nullptr;
  int (*recv)(SRTSOCKET, char*, int) = nullptr;
  int (*close)(SRTSOCKET) = nullptr;
  const char* (*getlasterrorStr)() = nullptr;
  int (*getlasterror)(int*) = nullptr;
  int (*bstats)(SRTSOCKET, SRT_TRACEBSTATS*, int) = nullptr;
  void (*setloglevel)(int) = nullptr;

  // The library's last error text, or "SRT error" without the entry point.
  std::string lastError() const;
};

// The candidates in order: $BRV_LIBSRT, then the OpenSSL and the GnuTLS
// builds of libsrt 1.5.
std::vector<std::string> candidates();
// Takes a candidate the process has already mapped (the one in the global
// scope, which libavformat links, first); only when none is mapped, opens the
// first candidate that loads (later ones are not tried even when it lacks an
// entry point). Then looks up the entry points and starts the library when
// every required one is there; each start is cleaned up when the process
// exits, before its static objects are destroyed.
Api load(const std::vector<std::string>& candidates);
// The process's library, loaded on the first call.
const Api& api();

// Whether SRT can be used; `path` receives the loaded library's path.
bool available(std::string* path);

}  // namespace brv::srt
