/*
 * Writes the whole workspace straight to JSON text without building a tree. The output is one
 * object with a member per record list, in the order for_each_record visits them (projects, tasks,
 * notes). Each list is an array of record objects whose keys follow the field table's order. The
 * pretty and compact forms share all code except the writer style, and the writer's buffer is
 * pre-sized from estimated_size.
 */
#include "storage/json_write.hpp"

#include "base/json_writer.hpp"
#include "storage/record_fields.hpp"

namespace tickwell {

namespace {

template <class Record>
void write_record(JsonWriter& w, const Record& record) {
    w.begin_object();
    for_each_field<Record>([&](auto field) {
        constexpr const auto& f = *decltype(field)::value;
        w.key(f.key);
        if constexpr (f.kind == FieldKind::text) {
            w.string(record.*f.text);
        } else if constexpr (f.kind == FieldKind::flag) {
            w.boolean(record.*f.flag);
        } else if (const auto& value = record.*f.optional_text) {
            w.string(*value);
        } else {
            w.null();
        }
    });
    w.end_object();
}

template <class Fields>
void write_list(JsonWriter& w, const AppData& data) {
    w.key(Fields::table);
    w.begin_array();
    for (const auto& record : data.*Fields::list) write_record(w, record);
    w.end_array();
}

// Text bytes plus a margin per field for keys, quotes and indentation, so
// the output string grows at most once or twice.
std::size_t estimated_size(const AppData& data, bool pretty) {
    // Worked example, compact style, one project whose six texts total 40 bytes: 64 + 6*16 + 40 =
    // 200, plus 200/32 = 6, giving 206. A flag adds only its per-field margin, and an absent
    // optional text counts 4 bytes for null.
    std::size_t bytes = 64;
    const std::size_t per_field = pretty ? 24 : 16;
    for_each_record([&]<class Fields>(Fields) {
        using Record = typename Fields::Record;
        for (const Record& record : data.*Fields::list) {
            bytes += Fields::fields.size() * per_field;
            for_each_field<Record>([&](auto field) {
                constexpr const auto& f = *decltype(field)::value;
                if constexpr (f.kind == FieldKind::text) {
                    bytes += (record.*f.text).size();
                } else if constexpr (f.kind == FieldKind::optional_text) {
                    const auto& value = record.*f.optional_text;
                    bytes += value ? value->size() : 4;
                }
            });
        }
    });
    return bytes + bytes / 32;  // room for escapes
}

std::string write_app_data(const AppData& data, JsonWriter::Style style) {
    // Passing the estimate lets the writer reserve its output string before any token is written.
    JsonWriter w(style, estimated_size(data, style == JsonWriter::Style::pretty));
    w.begin_object();
    for_each_record([&]<class Fields>(Fields) { write_list<Fields>(w, data); });
    w.end_object();
    return std::move(w).take();
}

}  // namespace

std::string app_data_to_pretty_json(const AppData& data) {
    return write_app_data(data, JsonWriter::Style::pretty);
}

std::string serialize_app_data(const AppData& data) {
    return write_app_data(data, JsonWriter::Style::compact);
}

}  // namespace tickwell
