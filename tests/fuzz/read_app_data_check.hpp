// What must hold for any input to the workspace text reader: it returns
// without crashing, what it accepts is written and read back unchanged, and
// the parsed-value readers agree with it (they differ only on repeated keys).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "storage/json_read.hpp"
#include "storage/json_value.hpp"
#include "storage/json_write.hpp"

namespace tickwell {

// Whether any object in the value holds one key twice (the text reader refuses
// it, the parsed readers take the later value).
inline bool has_repeated_key(simdjson::dom::element value) {
    // Iterate named copies: a range over a temporary result would dangle.
    if (value.is_array()) {
        const simdjson::dom::array array = value.get_array().value_unsafe();
        for (simdjson::dom::element element : array) {
            if (has_repeated_key(element)) return true;
        }
    } else if (value.is_object()) {
        const simdjson::dom::object object = value.get_object().value_unsafe();
        std::vector<std::string_view> keys;
        for (simdjson::dom::key_value_pair member : object) {
            if (has_repeated_key(member.value)) return true;
            keys.push_back(member.key);
        }
        std::sort(keys.begin(), keys.end());
        return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    }
    return false;
}

// Empty when every property holds; otherwise what broke.
inline std::string check_read_app_data(std::string_view text) {
    const Result<AppData> read = read_app_data_json(text);
    if (read.ok()) {
        const AppData& data = *read;
        for (const std::string& written :
             {app_data_to_pretty_json(data), serialize_app_data(data), to_pretty_json(app_data_to_json_value(data))}) {
            const Result<AppData> back = read_app_data_json(written);
            if (!back.ok()) return "written form does not read back: " + back.message();
            if (*back != data) return "written form reads back different";
        }
    }

    if (text.starts_with("\xEF\xBB\xBF")) return read.ok() ? "accepted a byte-order mark" : "";
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) {
        return read.ok() ? "accepted text the parser refuses" : "";
    }
    Result<AppData> parsed = Error{};
    if (root.is_object()) {
        parsed = read_app_data_value(root.get_object().value_unsafe());
    } else if (root.is_array()) {
        parsed = read_app_data_array_value(root.get_array().value_unsafe());
    } else {
        return read.ok() ? "accepted a workspace that is neither object nor array" : "";
    }
    if (read.ok()) {
        if (!parsed.ok()) return "parsed reader refuses what the text reader accepts: " + parsed.message();
        if (*parsed != *read) return "parsed reader reads something else";
    } else if (parsed.ok() && !has_repeated_key(root)) {
        return "text reader refuses what the parsed reader accepts: " + read.message();
    }
    return "";
}

}  // namespace tickwell
