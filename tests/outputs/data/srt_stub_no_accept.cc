// A libsrt stand-in that loads but lacks srt_accept.
extern "C" {
int srt_startup(void) { return 0; }
// libsrt reports a failed socket with a negative number, so 1 passes for a valid handle.
int srt_create_socket(void) { return 1; }
int srt_setsockflag(int s, int o, const void* v, int l) { (void)s; (void)o; (void)v; (void)l; return 0; }
int srt_connect(int s, const void* a, int l) { (void)s; (void)a; (void)l; return 0; }
int srt_bind(int s, const void* a, int l) { (void)s; (void)a; (void)l; return 0; }
int srt_listen(int s, int b) { (void)s; (void)b; return 0; }
// Claims the whole buffer as sent without moving a byte, so a caller sees neither an error nor a
// short write.
int srt_send(int s, const char* b, int l) { (void)s; (void)b; return l; }
int srt_close(int s) { (void)s; return 0; }
const char* srt_getlasterror_str(void) { return "stub"; }
}
