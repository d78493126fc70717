// The CEA-608 character sets as Unicode, shared by the caption decoder and
// encoder.
#pragma once

namespace brv::sdi {

// Basic set, codes 0x20 to 0x7F.
char32_t cea608Basic(int code);
// Special characters, second byte 0x30 to 0x3F after 0x11.
char32_t cea608Special(int code);
// Extended sets, second byte 0x20 to 0x3F: set 1 after 0x12, set 2 after 0x13.
char32_t cea608Extended(int set, int code);

}  // namespace brv::sdi
