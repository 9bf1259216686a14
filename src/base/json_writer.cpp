#include "base/json_writer.hpp"

#include <array>
#include <charconv>

namespace tickwell {

namespace {

// 0: copy as is; otherwise the letter after the backslash ('u' for \u00xx).
constexpr std::array<char, 256> make_escape_table() {
    // Zero-initialized, so DEL and every byte >= 0x80 stay 0 and are copied as they are; the five
    // control bytes that have short forms overwrite the default 'u'.
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}
constexpr std::array<char, 256> kEscape = make_escape_table();

void append_unit_escape(std::string& out, unsigned unit) {
    constexpr char hex[] = "0123456789abcdef";
    const char escaped[6] = {'\\', 'u', hex[unit >> 12], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15], hex[unit & 15]};
    out.append(escaped, 6);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    // run marks the first byte not yet copied, so unescaped stretches go out in one append each,
    // not byte by byte.
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* p = run; p != end; ++p) {
        const char letter = kEscape[static_cast<unsigned char>(*p)];
        if (letter == 0) continue;
        out.append(run, p);
        out.push_back('\\');
        out.push_back(letter);
        if (letter == 'u') {
            constexpr char hex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(*p);
            out.append("00");
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xf]);
        }
        run = p + 1;
    }
    out.append(run, end);
    out.push_back('"');
}

std::size_t append_utf8_as_json_escape(std::string& out, std::string_view text, std::size_t at) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char lead = data[at];
    unsigned length, code, least;
    // The lead ranges leave out 0xc0 and 0xc1, which can only start overlong forms, and bytes
    // above 0xf4, which would go beyond U+10FFFF; a stray continuation byte (0x80–0xbf) also falls
    // to the final else.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code = lead & 0x1fu, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0fu, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    // This rejects a sequence cut off by the end of the text; it assumes at < text.size().
    if (text.size() - at < length) return 0;
    for (unsigned k = 1; k < length; ++k) {
        if ((data[at + k] & 0xc0) != 0x80) return 0;
        code = (code << 6) | (data[at + k] & 0x3fu);
    }
    // least rejects overlong encodings, for example E0 80 80 decodes to 0, below 0x800. The range
    // check rejects surrogates encoded directly in UTF-8.
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    if (code >= 0x10000) {
        // U+1F600 minus 0x10000 is 0xF600; its high ten bits are 0x3D and give 0xD83D, and its low
        // ten bits are 0x200 and give 0xDE00.
        append_unit_escape(out, 0xd800 + ((code - 0x10000) >> 10));
        append_unit_escape(out, 0xdc00 + ((code - 0x10000) & 0x3ff));
    } else {
        append_unit_escape(out, code);
    }
    return length;
}

bool append_ascii_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < size) {
        const unsigned char byte = data[i];
        if (byte < 0x80) {
            const char letter = kEscape[byte];
            if (letter == 0) {
                ++i;
                continue;
            }
            out.append(text.data() + run, i - run);
            if (letter == 'u') {
                append_unit_escape(out, byte);
            } else {
                out.push_back('\\');
                out.push_back(letter);
            }
            run = ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        const std::size_t length = append_utf8_as_json_escape(out, text, i);
        // On failure, out keeps the opening quote and whatever was written before the bad byte.
        if (length == 0) return false;
        run = i += length;
    }
    out.append(text.data() + run, size - run);
    out.push_back('"');
    return true;
}

JsonWriter::JsonWriter(Style style, std::size_t reserve_bytes) : style_(style) {
    out_.reserve(reserve_bytes);
}

void JsonWriter::new_line() {
    out_.push_back('\n');
    // Two spaces for each open container.
    out_.append(2 * has_members_.size(), ' ');
}

void JsonWriter::before_value() {
    // A value right after its key takes no comma and no newline. A value at top level, with no
    // open container, takes no separator.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_members_.empty()) return;
    if (has_members_.back()) out_.push_back(',');
    // The has_members_ string serves as a stack of 0/1 flags; setting the flag makes the next
    // member of this container take a comma.
    has_members_.back() = 1;
    if (style_ == Style::pretty) new_line();
}

void JsonWriter::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    has_members_.push_back(0);
}

void JsonWriter::close(char bracket) {
    // An empty container closes on its own line, as {} or [], even in pretty style.
    const bool had_members = has_members_.back() != 0;
    has_members_.pop_back();
    // The newline comes after the pop, so the closing bracket sits at the parent's indentation.
    if (had_members && style_ == Style::pretty) new_line();
    out_.push_back(bracket);
}

void JsonWriter::begin_object() { open('{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_.push_back(':');
    if (style_ == Style::pretty) out_.push_back(' ');
    // The key's value skips before_value's separator through this flag.
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
}

void JsonWriter::null() {
    before_value();
    out_.append("null");
}

void JsonWriter::integer(std::int64_t value) {
    before_value();
    char digits[24];
    // 24 bytes hold the longest int64 text, "-9223372036854775808", which is 20 characters.
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out_.append(digits, end);
}

// take() is callable only on an rvalue, so the writer must be given up, as
// std::move(writer).take().
std::string JsonWriter::take() && { return std::move(out_); }

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

std::string json_string_array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        append_json_string(out, items[i]);
    }
    return out + "]";
}

}  // namespace tickwell
