// The records and entry points of the NDI runtime as this program calls
// them. The runtime is opened at run time (ndi_loader.h), never linked; these
// are our own declarations of what we pass to it and get back.
#pragma once

#include <cstdint>

namespace brv::ndi {

// Frame types a capture returns.
enum frame_type_e : std::int32_t {
  // The runtime returns these numbers from a capture, so they must not be renumbered. The fixed
  // underlying type lets the enum hold a value that is not listed here.
  frame_type_none = 0,
  frame_type_video = 1,
  frame_type_audio = 2,
  frame_type_metadata = 3,
  frame_type_error = 4,
  frame_type_status_change = 100,
};

// Picture layouts as four-character codes (first letter in the low byte).
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
  // Each char passes through uint8_t first, so a negative char cannot spread sign bits over the
  // other letters. 'U', 'Y', 'V', 'Y' gives 0x59565955.
  return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
         std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}
constexpr std::uint32_t kUyvy = fourcc('U', 'Y', 'V', 'Y');
// A UYVY plane followed by an alpha plane of one byte a pixel, whose rows are exactly the
// picture's width apart.
constexpr std::uint32_t kUyva = fourcc('U', 'Y', 'V', 'A');
constexpr std::uint32_t kBgra = fourcc('B', 'G', 'R', 'A');
// Same byte order as BGRA, but the fourth byte carries no alpha; mapVideo sets it to 255.
constexpr std::uint32_t kBgrx = fourcc('B', 'G', 'R', 'X');
constexpr std::uint32_t kRgba = fourcc('R', 'G', 'B', 'A');
constexpr std::uint32_t kRgbx = fourcc('R', 'G', 'B', 'X');
// Luma rows, then one plane of paired chroma samples with half the rows and the same stride.
constexpr std::uint32_t kNv12 = fourcc('N', 'V', '1', '2');
constexpr std::uint32_t kI420 = fourcc('I', '4', '2', '0');
// Laid out as I420 with the two chroma planes in the opposite order.
constexpr std::uint32_t kYv12 = fourcc('Y', 'V', '1', '2');
// The last letter is lower case and the comparison is exact, so "FLTP" would be another code.
// Samples are 32-bit floats, one channel's block after another.
constexpr std::uint32_t kFltp = fourcc('F', 'L', 'T', 'p');

// Frame format types: 0 is the interleaved (two fields) picture.
enum frame_format_type_e : std::int32_t {
  // frameRate reads this value to decide whether a low rate is to be doubled to the field rate.
  frame_format_type_interleaved = 0,
  frame_format_type_progressive = 1,
};

// Receiver colour format 1: UYVY for pictures without alpha, BGRA with.
constexpr std::int32_t recv_color_format_uyvy_bgra = 1;
// Receiver bandwidths.
constexpr std::int32_t recv_bandwidth_audio_only = 10;
// These values are codes rather than a scale: audio only is 10, above the lowest picture bandwidth
// at 0.
constexpr std::int32_t recv_bandwidth_lowest = 0;
constexpr std::int32_t recv_bandwidth_highest = 100;

// "Make up a time code for me".
constexpr std::int64_t send_timecode_synthesize = INT64_MAX;

// This record and those below cross into the runtime by pointer, so field order and types must
// stay as they are. The default values do not affect the layout.
struct find_create_t {
  bool show_local_sources = true;
  const char* p_groups = nullptr;
  const char* p_extra_ips = nullptr;
};

// The finder returns an array of these that the runtime owns. Its strings have to be copied before
// the next request for the list or the finder's end, as the discovery thread does.
struct source_t {
  const char* p_ndi_name = nullptr;
  const char* p_url_address = nullptr;
};

// The source is embedded by value, so its two pointers are the first fields of this record.
struct recv_create_v3_t {
  source_t source_to_connect_to;
  std::int32_t color_format = recv_color_format_uyvy_bgra;
  std::int32_t bandwidth = recv_bandwidth_highest;
  bool allow_video_fields = true;
  const char* p_ndi_recv_name = nullptr;
};

// Used in both directions: a capture fills it and a sender passes it in. After a capture p_data
// belongs to the runtime until the frame goes back through the matching free call.
struct video_frame_v2_t {
  std::int32_t xres = 0, yres = 0;
  std::uint32_t FourCC = kUyvy;
  // The rate is a fraction so that 30000/1001, about 29.97, stays exact.
  std::int32_t frame_rate_N = 30000, frame_rate_D = 1001;
  float picture_aspect_ratio = 0;
  std::int32_t frame_format_type = frame_format_type_progressive;
  std::int64_t timecode = send_timecode_synthesize;
  std::uint8_t* p_data = nullptr;
  // Distance between row starts, which may exceed the bytes of a row. The later planes are located
  // from it, and the record has no field for the total length.
  std::int32_t line_stride_in_bytes = 0;
  const char* p_metadata = nullptr;
  std::int64_t timestamp = 0;  // 100 ns units; 0 when the sender gave none
};

// no_samples counts per channel, not over all channels together.
struct audio_frame_v3_t {
  std::int32_t sample_rate = 48000;
  std::int32_t no_channels = 2;
  std::int32_t no_samples = 0;
  std::int64_t timecode = send_timecode_synthesize;
  std::uint32_t FourCC = kFltp;
  std::uint8_t* p_data = nullptr;
  // Distance from one channel's first sample to the next one's; 480 float samples without padding
  // take 1920 bytes.
  std::int32_t channel_stride_in_bytes = 0;
  const char* p_metadata = nullptr;
  std::int64_t timestamp = 0;
};

// The text "<a/>" has four characters and therefore a length of 5.
struct metadata_frame_t {
  std::int32_t length = 0;  // bytes including the terminating zero
  std::int64_t timecode = send_timecode_synthesize;
  char* p_data = nullptr;
};

// The two flags are independent, so a source can be on program and in preview at once. A receiver
// sets them and a sender reads them.
struct tally_t {
  bool on_program = false;
  bool on_preview = false;
};

struct send_create_t {
  const char* p_ndi_name = nullptr;
  const char* p_groups = nullptr;
  // With both clocks off, the runtime does not hold back send calls to pace them, so timing rests
  // with the caller.
  bool clock_video = false;
  bool clock_audio = false;
};

using find_instance_t = void*;
using recv_instance_t = void*;
using send_instance_t = void*;

// The entry points, in the order of the loader's table.
extern "C" {
using initialize_fn = bool (*)();
using find_create_v2_fn = find_instance_t (*)(const find_create_t*);
using find_wait_for_sources_fn = bool (*)(find_instance_t, std::uint32_t timeoutMs);
using find_get_current_sources_fn = const source_t* (*)(find_instance_t, std::uint32_t* count);
using find_destroy_fn = void (*)(find_instance_t);
using recv_create_v3_fn = recv_instance_t (*)(const recv_create_v3_t*);
using recv_destroy_fn = void (*)(recv_instance_t);
using recv_capture_v3_fn = frame_type_e (*)(recv_instance_t, video_frame_v2_t*, audio_frame_v3_t*,
                                            metadata_frame_t*, std::uint32_t timeoutMs);
using recv_free_video_v2_fn = void (*)(recv_instance_t, const video_frame_v2_t*);
using recv_free_audio_v3_fn = void (*)(recv_instance_t, const audio_frame_v3_t*);
using recv_free_metadata_fn = void (*)(recv_instance_t, const metadata_frame_t*);
using recv_set_tally_fn = bool (*)(recv_instance_t, const tally_t*);
using recv_send_metadata_fn = bool (*)(recv_instance_t, const metadata_frame_t*);
using recv_get_no_connections_fn = int (*)(recv_instance_t);
using recv_ptz_is_supported_fn = bool (*)(recv_instance_t);
using recv_ptz_pan_tilt_speed_fn = bool (*)(recv_instance_t, float pan, float tilt);
using recv_ptz_pan_tilt_fn = bool (*)(recv_instance_t, float pan, float tilt);
using recv_ptz_zoom_speed_fn = bool (*)(recv_instance_t, float speed);
using recv_ptz_zoom_fn = bool (*)(recv_instance_t, float value);
using recv_ptz_focus_speed_fn = bool (*)(recv_instance_t, float speed);
using recv_ptz_auto_focus_fn = bool (*)(recv_instance_t);
using recv_ptz_store_preset_fn = bool (*)(recv_instance_t, int preset);
using recv_ptz_recall_preset_fn = bool (*)(recv_instance_t, int preset, float speed);
using send_create_fn = send_instance_t (*)(const send_create_t*);
using send_destroy_fn = void (*)(send_instance_t);
using send_send_video_v2_fn = void (*)(send_instance_t, const video_frame_v2_t*);
using send_send_audio_v3_fn = void (*)(send_instance_t, const audio_frame_v3_t*);
using send_get_tally_fn = bool (*)(send_instance_t, tally_t*, std::uint32_t timeoutMs);
using send_get_no_connections_fn = int (*)(send_instance_t, std::uint32_t timeoutMs);
using version_fn = const char* (*)();
}

}  // namespace brv::ndi
