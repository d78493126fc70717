// The stand-in OMT library's companion: loaded first, into the global scope.
extern "C" __attribute__((visibility("default"))) const char* vmx_standin_version() { return "stand-in vmx 1"; }
