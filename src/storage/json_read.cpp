#include "storage/json_read.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "storage/record_fields.hpp"

namespace tickwell {

namespace dom = simdjson::dom;

namespace {

// ---- sentences ------------------------------------------------------------

std::string describe(dom::element value) {
    switch (value.type()) {
        case dom::element_type::NULL_VALUE: return "null";
        case dom::element_type::BOOL: return value.get_bool().value_unsafe() ? "boolean `true`" : "boolean `false`";
        case dom::element_type::INT64: return "integer `" + std::to_string(value.get_int64().value_unsafe()) + "`";
        case dom::element_type::UINT64: return "integer `" + std::to_string(value.get_uint64().value_unsafe()) + "`";
        case dom::element_type::DOUBLE: {
            char digits[32];
            const auto end = std::to_chars(digits, digits + sizeof digits, value.get_double().value_unsafe()).ptr;
            return "floating point `" + std::string(digits, end) + "`";
        }
        case dom::element_type::STRING: {
            std::string text = "string \"";
            text += value.get_string().value_unsafe();
            return text + "\"";
        }
        case dom::element_type::ARRAY: return "array";
        case dom::element_type::OBJECT: return "object";
    }
    return "value";
}

std::string invalid_length(std::size_t count, std::string_view expectation) {
    std::string text = "invalid length " + std::to_string(count) + ", expected ";
    return text += expectation;
}

std::string quoted_field(std::string_view what, std::string_view key) {
    std::string text(what);
    text += " `";
    text += key;
    return text += "`";
}

Error syntax_error(simdjson::error_code code) {
    std::string_view what;
    switch (code) {
        case simdjson::EMPTY: what = "EOF while parsing a value"; break;
        case simdjson::TAPE_ERROR: what = "unexpected character or misplaced comma, bracket or brace"; break;
        case simdjson::DEPTH_ERROR: what = "recursion limit exceeded"; break;
        case simdjson::STRING_ERROR: what = "invalid escape in string"; break;
        case simdjson::T_ATOM_ERROR:
        case simdjson::F_ATOM_ERROR:
        case simdjson::N_ATOM_ERROR: what = "expected `true`, `false` or `null`"; break;
        case simdjson::NUMBER_ERROR: what = "invalid or out-of-range number"; break;
        case simdjson::UTF8_ERROR: what = "invalid UTF-8"; break;
        case simdjson::UNESCAPED_CHARS: what = "control character in string"; break;
        case simdjson::UNCLOSED_STRING: what = "EOF while parsing a string"; break;
        default: what = simdjson::error_message(code); break;
    }
    std::string text = "invalid JSON: ";
    return Error{text += what, ErrorKind::syntax};
}

// ---- field types ------------------------------------------------------------

enum class Mode {
    text,    // document order, repeated keys refused, surplus array elements a syntax error
    parsed,  // byte-wise key order, surplus array elements an invalid length
};

struct Context {
    Mode mode;
    Error error;

    bool fail(ErrorKind kind, std::string sentence) {
        error = Error{std::move(sentence), kind};
        return false;
    }
};

bool read_text(Context& cx, dom::element value, std::string& out) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        return cx.fail(ErrorKind::invalid_type, invalid_type_message(value, "a string"));
    }
    out.assign(text);
    return true;
}

bool read_bool(Context& cx, dom::element value, bool& out) {
    if (value.get_bool().get(out) != simdjson::SUCCESS) return cx.fail(ErrorKind::invalid_type, invalid_type_message(value, "a boolean"));
    return true;
}

bool read_optional_text(Context& cx, dom::element value, std::optional<std::string>& out) {
    if (value.is_null()) {
        out.reset();
        return true;
    }
    return read_text(cx, value, out.emplace());
}

// ---- records --------------------------------------------------------------

template <class Record>
struct Shape;

template <class Record>
bool read_record(Context& cx, dom::element value, Record& out);

template <class Record>
bool read_list_items(Context& cx, dom::array array, std::vector<Record>& out) {
    out.clear();
    out.reserve(array.size());
    for (dom::element element : array) {
        if (!read_record(cx, element, out.emplace_back())) return false;
    }
    return true;
}

template <class Record>
bool read_list(Context& cx, dom::element value, std::vector<Record>& out) {
    dom::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) return cx.fail(ErrorKind::invalid_type, invalid_type_message(value, "a list"));
    return read_list_items(cx, array, out);
}

// A project, task or note, as its field table says.
template <class Record>
struct Shape {
    using Fields = RecordFields<Record>;
    static constexpr std::size_t count = Fields::fields.size();
    static constexpr auto keys = [] {
        std::array<std::string_view, count> keys;
        for (std::size_t i = 0; i < count; ++i) keys[i] = Fields::fields[i].key;
        return keys;
    }();
    static constexpr std::string_view key(std::size_t position) { return keys[position]; }
    static constexpr bool required(std::size_t position) { return Fields::fields[position].required(); }
    // Whether the array form may end before this field.
    static constexpr bool defaulted(std::size_t position) { return Fields::fields[position].has(kDefaulted); }
    static std::string_view expectation() {
        static const std::string text = "struct " + std::string(Fields::name);
        return text;
    }

    template <std::size_t I>
    static bool read_field(Context& cx, Record& r, dom::element v) {
        constexpr const auto& f = Fields::fields[I];
        if constexpr (f.kind == FieldKind::text) {
            return read_text(cx, v, r.*f.text);
        } else if constexpr (f.kind == FieldKind::flag) {
            return read_bool(cx, v, r.*f.flag);
        } else {
            return read_optional_text(cx, v, r.*f.optional_text);
        }
    }

    // The field readers by position, as a switch would have them.
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<bool (*)(Context&, Record&, dom::element), count>{&read_field<I>...};
    }(std::make_index_sequence<count>{});

    static bool read(Context& cx, Record& r, int position, dom::element v) {
        return readers[static_cast<std::size_t>(position)](cx, r, v);
    }
};

template <>
struct Shape<AppData> {
    static constexpr std::array<std::string_view, 3> keys{"projects", "tasks", "notes"};
    static constexpr std::size_t count = keys.size();
    static constexpr std::string_view key(std::size_t position) { return keys[position]; }
    static constexpr bool required(std::size_t position) { return position != 2; }
    static constexpr bool defaulted(std::size_t position) { return position == 2; }
    static std::string_view expectation() { return "struct AppData"; }

    static bool read(Context& cx, AppData& d, int position, dom::element v) {
        switch (position) {
            case 0: return read_list(cx, v, d.projects);
            case 1: return read_list(cx, v, d.tasks);
            case 2: return read_list(cx, v, d.notes);
        }
        return false;
    }
};

// The position of the field whose key is exactly `key` (bytes compared).
template <class Record>
std::optional<int> match(std::string_view key) {
    for (std::size_t i = 0; i < Shape<Record>::count; ++i) {
        if (Shape<Record>::key(i) == key) return static_cast<int>(i);
    }
    return std::nullopt;
}

template <class Record>
std::string length_text() {
    return std::string(Shape<Record>::expectation()) + " with " + std::to_string(Shape<Record>::count) + " elements";
}

template <class Record>
constexpr std::size_t field_count = Shape<Record>::count;

// Field positions in byte-wise ascending order of their keys.
template <class Record>
constexpr auto sorted_positions() {
    std::array<int, field_count<Record>> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [](int a, int b) { return Shape<Record>::key(a) < Shape<Record>::key(b); });
    return order;
}

template <class Record>
bool read_object(Context& cx, dom::object object, Record& out) {
    using S = Shape<Record>;
    std::array<bool, field_count<Record>> seen{};
    if (cx.mode == Mode::text) {
        for (dom::key_value_pair member : object) {
            const auto field = match<Record>(member.key);
            if (!field) continue;
            const int position = *field;
            if (seen[position]) return cx.fail(ErrorKind::duplicate_field, quoted_field("duplicate field", member.key));
            seen[position] = true;
            if (!S::read(cx, out, position, member.value)) return false;
        }
    } else {
        // A parsed object is visited in key order; of a key held twice the later value counts.
        std::array<dom::element, field_count<Record>> values{};
        for (dom::key_value_pair member : object) {
            if (const auto field = match<Record>(member.key)) {
                const int position = *field;
                seen[position] = true;
                values[position] = member.value;
            }
        }
        static constexpr auto order = sorted_positions<Record>();
        for (int position : order) {
            if (seen[position] && !S::read(cx, out, position, values[position])) return false;
        }
    }
    for (std::size_t position = 0; position < seen.size(); ++position) {
        if (S::required(position) && !seen[position]) return cx.fail(ErrorKind::missing_field, quoted_field("missing field", S::key(position)));
    }
    return true;
}

template <class Record>
bool read_array(Context& cx, dom::array array, Record& out) {
    using S = Shape<Record>;
    auto it = array.begin();
    const auto end = array.end();
    for (int position = 0; position < static_cast<int>(field_count<Record>); ++position) {
        if (it == end) {
            if (S::defaulted(static_cast<std::size_t>(position))) continue;
            return cx.fail(ErrorKind::invalid_length, invalid_length(static_cast<std::size_t>(position), length_text<Record>()));
        }
        if (!S::read(cx, out, position, *it)) return false;
        ++it;
    }
    if (it != end) {
        if (cx.mode == Mode::parsed) return cx.fail(ErrorKind::invalid_length, invalid_length(array.size(), length_text<Record>()));
        return cx.fail(ErrorKind::syntax,
                       "invalid JSON: expected `]` after " + std::to_string(field_count<Record>) + " elements");
    }
    return true;
}

template <class Record>
bool read_record(Context& cx, dom::element value, Record& out) {
    switch (value.type()) {
        case dom::element_type::OBJECT: return read_object(cx, value.get_object().value_unsafe(), out);
        case dom::element_type::ARRAY: return read_array(cx, value.get_array().value_unsafe(), out);
        default: return cx.fail(ErrorKind::invalid_type, invalid_type_message(value, Shape<Record>::expectation()));
    }
}

// ---- entry points -----------------------------------------------------------

template <class T>
Result<T> finish(bool ok, Context& cx, T& value) {
    if (!ok) return std::move(cx.error);
    return std::move(value);
}

template <class T, class Read>
Result<T> read_json(std::string_view text, Read read) {
    // JSON whitespace is space, tab, line feed and carriage return; a byte-order mark is none of them.
    if (text.starts_with("\xEF\xBB\xBF")) return Error{"invalid JSON: byte-order mark before the value", ErrorKind::syntax};
    // Fresh parser buffers cost more than the parse itself (the kernel zeroes
    // every page), so each thread keeps one parser for texts of ordinary size;
    // a huge text gets a parser of its own so its buffers are not kept.
    constexpr std::size_t kReusedParserLimit = 8u << 20;
    thread_local dom::parser reused;
    std::optional<dom::parser> one_off;
    dom::parser& parser = text.size() <= kReusedParserLimit ? reused : one_off.emplace();
    dom::element root;
    if (const auto code = parser.parse(text.data(), text.size()).get(root); code != simdjson::SUCCESS) {
        return syntax_error(code);
    }
    Context cx{Mode::text, {}};
    T value{};
    const bool ok = read(cx, root, value);
    return finish(ok, cx, value);
}

// A parsed value through `read` (read_object or read_array).
template <class Record, class Parsed>
Result<Record> read_parsed(Parsed parsed, bool (*read)(Context&, Parsed, Record&)) {
    Context cx{Mode::parsed, {}};
    Record value{};
    const bool ok = read(cx, parsed, value);
    return finish(ok, cx, value);
}

}  // namespace

std::string invalid_type_message(dom::element value, std::string_view expectation) {
    std::string text = "invalid type: " + describe(value) + ", expected ";
    return text += expectation;
}

Result<AppData> read_app_data_json(std::string_view text) {
    return read_json<AppData>(text, [](Context& cx, dom::element v, AppData& out) { return read_record(cx, v, out); });
}

Result<AppData> read_app_data_value(dom::object object) { return read_parsed(object, read_object<AppData>); }

Result<AppData> read_app_data_array_value(dom::array array) { return read_parsed(array, read_array<AppData>); }

}  // namespace tickwell
