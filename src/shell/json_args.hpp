// Reading the argument object of a shell command.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace simdjson::dom {
class parser;
class element;
}  // namespace simdjson::dom

namespace tickwell {

class JsonArgs {
public:
    // An object, or an error naming what is wrong with the text.
    static Result<JsonArgs> parse(std::string_view json);

    std::vector<std::string> keys() const;
    bool has(std::string_view key) const;
    bool is_null(std::string_view key) const;  // also true when missing
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<std::vector<std::string>> strings(std::string_view key) const;
    std::optional<JsonArgs> object(std::string_view key) const;
    std::optional<std::vector<JsonArgs>> objects(std::string_view key) const;
    // The value under `key` as compact JSON text.
    std::optional<std::string> raw(std::string_view key) const;

    ~JsonArgs();
    JsonArgs(const JsonArgs&);
    JsonArgs& operator=(const JsonArgs&);

private:
    struct Impl;
    explicit JsonArgs(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace tickwell
