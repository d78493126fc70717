// The stand-in OMT library's entry points, for the command-line tools that
// link it directly.
#pragma once

#include "outputs/netvideo/omt/omt_abi.h"

extern "C" {
const char** omt_discovery_getaddresses(std::int32_t* count);
brv::omt::receive_t omt_receive_create(const char*, std::int32_t, std::int32_t, std::int32_t);
void omt_receive_destroy(brv::omt::receive_t);
brv::omt::MediaFrame* omt_receive(brv::omt::receive_t, std::int32_t, std::int32_t);
brv::omt::send_t omt_send_create(const char*, std::int32_t);
void omt_send_destroy(brv::omt::send_t);
std::int32_t omt_send(brv::omt::send_t, brv::omt::MediaFrame*);
}
