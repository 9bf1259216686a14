// The system's handlers for addresses and files: the face the opener plugin and
// the web view use; opener_gio.cpp is its backend.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tickwell {

struct ParsedAddress {
    std::string scheme;  // as written
    bool has_host = false;
    std::string normal_form;  // the address as the parser reads it back
};

// Nothing when `url` is not an absolute address.
std::optional<ParsedAddress> parse_address(std::string_view url);

// A mail address as the mail program is given it: with only its subject, body, cc
// and bcc fields. Any other address unchanged.
std::string mail_fields_kept(std::string_view url);

// Opens the address with the user's handler for its scheme; every address the app
// hands out (the opener's open_url, links the web view sends out) passes here, so a
// mail address goes as mail_fields_kept gives it.
Result<void> open_with_system(const std::string& uri);

// Shows the item selected in the file manager; without one, opens its folder.
Result<void> reveal_in_folder(const std::filesystem::path& item);

}  // namespace tickwell
