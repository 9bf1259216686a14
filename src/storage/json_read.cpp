/*
 * Reads workspace records (AppData, Project, Task, Note) and lists of them from JSON through the
 * simdjson DOM, producing error sentences that name the offending value. Each record type has a
 * Shape specialization giving its keys, which of them are required, and a reader per field
 * position. read_record sends objects to read_object and arrays to read_array, where element i
 * fills field i. A Context carries the mode and the error. Every reader returns false right after
 * recording a failure, and each caller stops at the first false, so the error returned is the
 * first one met. Text entry points parse a string and read in Mode::text, while value entry points
 * read DOM values already parsed elsewhere in Mode::parsed.
 */
#include "storage/json_read.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace tickwell {

namespace dom = simdjson::dom;

namespace {

// ---- sentences ------------------------------------------------------------

std::string describe(dom::element value) {
    // Each case reads the value with the accessor for the type just tested, so value_unsafe never
    // meets a type mismatch. Integer 5 gives "integer `5`", and the string abc gives "string
    // \"abc\"".
    switch (value.type()) {
        case dom::element_type::NULL_VALUE: return "null";
        case dom::element_type::BOOL: return value.get_bool().value_unsafe() ? "boolean `true`" : "boolean `false`";
        case dom::element_type::INT64: return "integer `" + std::to_string(value.get_int64().value_unsafe()) + "`";
        case dom::element_type::UINT64: return "integer `" + std::to_string(value.get_uint64().value_unsafe()) + "`";
        case dom::element_type::DOUBLE: {
            char digits[32];
            // std::to_chars without a format writes the shortest text that reads back as the same
            // double. For example, 0.5 gives "floating point `0.5`".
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
    // Reached only for a type outside the listed enumerators.
    return "value";
}

// For example, invalid_length(2, "struct AppData with 3 elements") gives "invalid length 2,
// expected struct AppData with 3 elements".
std::string invalid_length(std::size_t count, std::string_view expectation) {
    std::string text = "invalid length " + std::to_string(count) + ", expected ";
    return text += expectation;
}

// For example, quoted_field("missing field", "id") gives "missing field `id`".
std::string quoted_field(std::string_view what, std::string_view key) {
    std::string text(what);
    text += " `";
    text += key;
    return text += "`";
}

// Maps each listed simdjson parse code to a sentence, and any other code to the library's own
// message. Every result carries ErrorKind::syntax.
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

// `error` is only overwritten by fail, and readers stop at the first false, so it holds the first
// failure of a read.
struct Context {
    Mode mode;
    Error error;

    // Always returns false so a reader can record and report a failure in one `return
    // cx.fail(...)`.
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
    // The view points into the parser's buffer, which the next parse on this thread reuses, so the
    // text is copied into `out`.
    out.assign(text);
    return true;
}

bool read_bool(Context& cx, dom::element value, bool& out) {
    if (value.get_bool().get(out) != simdjson::SUCCESS) return cx.fail(ErrorKind::invalid_type, invalid_type_message(value, "a boolean"));
    return true;
}

bool read_optional_text(Context& cx, dom::element value, std::optional<std::string>& out) {
    // JSON null clears the optional. Any other value must be a string, and otherwise fails as
    // "expected a string".
    if (value.is_null()) {
        out.reset();
        return true;
    }
    return read_text(cx, value, out.emplace());
}

// ---- records --------------------------------------------------------------

template <class Record>
struct Shape;

// Declared ahead of the Shape specializations because list fields in Shape<AppData>::read reach
// read_record through read_list.
template <class Record>
bool read_record(Context& cx, dom::element value, Record& out);

template <class Record>
bool read_list_items(Context& cx, dom::array array, std::vector<Record>& out) {
    // Clearing first keeps items from being appended to earlier contents of `out`.
    out.clear();
    out.reserve(array.size());
    for (dom::element element : array) {
        // Each element is read straight into a new slot. On failure the loop stops, and the caller
        // discards the whole list with the error.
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

// For every Shape, index i of `keys` and `required` is the Field value i. match_key casts an index
// to Field and `read` switches on it, so the key order must follow the enum order. AppData objects
// may leave out "notes".
template <>
struct Shape<AppData> {
    using Field = AppDataField;
    static constexpr std::string_view expectation = "struct AppData";
    static constexpr std::string_view length_text = "struct AppData with 3 elements";
    static constexpr std::array<std::string_view, 3> keys{"projects", "tasks", "notes"};
    static constexpr std::array<bool, 3> required{true, true, false};
    // `array_default` is the one position an array may end at without failing: that position is
    // skipped, while any later position still needs an element, and -1 means none. For AppData,
    // `[[], []]` fills projects and tasks and leaves notes empty.
    static constexpr int array_default = 2;
    static std::optional<Field> match(std::string_view key) { return match_app_data_field(key); }

    static bool read(Context& cx, AppData& d, int position, dom::element v) {
        switch (static_cast<Field>(position)) {
            case Field::projects: return read_list(cx, v, d.projects);
            case Field::tasks: return read_list(cx, v, d.tasks);
            case Field::notes: return read_list(cx, v, d.notes);
        }
        // Positions come from match or from the 0..count loop, so this return is not reached for
        // them.
        return false;
    }
};

template <>
struct Shape<Project> {
    using Field = ProjectField;
    static constexpr std::string_view expectation = "struct Project";
    static constexpr std::string_view length_text = "struct Project with 6 elements";
    static constexpr std::array<std::string_view, 6> keys{"id", "name", "description", "notes", "color", "createdAt"};
    // A Project object may leave out "notes"; a missing field keeps the value it had in the
    // default-made record.
    static constexpr std::array<bool, 6> required{true, true, true, false, true, true};
    static constexpr int array_default = 3;
    static std::optional<Field> match(std::string_view key) { return match_project_field(key); }

    static bool read(Context& cx, Project& p, int position, dom::element v) {
        switch (static_cast<Field>(position)) {
            case Field::id: return read_text(cx, v, p.id);
            case Field::name: return read_text(cx, v, p.name);
            case Field::description: return read_text(cx, v, p.description);
            case Field::notes: return read_text(cx, v, p.notes);
            case Field::color: return read_text(cx, v, p.color);
            case Field::created_at: return read_text(cx, v, p.created_at);
        }
        return false;
    }
};

template <>
struct Shape<Task> {
    using Field = TaskField;
    static constexpr std::string_view expectation = "struct Task";
    static constexpr std::string_view length_text = "struct Task with 9 elements";
    static constexpr std::array<std::string_view, 9> keys{"id",       "projectId", "title",     "note",       "dueDate",
                                                          "priority", "completed", "createdAt", "completedAt"};
    // Only "completedAt" may be missing from a Task object; when present it may be null or a
    // string.
    static constexpr std::array<bool, 9> required{true, true, true, true, true, true, true, true, false};
    static constexpr int array_default = -1;
    static std::optional<Field> match(std::string_view key) { return match_task_field(key); }

    static bool read(Context& cx, Task& t, int position, dom::element v) {
        switch (static_cast<Field>(position)) {
            case Field::id: return read_text(cx, v, t.id);
            case Field::project_id: return read_text(cx, v, t.project_id);
            case Field::title: return read_text(cx, v, t.title);
            case Field::note: return read_text(cx, v, t.note);
            case Field::due_date: return read_text(cx, v, t.due_date);
            case Field::priority: return read_text(cx, v, t.priority);
            case Field::completed: return read_bool(cx, v, t.completed);
            case Field::created_at: return read_text(cx, v, t.created_at);
            case Field::completed_at: return read_optional_text(cx, v, t.completed_at);
        }
        return false;
    }
};

template <>
struct Shape<Note> {
    using Field = NoteField;
    static constexpr std::string_view expectation = "struct Note";
    static constexpr std::string_view length_text = "struct Note with 6 elements";
    static constexpr std::array<std::string_view, 6> keys{"id", "projectId", "title", "body", "createdAt", "updatedAt"};
    static constexpr std::array<bool, 6> required{true, true, true, true, true, true};
    static constexpr int array_default = -1;
    static std::optional<Field> match(std::string_view key) { return match_note_field(key); }

    static bool read(Context& cx, Note& n, int position, dom::element v) {
        switch (static_cast<Field>(position)) {
            case Field::id: return read_text(cx, v, n.id);
            case Field::project_id: return read_text(cx, v, n.project_id);
            case Field::title: return read_text(cx, v, n.title);
            case Field::body: return read_text(cx, v, n.body);
            case Field::created_at: return read_text(cx, v, n.created_at);
            case Field::updated_at: return read_text(cx, v, n.updated_at);
        }
        return false;
    }
};

template <class Record>
constexpr std::size_t field_count = Shape<Record>::keys.size();

// Field positions in byte-wise ascending order of their keys.
template <class Record>
constexpr auto sorted_positions() {
    // Runs at compile time. For Project, the sorted keys are color, createdAt, description, id,
    // name and notes, which gives positions 4, 5, 2, 0, 1, 3.
    std::array<int, field_count<Record>> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [](int a, int b) { return Shape<Record>::keys[a] < Shape<Record>::keys[b]; });
    return order;
}

// Keys not in the shape are ignored in both modes. After the reads, the required keys are checked
// in `keys` order. So a bad value in a present field is reported before a missing field, and of
// several missing fields the first in `keys` order is named.
template <class Record>
bool read_object(Context& cx, dom::object object, Record& out) {
    using S = Shape<Record>;
    std::array<bool, field_count<Record>> seen{};
    if (cx.mode == Mode::text) {
        for (dom::key_value_pair member : object) {
            const auto field = S::match(member.key);
            if (!field) continue;
            const int position = static_cast<int>(*field);
            // In text mode a known key met twice fails. For example, {"id":"a","id":"b"} gives
            // "duplicate field `id`".
            if (seen[position]) return cx.fail(ErrorKind::duplicate_field, quoted_field("duplicate field", member.key));
            seen[position] = true;
            // Text mode reads each field as it appears, so a failure is reported in document
            // order.
            if (!S::read(cx, out, position, member.value)) return false;
        }
    } else {
        // A parsed object is visited in key order; of a key held twice the later value counts.
        std::array<dom::element, field_count<Record>> values{};
        for (dom::key_value_pair member : object) {
            if (const auto field = S::match(member.key)) {
                const int position = static_cast<int>(*field);
                seen[position] = true;
                values[position] = member.value;
            }
        }
        // Built once per record type. Reading in this order makes the failure reported in parsed
        // mode follow byte-wise key order rather than member order.
        static constexpr auto order = sorted_positions<Record>();
        for (int position : order) {
            if (seen[position] && !S::read(cx, out, position, values[position])) return false;
        }
    }
    for (std::size_t position = 0; position < seen.size(); ++position) {
        if (S::required[position] && !seen[position]) return cx.fail(ErrorKind::missing_field, quoted_field("missing field", S::keys[position]));
    }
    return true;
}

template <class Record>
bool read_array(Context& cx, dom::array array, Record& out) {
    using S = Shape<Record>;
    auto it = array.begin();
    const auto end = array.end();
    // Element i is read as field i of `keys`. For AppData, `[[]]` fails at position 1 with
    // "invalid length 1, expected struct AppData with 3 elements".
    for (int position = 0; position < static_cast<int>(field_count<Record>); ++position) {
        if (it == end) {
            if (position == S::array_default) continue;
            return cx.fail(ErrorKind::invalid_length, invalid_length(static_cast<std::size_t>(position), S::length_text));
        }
        if (!S::read(cx, out, position, *it)) return false;
        ++it;
    }
    // Surplus elements are refused. In parsed mode the error is an invalid length that counts all
    // elements, while in text mode it is reported as a syntax error after the expected count.
    if (it != end) {
        if (cx.mode == Mode::parsed) return cx.fail(ErrorKind::invalid_length, invalid_length(array.size(), S::length_text));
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
        // Any other JSON type fails. For example, 5 read as a Task gives "invalid type: integer
        // `5`, expected struct Task".
        default: return cx.fail(ErrorKind::invalid_type, invalid_type_message(value, Shape<Record>::expectation));
    }
}

// ---- entry points -----------------------------------------------------------

template <class T>
Result<T> finish(bool ok, Context& cx, T& value) {
    // `ok` is false only after fail has set `cx.error`, which is moved out as the result.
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
    // `one_off` lives only for this call, so a huge text's parser buffers are freed when read_json
    // returns.
    dom::parser& parser = text.size() <= kReusedParserLimit ? reused : one_off.emplace();
    dom::element root;
    if (const auto code = parser.parse(text.data(), text.size()).get(root); code != simdjson::SUCCESS) {
        return syntax_error(code);
    }
    // Text entry points always read in Mode::text, so duplicate keys fail and surplus array
    // elements are syntax errors.
    Context cx{Mode::text, {}};
    // Fields that the input leaves out keep the values of this default-made record.
    T value{};
    const bool ok = read(cx, root, value);
    return finish(ok, cx, value);
}

template <class Record>
Result<Record> read_record_json(std::string_view text) {
    return read_json<Record>(text, [](Context& cx, dom::element v, Record& out) { return read_record(cx, v, out); });
}

template <class Record>
Result<std::vector<Record>> read_list_json(std::string_view text) {
    return read_json<std::vector<Record>>(
        text, [](Context& cx, dom::element v, std::vector<Record>& out) { return read_list(cx, v, out); });
}

template <class Record>
Result<Record> read_object_value(dom::object object) {
    // Value entry points read in Mode::parsed: a duplicate key keeps its later value, and surplus
    // array elements fail as an invalid length.
    Context cx{Mode::parsed, {}};
    Record value{};
    const bool ok = read_object(cx, object, value);
    return finish(ok, cx, value);
}

template <class Record>
Result<Record> read_array_value(dom::array array) {
    Context cx{Mode::parsed, {}};
    Record value{};
    const bool ok = read_array(cx, array, value);
    return finish(ok, cx, value);
}

template <class Record>
Result<std::vector<Record>> read_list_value(dom::array array) {
    Context cx{Mode::parsed, {}};
    std::vector<Record> list;
    const bool ok = read_list_items(cx, array, list);
    return finish(ok, cx, list);
}

// A linear, byte-for-byte and case-sensitive search. For example, "createdAt" in Project keys
// gives position 5 (created_at), while "CreatedAt" gives nothing, and read_object then ignores
// that member.
template <class Field, std::size_t N>
std::optional<Field> match_key(const std::array<std::string_view, N>& keys, std::string_view key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key) return static_cast<Field>(i);
    }
    return std::nullopt;
}

}  // namespace

// For example, true read where a string is expected gives "invalid type: boolean `true`, expected
// a string".
std::string invalid_type_message(dom::element value, std::string_view expectation) {
    std::string text = "invalid type: " + describe(value) + ", expected ";
    return text += expectation;
}

std::optional<AppDataField> match_app_data_field(std::string_view key) {
    return match_key<AppDataField>(Shape<AppData>::keys, key);
}
std::optional<ProjectField> match_project_field(std::string_view key) {
    return match_key<ProjectField>(Shape<Project>::keys, key);
}
std::optional<TaskField> match_task_field(std::string_view key) { return match_key<TaskField>(Shape<Task>::keys, key); }
std::optional<NoteField> match_note_field(std::string_view key) { return match_key<NoteField>(Shape<Note>::keys, key); }

// Text entry points: the whole string is parsed first, so any JSON syntax error is reported before
// a field is read.
Result<AppData> read_app_data_json(std::string_view text) { return read_record_json<AppData>(text); }
Result<Project> read_project_json(std::string_view text) { return read_record_json<Project>(text); }
Result<Task> read_task_json(std::string_view text) { return read_record_json<Task>(text); }
Result<Note> read_note_json(std::string_view text) { return read_record_json<Note>(text); }
Result<std::vector<Project>> read_project_list_json(std::string_view text) { return read_list_json<Project>(text); }
Result<std::vector<Task>> read_task_list_json(std::string_view text) { return read_list_json<Task>(text); }
Result<std::vector<Note>> read_note_list_json(std::string_view text) { return read_list_json<Note>(text); }

// These take an object already parsed and read it in parsed mode, with no BOM check and no parse
// of their own.
Result<AppData> read_app_data_value(dom::object object) { return read_object_value<AppData>(object); }
Result<Project> read_project_value(dom::object object) { return read_object_value<Project>(object); }
Result<Task> read_task_value(dom::object object) { return read_object_value<Task>(object); }
Result<Note> read_note_value(dom::object object) { return read_object_value<Note>(object); }

// The positional array form of each record, read in parsed mode.
Result<AppData> read_app_data_array_value(dom::array array) { return read_array_value<AppData>(array); }
Result<Project> read_project_array_value(dom::array array) { return read_array_value<Project>(array); }
Result<Task> read_task_array_value(dom::array array) { return read_array_value<Task>(array); }
Result<Note> read_note_array_value(dom::array array) { return read_array_value<Note>(array); }

// Each element may be an object or an array. The first element that fails ends the read with its
// error.
Result<std::vector<Project>> read_project_list_value(dom::array array) { return read_list_value<Project>(array); }
Result<std::vector<Task>> read_task_list_value(dom::array array) { return read_list_value<Task>(array); }
Result<std::vector<Note>> read_note_list_value(dom::array array) { return read_list_value<Note>(array); }

}  // namespace tickwell
