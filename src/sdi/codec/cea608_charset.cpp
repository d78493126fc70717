/*
 * Maps CEA-608 codes to Unicode through a switch and three tables whose order is the code order.
 * The decoder reads them directly, and the encoder searches the special and extended tables
 * backwards, so moving an entry changes both directions.
 */
#include "sdi/codec/cea608_charset.h"

namespace brv::sdi {

namespace {

constexpr char32_t kSpecial[16] = {U'®', U'°', U'½', U'¿', U'™', U'¢', U'£', U'\u266A',
                                   U'à', U' ', U'è', U'â', U'ê', U'î', U'ô', U'û'};
constexpr char32_t kExtended1[32] = {
    U'Á', U'É', U'Ó', U'Ú', U'Ü', U'ü', U'\u2018', U'¡', U'*', U'\'', U'\u2014',
    U'\u00A9', U'\u2120', U'\u2022', U'\u201C', U'\u201D', U'À', U'Â', U'Ç', U'È', U'Ê', U'Ë',
    U'ë', U'Î', U'Ï', U'ï', U'Ô', U'Ù', U'ù', U'Û', U'«', U'»'};
constexpr char32_t kExtended2[32] = {
    U'Ã', U'ã', U'Í', U'Ì', U'ì', U'Ò', U'ò', U'Õ', U'õ', U'{', U'}',
    U'\\', U'^', U'_', U'|', U'~', U'Ä', U'ä', U'Ö', U'ö', U'ß', U'¥',
    U'¤', U'¦', U'Å', U'å', U'Ø', U'ø', U'\u250C', U'\u2510', U'\u2514', U'\u2518'};

}  // namespace

// Codes not listed equal ASCII. The encoder's basicCode repeats these exceptions in reverse and
// must be changed along with them.
char32_t cea608Basic(int code) {
  switch (code) {
    case 0x2A: return U'á';
    case 0x5C: return U'é';
    case 0x5E: return U'í';
    case 0x5F: return U'ó';
    case 0x60: return U'ú';
    case 0x7B: return U'ç';
    case 0x7C: return U'÷';
    case 0x7D: return U'Ñ';
    case 0x7E: return U'ñ';
    case 0x7F: return U'\u2588';
    default: return static_cast<char32_t>(code);
  }
}

char32_t cea608Special(int code) { return kSpecial[(code - 0x30) & 0x0F]; }

// The mask keeps the index inside the 32 entries for any code; a set other than 1 means set 2.
char32_t cea608Extended(int set, int code) {
  return (set == 1 ? kExtended1 : kExtended2)[(code - 0x20) & 0x1F];
}

}  // namespace brv::sdi
