// Large replies in ASCII alone: the same value, or the text untouched.
#include <gtest/gtest.h>

#include <string>

#include "bench/workspace_generator.hpp"
#include "lib/ascii_json.hpp"
#include "storage/json_read.hpp"
#include "storage/json_write.hpp"

namespace tickwell {
namespace {

TEST(AsciiJson, EscapesEachNonAsciiCharacter) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {R"({"a":"plain \"text\" \\u00e9"})", R"({"a":"plain \"text\" \\u00e9"})"},
        {"\"caf\xc3\xa9\"", R"("caf\u00e9")"},
        {"\"\xc2\x80\xdf\xbf\"", R"("\u0080\u07ff")"},
        {"\"\xe2\x9c\x93 \xe6\x9d\xb1\xef\xbf\xbf\"", R"("\u2713 \u6771\uffff")"},
        {"[\"\xf0\x9f\x9a\x80\",\"\xf4\x8f\xbf\xbf\"]", R"(["\ud83d\ude80","\udbff\udfff"])"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_TRUE(escape_non_ascii(text)) << c.in;
        EXPECT_EQ(text, c.out);
    }
}

// Each input holds a byte sequence that is not valid UTF-8, in some cases after valid characters;
// the function returns false and the text stays exactly as it was.
TEST(AsciiJson, LeavesTextThatIsNotUtf8Untouched) {
    for (std::string bad : {"\"\x80\"", "\"\xc0\xaf\"", "\"\xc3\"", "\"ok \xe2\x9c\"", "\"\xed\xa0\x80\"",
                            "\"\xf4\x90\x80\x80\"", "\"\xf5\x80\x80\x80\"", "\"\xc3\xa9\xff\""}) {
        std::string text = bad;
        EXPECT_FALSE(escape_non_ascii(text));
        EXPECT_EQ(text, bad);
    }
}

// Round trip on a generated workspace: the escaped text must differ from the original, so it did
// hold non-ASCII, every byte must be below 0x80, and reading it back and serializing again must
// give the original text.
TEST(AsciiJson, AGeneratedWorkspaceReadsBackTheSame) {
    const std::string json = serialize_app_data(generate_workspace(kWorkspaceS));
    std::string ascii = json;
    ASSERT_TRUE(escape_non_ascii(ascii));
    ASSERT_NE(ascii, json);
    for (char c : ascii) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    auto read = read_app_data_json(ascii);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(serialize_app_data(*read), json);
}

}  // namespace
}  // namespace tickwell
