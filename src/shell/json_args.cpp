/*
 * Parses a shell command's argument text once with simdjson and serves typed lookups on its
 * top-level object. Each JsonArgs holds a shared Impl whose parser owns the buffers every element
 * points into. Nested objects from object() and objects() get a new Impl that shares the same
 * parser, so they stay readable after their parent is gone. Every getter returns nothing when the
 * key is missing or holds another type; none of them fails.
 */
#include "shell/json_args.hpp"

#include <simdjson.h>


namespace tickwell {

struct JsonArgs::Impl {
    std::shared_ptr<simdjson::dom::parser> parser;  // owns the memory `object` points into
    // A view into the parser's document, valid only while `parser` lives.
    simdjson::dom::object object;
};

// Copies share the Impl, so copying never parses again and never copies the document.
JsonArgs::JsonArgs(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsonArgs::~JsonArgs() = default;
JsonArgs::JsonArgs(const JsonArgs&) = default;
JsonArgs& JsonArgs::operator=(const JsonArgs&) = default;

Result<JsonArgs> JsonArgs::parse(std::string_view json) {
    // Each parse gets its own parser, because a simdjson parser reuses its buffers on its next
    // parse and that would invalidate views handed out earlier.
    auto parser = std::make_shared<simdjson::dom::parser>();
    simdjson::dom::element root;
    if (auto error = parser->parse(json.data(), json.size()).get(root); error) {
        return Error{std::string("invalid arguments: ") + simdjson::error_message(error)};
    }
    simdjson::dom::object object;
    // Valid JSON that is not an object, such as an array or a number, is refused here.
    if (root.get_object().get(object) != simdjson::SUCCESS) return Error{"invalid arguments: expected an object"};
    return JsonArgs(std::make_shared<Impl>(Impl{std::move(parser), object}));
}

namespace {
// Any lookup failure, a missing key included, becomes nullopt, so callers treat missing and
// unusable values alike.
std::optional<simdjson::dom::element> find(const simdjson::dom::object& object, std::string_view key) {
    simdjson::dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS) return std::nullopt;
    return value;
}
}  // namespace

std::vector<std::string> JsonArgs::keys() const {
    std::vector<std::string> out;
    for (auto field : impl_->object) out.emplace_back(field.key);
    return out;
}

bool JsonArgs::has(std::string_view key) const { return find(impl_->object, key).has_value(); }

bool JsonArgs::is_null(std::string_view key) const {
    auto value = find(impl_->object, key);
    return !value || value->is_null();
}

std::optional<std::string> JsonArgs::string(std::string_view key) const {
    auto value = find(impl_->object, key);
    std::string_view text;
    if (!value || value->get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
    return std::string(text);
}

std::optional<bool> JsonArgs::boolean(std::string_view key) const {
    auto value = find(impl_->object, key);
    bool b;
    if (!value || value->get_bool().get(b) != simdjson::SUCCESS) return std::nullopt;
    return b;
}

// Only numbers that fit a signed 64-bit integer are accepted: 3.0 or 9223372036854775808 give
// nothing.
std::optional<std::int64_t> JsonArgs::integer(std::string_view key) const {
    auto value = find(impl_->object, key);
    std::int64_t n;
    if (!value || value->get_int64().get(n) != simdjson::SUCCESS) return std::nullopt;
    return n;
}

std::optional<std::vector<std::string>> JsonArgs::strings(std::string_view key) const {
    auto value = find(impl_->object, key);
    simdjson::dom::array array;
    if (!value || value->get_array().get(array) != simdjson::SUCCESS) return std::nullopt;
    std::vector<std::string> out;
    for (auto item : array) {
        std::string_view text;
        // One non-string item voids the whole list, so ["a", 1] gives nothing rather than ["a"].
        if (item.get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
        out.emplace_back(text);
    }
    return out;
}

std::optional<JsonArgs> JsonArgs::object(std::string_view key) const {
    auto value = find(impl_->object, key);
    simdjson::dom::object object;
    if (!value || value->get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    // The child shares the parser, which keeps the memory its object points into alive.
    return JsonArgs(std::make_shared<Impl>(Impl{impl_->parser, object}));
}

std::optional<std::vector<JsonArgs>> JsonArgs::objects(std::string_view key) const {
    auto value = find(impl_->object, key);
    simdjson::dom::array array;
    if (!value || value->get_array().get(array) != simdjson::SUCCESS) return std::nullopt;
    std::vector<JsonArgs> out;
    for (auto item : array) {
        simdjson::dom::object object;
        // All or nothing, as in strings(): one item that is not an object voids the list.
        if (item.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
        out.push_back(JsonArgs(std::make_shared<Impl>(Impl{impl_->parser, object})));
    }
    return out;
}

std::optional<std::string> JsonArgs::raw(std::string_view key) const {
    auto value = find(impl_->object, key);
    if (!value) return std::nullopt;
    // The element is written out again, so the original spacing is lost and a string comes back
    // with its quotes.
    return simdjson::minify(*value);
}

}  // namespace tickwell
