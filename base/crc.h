#ifndef BASE_CRC_H
#define BASE_CRC_H

#include <cstdint>

struct CountedString;

// The hashing step of the whole system: the reflected CRC-32 table step
// (polynomial 0xEDB88320) without the initial and the final inversion.
// Callers start from 0 (or continue a previous value) and use the value as it
// comes out, so results differ from the usual CRC-32 of the same bytes.
uint32_t crc32_add_byte(uint32_t value, unsigned char byte);
uint32_t crc32_add_string(uint32_t value, const char *text);         // null text: unchanged
uint32_t crc32_add_bytes(uint32_t value, const void *data, int len); // null or len <= 0: unchanged

uint32_t string_hash(const CountedString *str); // from 0; 0 when len <= 0
uint32_t string_hash2(const char *text);        // from 0
uint32_t string_hash3(const char *data, int len);
uint64_t string_hash64(const char *text); // its own table (value 0xD7870F42)

#endif
