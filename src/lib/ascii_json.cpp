#include "lib/ascii_json.hpp"

#include <cstddef>

namespace tickwell {

bool escape_non_ascii(std::string& json) {
    const auto* data = reinterpret_cast<const unsigned char*>(json.data());
    const std::size_t size = json.size();
    std::size_t i = 0;
    while (i < size && data[i] < 0x80) ++i;
    if (i == size) return true;

    std::string out;
    out.reserve(size + size / 16);
    out.append(json, 0, i);
    static constexpr char kHex[] = "0123456789abcdef";
    auto unit = [&out](unsigned u) {
        const char escaped[6] = {'\\', 'u', kHex[u >> 12], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
        out.append(escaped, 6);
    };
    while (i < size) {
        if (data[i] < 0x80) {
            std::size_t end = i + 1;
            while (end < size && data[end] < 0x80) ++end;
            out.append(json, i, end - i);
            i = end;
            continue;
        }
        const unsigned char lead = data[i];
        unsigned length, code, least;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2, code = lead & 0x1fu, least = 0x80;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3, code = lead & 0x0fu, least = 0x800;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4, code = lead & 0x07u, least = 0x10000;
        } else {
            return false;
        }
        if (size - i < length) return false;
        for (unsigned k = 1; k < length; ++k) {
            if ((data[i + k] & 0xc0) != 0x80) return false;
            code = (code << 6) | (data[i + k] & 0x3fu);
        }
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        if (code >= 0x10000) {
            unit(0xd800 + ((code - 0x10000) >> 10));
            unit(0xdc00 + ((code - 0x10000) & 0x3ff));
        } else {
            unit(code);
        }
        i += length;
    }
    json.swap(out);
    return true;
}

}  // namespace tickwell
