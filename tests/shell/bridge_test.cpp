#include <gtest/gtest.h>

#include "shell/bridge.hpp"
#include "shell/dialog_plugin.hpp"

namespace tickwell {
namespace {

TEST(BridgeMessage, SplitsTheEncodedCommandFromItsArgumentsAtTheFirstLineBreak) {
    auto m = parse_bridge_message("save_data\n{\"data\":{\"note\":\"a\\nb\"}}");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "save_data");
    EXPECT_EQ(m->args_json, "{\"data\":{\"note\":\"a\\nb\"}}");
    EXPECT_EQ(m->key, "");
    auto bare = parse_bridge_message("plugin%3Aapp%7Cversion\n");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "plugin:app|version");
    EXPECT_EQ(bare->args_json, "");
    // A line break inside the name stays in the name, as over the POST transport.
    auto broken = parse_bridge_message("save_data%0A\n{}");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->name, "save_data\n");
    EXPECT_EQ(broken->args_json, "{}");
    EXPECT_FALSE(parse_bridge_message("load_data"));
    EXPECT_FALSE(parse_bridge_message("load%2\n{}"));

    // The key follows the last line break.
    auto keyed = parse_bridge_message("save_data\n{\"data\":{\"note\":\"a\\nb\"}}\n0f1e");
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->name, "save_data");
    EXPECT_EQ(keyed->args_json, "{\"data\":{\"note\":\"a\\nb\"}}");
    EXPECT_EQ(keyed->key, "0f1e");
    auto empty = parse_bridge_message("plugin:app|version\n\n0f1e");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->args_json, "");
    EXPECT_EQ(empty->key, "0f1e");
}

TEST(BridgeMessage, CommandNamesDecodeTheWayThePageEncodesThem) {
    const std::pair<const char*, const char*> decoded[] = {
        {"get_sync_state", "get_sync_state"},
        {"no%20such%20c%C3%B6mmand", "no such c\xC3\xB6mmand"},
        {"%2fx%2F", "/x/"},
        {"", ""},
    };
    for (const auto& [encoded, name] : decoded) {
        auto got = decode_command_name(encoded);
        ASSERT_TRUE(got) << encoded;
        EXPECT_EQ(*got, name) << encoded;
    }
    for (const char* bad : {"%", "a%4", "%zz", "%g0", "load%00data"}) {
        EXPECT_FALSE(decode_command_name(bad)) << bad;
    }
}

TEST(MessageDialog, ButtonLabelsPutTheClosingChoiceLast) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {R"({"message":"m"})", {"Ok"}},
        {R"({"buttons":"OkCancel"})", {"Ok", "Cancel"}},
        {R"({"buttons":"YesNoCancel"})", {"Yes", "No", "Cancel"}},
        {R"({"buttons":{"OkCustom":"Fine"}})", {"Fine"}},
        {R"({"buttons":{"OkCancelCustom":["Replace & import","Cancel"]}})", {"Replace & import", "Cancel"}},
        {R"({"buttons":{"YesNoCancelCustom":["Save","Discard","Back"]}})", {"Save", "Discard", "Back"}},
        {R"({"okButtonLabel":"Go","cancelButtonLabel":"Stop"})", {"Go", "Stop"}},
    };
    for (const auto& [args, labels] : cases) {
        auto r = message_button_labels(args);
        ASSERT_TRUE(r.ok()) << args;
        EXPECT_EQ(*r, labels) << args;
    }
    for (const char* bad : {R"({"buttons":"Maybe"})", R"({"buttons":{"OkCancelCustom":["only one"]}})",
                            R"({"buttons":7})", "[]"}) {
        EXPECT_FALSE(message_button_labels(bad).ok()) << bad;
    }
}

}  // namespace
}  // namespace tickwell
