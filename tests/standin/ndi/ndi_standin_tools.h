// The stand-in runtime's entry points, for the command-line tools that link
// it directly.
#pragma once

#include "outputs/netvideo/ndi/ndi_abi.h"

extern "C" {
// Declares the runtime's functions with C linkage, so that a tool calls them by their plain
// exported names. The runtime's source does not include these declarations, and C names carry no
// parameter types, so a changed signature must be changed in both places by hand. Tools that use
// NDIlib_find_destroy or NDIlib_send_create need the runtime built without BRV_STANDIN_PARTIAL.
bool NDIlib_initialize();
brv::ndi::find_instance_t NDIlib_find_create_v2(const brv::ndi::find_create_t*);
bool NDIlib_find_wait_for_sources(brv::ndi::find_instance_t, std::uint32_t);
const brv::ndi::source_t* NDIlib_find_get_current_sources(brv::ndi::find_instance_t, std::uint32_t*);
void NDIlib_find_destroy(brv::ndi::find_instance_t);
brv::ndi::recv_instance_t NDIlib_recv_create_v3(const brv::ndi::recv_create_v3_t*);
void NDIlib_recv_destroy(brv::ndi::recv_instance_t);
brv::ndi::frame_type_e NDIlib_recv_capture_v3(brv::ndi::recv_instance_t, brv::ndi::video_frame_v2_t*,
                                              brv::ndi::audio_frame_v3_t*, brv::ndi::metadata_frame_t*,
                                              std::uint32_t);
// Each free call matches one frame type answered by NDIlib_recv_capture_v3.
void NDIlib_recv_free_video_v2(brv::ndi::recv_instance_t, const brv::ndi::video_frame_v2_t*);
void NDIlib_recv_free_audio_v3(brv::ndi::recv_instance_t, const brv::ndi::audio_frame_v3_t*);
void NDIlib_recv_free_metadata(brv::ndi::recv_instance_t, const brv::ndi::metadata_frame_t*);
brv::ndi::send_instance_t NDIlib_send_create(const brv::ndi::send_create_t*);
void NDIlib_send_destroy(brv::ndi::send_instance_t);
void NDIlib_send_send_video_v2(brv::ndi::send_instance_t, const brv::ndi::video_frame_v2_t*);
void NDIlib_send_send_audio_v3(brv::ndi::send_instance_t, const brv::ndi::audio_frame_v3_t*);
bool NDIlib_send_get_tally(brv::ndi::send_instance_t, brv::ndi::tally_t*, std::uint32_t);
}
