#include "lib/ascii_json.hpp"

#include <cstddef>

#include "base/json_writer.hpp"

namespace tickwell {

bool escape_non_ascii(std::string& json) {
    const auto* data = reinterpret_cast<const unsigned char*>(json.data());
    const std::size_t size = json.size();
    std::size_t i = 0;
    while (i < size && data[i] < 0x80) ++i;
    // A text that is ASCII throughout is left as it is, with no copy made.
    if (i == size) return true;

    std::string out;
    // Each escaped character grows from 2–4 bytes to 6 or 12, so a sixteenth more is only a first
    // guess.
    out.reserve(size + size / 16);
    out.append(json, 0, i);
    while (i < size) {
        if (data[i] < 0x80) {
            std::size_t end = i + 1;
            while (end < size && data[end] < 0x80) ++end;
            out.append(json, i, end - i);
            i = end;
            continue;
        }
        const std::size_t length = append_utf8_as_json_escape(out, json, i);
        if (length == 0) return false;
        i += length;
    }
    // The swap happens only after the whole text converted, so an early return leaves json
    // unchanged.
    json.swap(out);
    return true;
}

}  // namespace tickwell
