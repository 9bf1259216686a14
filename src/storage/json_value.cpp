/*
 * Builds and prints the JsonValue tree that the sync snapshot is written from. An object is a
 * vector of key/value pairs kept sorted by binary search on every insert, so find and insert share
 * one byte-wise ordering, and printing walks members in that order. record_to_json_value turns one
 * record into an object by walking its field table. app_data_to_json_value puts the three record
 * lists under their table names. write_value prints either result through a JsonWriter in pretty
 * or compact style.
 */
#include "storage/json_value.hpp"

#include <algorithm>

#include "base/json_writer.hpp"
#include "storage/record_fields.hpp"

namespace tickwell {

JsonValue JsonValue::array(Array elements) { return JsonValue(ArrayTag{}, std::move(elements)); }

JsonValue JsonValue::object() { return JsonValue(ObjectTag{}); }

namespace {

// std::string_view compares bytes as unsigned char, which is the byte-wise order.
auto member_before(const JsonValue::Member& member, std::string_view key) { return std::string_view(member.first) < key; }

}  // namespace

// Binary search finds the first member whose key is not less than key. If that member's key is
// equal, its value is overwritten, so each key stays once. Otherwise emplacing there keeps the
// vector sorted; for example, with members a and c, inserting b lands between them. On a
// non-object, std::get throws std::bad_variant_access.
void JsonValue::insert(std::string key, JsonValue value) {
    Object& members = std::get<Object>(data_);
    auto at = std::lower_bound(members.begin(), members.end(), std::string_view(key), member_before);
    if (at != members.end() && at->first == key) {
        at->second = std::move(value);
    } else {
        members.emplace(at, std::move(key), std::move(value));
    }
}

const JsonValue* JsonValue::find(std::string_view key) const {
    const Object& members = std::get<Object>(data_);
    // This is the same search as insert: lower_bound stops at the first key not less than key, so
    // an equal key can only sit at that spot.
    auto at = std::lower_bound(members.begin(), members.end(), key, member_before);
    return at != members.end() && at->first == key ? &at->second : nullptr;
}

namespace {

// Recurses into arrays and objects. A value that is none of the first five kinds is treated as an
// object, and its members come out in their stored, sorted order.
void write_value(JsonWriter& w, const JsonValue& value) {
    if (value.is_null()) {
        w.null();
    } else if (value.is_bool()) {
        w.boolean(value.as_bool());
    } else if (value.is_integer()) {
        w.integer(value.as_integer());
    } else if (value.is_string()) {
        w.string(value.as_string());
    } else if (value.is_array()) {
        w.begin_array();
        for (const JsonValue& element : value.as_array()) write_value(w, element);
        w.end_array();
    } else {
        w.begin_object();
        for (const auto& [key, member] : value.as_object()) {
            w.key(key);
            write_value(w, member);
        }
        w.end_object();
    }
}

std::string write(const JsonValue& value, JsonWriter::Style style) {
    JsonWriter w(style);
    write_value(w, value);
    return std::move(w).take();
}

}  // namespace

std::string to_pretty_json(const JsonValue& value) { return write(value, JsonWriter::Style::pretty); }

std::string to_compact_json(const JsonValue& value) { return write(value, JsonWriter::Style::compact); }

template <class Record>
JsonValue record_to_json_value(const Record& record) {
    // Each field becomes exactly one member, so reserving the field count avoids regrowth. Insert
    // re-sorts the keys, so the object follows byte-wise order, not the field table's order
    // (createdAt comes before id).
    JsonValue object = JsonValue::object();
    object.reserve(RecordFields<Record>::fields.size());
    for_each_field<Record>([&](auto field) {
        constexpr const auto& f = *decltype(field)::value;
        if constexpr (f.kind == FieldKind::text) {
            object.insert(std::string(f.key), record.*f.text);
        } else if constexpr (f.kind == FieldKind::flag) {
            object.insert(std::string(f.key), record.*f.flag);
        } else {
            const auto& value = record.*f.optional_text;
            // An empty optional text still gets its key, with a null value.
            object.insert(std::string(f.key), value ? JsonValue(*value) : JsonValue());
        }
    });
    return object;
}

// Explicit instantiations for the three record types, since the template's body exists only in
// this file.
template JsonValue record_to_json_value(const Project&);
template JsonValue record_to_json_value(const Task&);
template JsonValue record_to_json_value(const Note&);

JsonValue app_data_to_json_value(const AppData& data) {
    JsonValue object = JsonValue::object();
    for_each_record([&]<class Fields>(Fields) {
        const auto& list = data.*Fields::list;
        JsonValue::Array elements;
        elements.reserve(list.size());
        for (const auto& record : list) elements.push_back(record_to_json_value(record));
        // After sorting, the members come out as notes, projects, tasks. Each is an array of
        // record objects in list order.
        object.insert(std::string(Fields::table), JsonValue::array(std::move(elements)));
    });
    return object;
}

}  // namespace tickwell
