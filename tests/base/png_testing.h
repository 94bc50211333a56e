#ifndef TESTS_BASE_PNG_TESTING_H
#define TESTS_BASE_PNG_TESTING_H

// Helpers of the PNG tests: building files chunk by chunk, taking written
// files apart, and decoding files with the outside decoders (PIL, and
// ImageMagick, which reads PNG through libpng).

#include "tests/support/testutil.h"

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace pngtest
{

inline void put_be32(std::string &s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

inline uint32_t get_be32(const std::string &s, size_t pos)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(s[pos])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[pos + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[pos + 2])) << 8 |
           static_cast<unsigned char>(s[pos + 3]);
}

const std::string signature("\x89PNG\r\n\x1a\n", 8);

// A chunk with its length and its correct checksum (zlib's CRC-32).
inline std::string chunk(const std::string &type, const std::string &data)
{
    std::string s;
    put_be32(s, static_cast<uint32_t>(data.size()));
    std::string body = type + data;
    s += body;
    put_be32(s, static_cast<uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()))));
    return s;
}

inline std::string ihdr(uint32_t w, uint32_t h, int depth, int mode, int compression = 0, int filter = 0,
                        int interlace = 0)
{
    std::string d;
    put_be32(d, w);
    put_be32(d, h);
    d += static_cast<char>(depth);
    d += static_cast<char>(mode);
    d += static_cast<char>(compression);
    d += static_cast<char>(filter);
    d += static_cast<char>(interlace);
    return chunk("IHDR", d);
}

inline std::string zlib_compress(const std::string &raw)
{
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    out.resize(n);
    return out;
}

inline std::string zlib_inflate(const std::string &in)
{
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    std::string out;
    char buf[16384];
    int ret;
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        ret = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof buf - zs.avail_out);
    } while (ret == Z_OK);
    inflateEnd(&zs);
    return out;
}

// A whole file: signature, header, further chunks, the rows (each with its
// filter byte) deflated into one IDAT, and IEND.
inline std::string file(const std::string &header, const std::string &rows, const std::string &extra = "")
{
    return signature + header + extra + chunk("IDAT", zlib_compress(rows)) + chunk("IEND", "");
}

struct Chunk {
    std::string type, data;
    uint32_t crc;
};

// The chunks of a file, in order; stops at a chunk that runs past the end.
inline std::vector<Chunk> chunks(const std::string &png)
{
    std::vector<Chunk> out;
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        uint32_t len = get_be32(png, pos);
        if (pos + 12 + len > png.size())
            break;
        out.push_back({png.substr(pos + 4, 4), png.substr(pos + 8, len), get_be32(png, pos + 8 + len)});
        pos += 12 + len;
    }
    return out;
}

// The pixels of a file as R, G, B, A bytes, decoded by PIL.
inline std::string pil_rgba(const std::string &path)
{
    auto r = testutil::run({testutil::python(), "-c",
                            "import sys\nfrom PIL import Image\n"
                            "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())",
                            path});
    return r.status == 0 ? r.out : std::string("PIL failed: ") + r.err;
}

// The same, decoded by ImageMagick (libpng).
inline std::string libpng_rgba(const std::string &path)
{
    auto r = testutil::run({"/usr/bin/convert", path, "-depth", "8", "rgba:-"});
    return r.status == 0 ? r.out : std::string("convert failed: ") + r.err;
}

// A, R, G, B pixels as R, G, B, A, with the colour of fully transparent
// pixels cleared (decoders differ in what they leave there).
inline std::string argb_to_rgba(const unsigned char *argb, size_t pixels)
{
    std::string s;
    for (size_t i = 0; i < pixels; i++) {
        const unsigned char *p = argb + 4 * i;
        if (p[0] == 0)
            s.append(4, '\0');
        else
            s += {static_cast<char>(p[1]), static_cast<char>(p[2]), static_cast<char>(p[3]),
                  static_cast<char>(p[0])};
    }
    return s;
}

inline std::string clear_transparent(std::string rgba)
{
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i + 3] == 0)
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    return rgba;
}

} // namespace pngtest

#endif
