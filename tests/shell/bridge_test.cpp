/*
 * Exercises the page-to-shell bridge: message parsing, call tags, the CallOrder queue that runs
 * calls in the page's order, ArgumentPieces that join a large argument from pieces, command-name
 * decoding and dialog button labels. A message is split at line breaks into an encoded name, an
 * optional call tag, the argument JSON and a key. The tag's page and sequence number drive
 * CallOrder. The same tag keys the ArgumentPieces joins, and drop and keep_only clear those joins
 * when a call is skipped or a new page loads.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/dialog_plugin.hpp"

namespace tickwell {
namespace {

TEST(BridgeMessage, SplitsTheEncodedCommandFromItsArgumentsAtTheFirstLineBreak) {
    // The escaped \n inside the JSON is a backslash followed by n, not a break, so only the real
    // break after the name splits the message, and with no second break the key is empty.
    auto m = parse_bridge_message("save_data\n{\"data\":{\"note\":\"a\\nb\"}}");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "save_data");
    EXPECT_EQ(m->args_json, "{\"data\":{\"note\":\"a\\nb\"}}");
    EXPECT_EQ(m->key, "");
    // The name is percent-decoded; with nothing after the break the arguments are empty.
    auto bare = parse_bridge_message("plugin%3Aapp%7Cversion\n");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "plugin:app|version");
    EXPECT_EQ(bare->args_json, "");
    // A line break inside the name stays in the name, as over the POST transport.
    auto broken = parse_bridge_message("save_data%0A\n{}");
    ASSERT_TRUE(broken);
    // The decoded %0A counts as part of the name because splitting happens before decoding.
    EXPECT_EQ(broken->name, "save_data\n");
    EXPECT_EQ(broken->args_json, "{}");
    // A message with no break at all, or with a malformed percent escape in the name, yields no
    // message.
    EXPECT_FALSE(parse_bridge_message("load_data"));
    EXPECT_FALSE(parse_bridge_message("load%2\n{}"));

    // The key follows the last line break.
    auto keyed = parse_bridge_message("save_data\n{\"data\":{\"note\":\"a\\nb\"}}\n0f1e");
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->name, "save_data");
    EXPECT_EQ(keyed->args_json, "{\"data\":{\"note\":\"a\\nb\"}}");
    EXPECT_EQ(keyed->key, "0f1e");
    // Two breaks in a row give empty arguments while the key is still read from after the last
    // break.
    auto empty = parse_bridge_message("plugin:app|version\n\n0f1e");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->args_json, "");
    EXPECT_EQ(empty->key, "0f1e");
}

TEST(BridgeMessage, TheCallsTagFollowsTheName) {
    // With four lines the second one is the tag. It is kept as raw text in order, and
    // parse_call_tag reads it separately.
    auto m = parse_bridge_message("save_data\n0f 7\n{\"data\":{\"note\":\"a\\nb\"}}\n0f1e");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "save_data");
    EXPECT_EQ(m->order, "0f 7");
    EXPECT_EQ(m->args_json, "{\"data\":{\"note\":\"a\\nb\"}}");
    EXPECT_EQ(m->key, "0f1e");
    // The announced form is a tag of kind post with no arguments carried in the message itself.
    auto announced = parse_bridge_message("save_data\n0f 8 post\n\n0f1e");
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->order, "0f 8 post");
    EXPECT_EQ(announced->args_json, "");
}

TEST(CallTag, ReadsThePageTheCountAndTheKind) {
    // A valid tag is a lowercase page such as 0f, one space, a positive decimal count and at most
    // one known kind word, post or skip. A missing count, zero, an empty page, uppercase, a sign,
    // trailing junk, two kinds, an unknown kind or a count this long are all refused.
    const std::pair<const char*, std::optional<CallTag>> cases[] = {
        {"0f 1", CallTag{"0f", 1, CallTag::call}},
        {"c0ffee 12 post", CallTag{"c0ffee", 12, CallTag::post}},
        {"c0ffee 3 skip", CallTag{"c0ffee", 3, CallTag::skip}},
        {"", std::nullopt},
        {"0f", std::nullopt},
        {"0f 0", std::nullopt},
        {" 1", std::nullopt},
        {"0F 1", std::nullopt},
        {"0f -1", std::nullopt},
        {"0f 1x", std::nullopt},
        {"0f 1 skip post", std::nullopt},
        {"0f 1 later", std::nullopt},
        {"0f 1234567890123456", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto tag = parse_call_tag(text);
        // Presence must agree before the fields are compared, so a wrongly accepted or wrongly
        // refused tag stops this case.
        ASSERT_EQ(tag.has_value(), expected.has_value());
        if (!tag) continue;
        EXPECT_EQ(tag->page, expected->page);
        EXPECT_EQ(tag->seq, expected->seq);
        EXPECT_EQ(tag->kind, expected->kind);
    }
}

// Calls as the two transports hand them over, and the order they run in.
class CallOrderTest : public ::testing::Test {
protected:
    // Every helper tag is a plain call on page aa unless another page is given.
    static CallTag tag(std::uint64_t seq, const char* page = "aa") { return CallTag{page, seq, CallTag::call}; }
    // The lambda records the name only when CallOrder lets the call run, so ran_ shows the order
    // of execution, not the order of arrival.
    void call(std::uint64_t seq, unsigned lane, std::string name, const char* page = "aa") {
        order_.arrive(tag(seq, page), lane, [this, name] { ran_.push_back(name); });
    }

    CallOrder order_;
    std::vector<std::string> ran_;
};

TEST_F(CallOrderTest, ACallWaitsForEveryEarlierCallToArrive) {
    // Seq 1 runs at once; 3 and 4 wait because 2 has not arrived, even though they are on other
    // lanes.
    call(1, 0, "listen");
    call(3, 1, "load");
    call(4, 2, "shortcut");
    EXPECT_EQ(ran_, (std::vector<std::string>{"listen"}));
    // The arrival of 2 releases the held calls in sequence order.
    call(2, 1, "save");
    EXPECT_EQ(ran_, (std::vector<std::string>{"listen", "save", "load", "shortcut"}));
    // A repeat, or a call already passed, runs as it comes.
    call(2, 1, "again");
    EXPECT_EQ(ran_.back(), "again");
}

TEST_F(CallOrderTest, AnAnnouncedBodyHoldsItsOwnLaneAndLaneZeroOnly) {
    order_.announce(tag(1), 1);  // a large save, its body on its way
    // Seq 2 on lane 2 runs although 1 is outstanding, since the announced call holds only its own
    // lane 1 and lane 0.
    call(2, 2, "shortcut");
    call(3, 1, "load");
    // Lane 0 is held by the announcement, so exit waits, and every later call on any lane queues
    // behind it.
    call(4, 0, "exit");
    call(5, 2, "shortcut again");  // behind a lane 0 call
    EXPECT_EQ(ran_, (std::vector<std::string>{"shortcut"}));
    // The save's arrival frees lanes 1 and 0, and the queue then runs in sequence order through 5.
    call(1, 1, "save");
    EXPECT_EQ(ran_, (std::vector<std::string>{"shortcut", "save", "load", "exit", "shortcut again"}));

    // An announced lane 0 call holds every lane.
    order_.announce(tag(6), 0);
    // Seq 7 on lane 2 is held this time, because the announcement is on lane 0.
    call(7, 2, "shortcut 3");
    EXPECT_EQ(ran_.size(), 5u);
    call(6, 0, "big plugin call");
    EXPECT_EQ(ran_, (std::vector<std::string>{"shortcut", "save", "load", "exit", "shortcut again", "big plugin call",
                                              "shortcut 3"}));
}

TEST_F(CallOrderTest, ASkippedCallNoLongerHoldsTheOthers) {
    // The announced seq 1 holds the load on its own lane.
    order_.announce(tag(1), 1);
    call(2, 1, "load");
    EXPECT_TRUE(ran_.empty());
    // A skip tag for the announced call releases whatever waited on it.
    order_.skip(CallTag{"aa", 1, CallTag::skip});
    EXPECT_EQ(ran_, (std::vector<std::string>{"load"}));
    // The skipped call still runs when it does arrive, the same as a call already passed.
    call(1, 1, "late save");  // it came after all
    EXPECT_EQ(ran_, (std::vector<std::string>{"load", "late save"}));
    // A skip for a call that has run changes nothing.
    call(4, 1, "export");
    call(3, 0, "dialog");
    order_.skip(CallTag{"aa", 3, CallTag::skip});
    EXPECT_EQ(ran_, (std::vector<std::string>{"load", "late save", "dialog", "export"}));
}

TEST_F(CallOrderTest, ANewPageLoadEndsTheWaitOfTheOldOne) {
    // Seq 2 from page aa waits for a seq 1 from that page.
    call(2, 1, "old load");
    EXPECT_TRUE(ran_.empty());
    // A call from page bb starts a new sequence: the old page's waiting calls are released first,
    // then bb's seq 1 runs.
    call(1, 1, "new load", "bb");
    EXPECT_EQ(ran_, (std::vector<std::string>{"old load", "new load"}));
    // After the switch, calls tagged with the old page run as they come, while bb's 3 waits for
    // bb's 2.
    call(1, 1, "old save", "aa");  // the old page's late call
    call(3, 1, "new export", "bb");
    call(2, 1, "new save", "bb");
    EXPECT_EQ(ran_, (std::vector<std::string>{"old load", "new load", "old save", "new save", "new export"}));
}

TEST(ArgumentPieces, ThePieceHeaderNamesAnOffsetInsideTheWhole) {
    // The header is an offset and a total in plain decimal separated by one space. The offset must
    // lie below the total, and the total must be non-zero and within the join limit. No sign, hex
    // prefix or extra space is accepted.
    const std::pair<const char*, std::optional<std::pair<std::uint64_t, std::uint64_t>>> cases[] = {
        {"0 10", std::pair{0, 10}},
        {"4194304 52428800", std::pair{4194304, 52428800}},
        {"10 10", std::nullopt},
        {"0 0", std::nullopt},
        {"0 1073741825", std::nullopt},  // past the largest argument joined
        {"0", std::nullopt},
        {"-1 10", std::nullopt},
        {"0 10 ", std::nullopt},
        {" 0 10", std::nullopt},
        {"0x1 10", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto piece = ArgumentPieces::parse(text);
        ASSERT_EQ(piece.has_value(), expected.has_value());
        if (!piece) continue;
        EXPECT_EQ(piece->offset, expected->first);
        EXPECT_EQ(piece->total, expected->second);
    }
}

class ArgumentPiecesTest : public ::testing::Test {
protected:
    static CallTag tag(std::uint64_t seq, const char* page = "aa") { return CallTag{page, seq, CallTag::call}; }
    // Every piece goes through the same add call with the count 4 and the shared whole_ buffer,
    // which receives the joined argument followed by four zero bytes.
    ArgumentPieces::Outcome add(std::uint64_t seq, std::uint64_t offset, std::uint64_t total, std::string_view bytes,
                                const char* name = "save_data", const char* page = "aa") {
        return pieces_.add(tag(seq, page), name, {offset, total}, bytes, 4, whole_);
    }
    using O = ArgumentPieces::Outcome;
    ArgumentPieces pieces_;
    std::string whole_;
};

TEST_F(ArgumentPiecesTest, PiecesInOrderJoinIntoThePaddedWhole) {
    // The pieces of two joins interleave; each join is keyed by its tag, so seq 2's pieces do not
    // disturb seq 1's.
    EXPECT_EQ(add(1, 0, 10, "{\"a\":"), O::more);
    EXPECT_EQ(add(2, 0, 4, "[1,"), O::more);  // another call's pieces, in between
    // 5 bytes plus 5 bytes reach the total of 10, so this piece completes the join.
    EXPECT_EQ(add(1, 5, 10, "12345"), O::whole);
    EXPECT_EQ(whole_, std::string("{\"a\":12345") + std::string(4, '\0'));
    EXPECT_EQ(add(2, 3, 4, "]"), O::whole);
    EXPECT_EQ(whole_, std::string("[1,]") + std::string(4, '\0'));
    // A finished join is removed, so no join is left open.
    EXPECT_EQ(pieces_.joins(), 0u);
}

TEST_F(ArgumentPiecesTest, APieceOutOfOrderEndsTheJoin) {
    // Each case follows a valid first piece of 3 bytes at offset 0 of 10. The next piece must
    // start exactly at 3, keep the total and the command, be non-empty and not run past 10; the
    // "past the end" case runs to 3 + 8 = 11.
    const struct {
        const char* why;
        std::uint64_t offset, total;
        std::string_view bytes;
        const char* name;
    } wrong[] = {
        {"a gap", 4, 10, "xx", "save_data"},
        {"an overlap", 2, 10, "xx", "save_data"},
        {"another total", 3, 12, "xx", "save_data"},
        {"another command", 3, 10, "xx", "load_data"},
        {"past the end", 3, 10, "12345678", "save_data"},
        {"empty", 3, 10, "", "save_data"},
        {"a second start", 0, 10, "xx", "save_data"},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.why);
        ASSERT_EQ(add(1, 0, 10, "abc"), O::more);
        EXPECT_EQ(add(1, w.offset, w.total, w.bytes, w.name), O::refused);
        EXPECT_EQ(pieces_.joins(), 0u);
        // Nothing of it is left to finish.
        EXPECT_EQ(add(1, 3, 10, "defghij"), O::refused);
    }
    // A first piece must be at the start.
    EXPECT_EQ(add(2, 5, 10, "fghij"), O::refused);
}

TEST_F(ArgumentPiecesTest, JoinsAreFewAndDroppedWithTheirCallOrPageLoad) {
    // Once kMaxJoins joins are open, the next first piece, for seq 9, is refused.
    for (std::uint64_t seq = 1; seq <= ArgumentPieces::kMaxJoins; ++seq) ASSERT_EQ(add(seq, 0, 10, "ab"), O::more);
    EXPECT_EQ(add(9, 0, 10, "ab"), O::refused);
    // Dropping seq 1 frees one slot and throws away its partial bytes.
    pieces_.drop(tag(1));
    EXPECT_EQ(add(1, 2, 10, "cd"), O::refused);  // a skipped call's later piece
    // The freed slot takes a join from page bb.
    EXPECT_EQ(add(9, 0, 10, "ab", "save_data", "bb"), O::more);
    // keep_only discards every join not from page bb, leaving just the one opened above.
    pieces_.keep_only("bb");
    EXPECT_EQ(pieces_.joins(), 1u);
    EXPECT_EQ(add(2, 2, 10, "cd"), O::refused);
    // 2 bytes plus 8 bytes complete bb's join of 10.
    EXPECT_EQ(add(9, 2, 10, "cdefghij", "save_data", "bb"), O::whole);
}

TEST(BridgeMessage, CommandNamesDecodeTheWayThePageEncodesThem) {
    // Escapes are read in either hex case, decoded bytes pass through as UTF-8 text, and the empty
    // name decodes to empty.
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
    // A lone percent sign, a short or non-hex escape, and an escape for a zero byte are all
    // refused.
    for (const char* bad : {"%", "a%4", "%zz", "%g0", "load%00data"}) {
        EXPECT_FALSE(decode_command_name(bad)) << bad;
    }
}

TEST(MessageDialog, ButtonLabelsPutTheClosingChoiceLast) {
    // Preset button kinds map to fixed labels. A custom kind takes its labels from its value, one
    // string or a list as long as the preset. Separate ok and cancel label fields are used as
    // given, and the closing choice comes last each time.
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
    // An unknown kind, a custom list of the wrong length, a value that is neither string nor
    // object, and arguments that are not an object all give an error.
    for (const char* bad : {R"({"buttons":"Maybe"})", R"({"buttons":{"OkCancelCustom":["only one"]}})",
                            R"({"buttons":7})", "[]"}) {
        EXPECT_FALSE(message_button_labels(bad).ok()) << bad;
    }
}

}  // namespace
}  // namespace tickwell
