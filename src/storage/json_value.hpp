// A small JSON value whose objects keep their keys in byte-wise ascending
// order, each key once; the sync snapshot is written from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "storage/records.hpp"

namespace tickwell {

class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Member = std::pair<std::string, JsonValue>;
    using Object = std::vector<Member>;  // sorted by key, byte-wise

    JsonValue() = default;  // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : data_(value) {}
    JsonValue(std::int64_t value) : data_(value) {}
    JsonValue(int value) : data_(static_cast<std::int64_t>(value)) {}
    JsonValue(std::string value) : data_(std::move(value)) {}
    JsonValue(std::string_view value) : data_(std::string(value)) {}
    JsonValue(const char* value) : data_(std::string(value)) {}

    static JsonValue array(Array elements = {});
    static JsonValue object();

    bool is_null() const { return data_.index() == 0; }
    bool is_bool() const { return data_.index() == 1; }
    bool is_integer() const { return data_.index() == 2; }
    bool is_string() const { return data_.index() == 3; }
    bool is_array() const { return data_.index() == 4; }
    bool is_object() const { return data_.index() == 5; }

    bool as_bool() const { return std::get<1>(data_); }
    std::int64_t as_integer() const { return std::get<2>(data_); }
    const std::string& as_string() const { return std::get<3>(data_); }
    const Array& as_array() const { return std::get<4>(data_); }
    Array& as_array() { return std::get<4>(data_); }
    const Object& as_object() const { return std::get<5>(data_); }

    // Object only: adds the member at its sorted place; an existing key's value is replaced.
    void insert(std::string key, JsonValue value);
    // Object only: room for `members` members without moving them again.
    void reserve(std::size_t members) { std::get<Object>(data_).reserve(members); }
    // Object only: the member's value, or nullptr.
    const JsonValue* find(std::string_view key) const;

    bool operator==(const JsonValue&) const = default;

private:
    struct ArrayTag {};
    struct ObjectTag {};
    JsonValue(ArrayTag, Array elements) : data_(std::move(elements)) {}
    JsonValue(ObjectTag) : data_(Object{}) {}

    std::variant<std::nullptr_t, bool, std::int64_t, std::string, Array, Object> data_;
};

std::string to_pretty_json(const JsonValue& value);   // same layout as app_data_to_pretty_json
std::string to_compact_json(const JsonValue& value);

JsonValue app_data_to_json_value(const AppData& data);
// One project, task or note as an object of its JSON keys.
template <class Record>
JsonValue record_to_json_value(const Record& record);

}  // namespace tickwell
