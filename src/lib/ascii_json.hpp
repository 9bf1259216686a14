// JSON text in ASCII alone, for large replies: WebKit and JavaScriptCore keep an
// all-ASCII text as a one-byte string, half the size of the two-byte string that a
// single non-ASCII character makes of it, in every copy on its way to the page.
#pragma once

#include <string>

namespace tickwell {

// Writes every non-ASCII character of the JSON text as a \u escape (a pair of them
// beyond U+FFFF), so it parses to the same value. Returns false, with the text
// untouched, when the text is not valid UTF-8.
bool escape_non_ascii(std::string& json);

}  // namespace tickwell
