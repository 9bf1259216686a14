/*
 * Tests parse_semver and compare_semver against strict semantic versioning. A valid version has
 * three numeric parts with no leading zeros or prefix, optional dot-separated pre-release
 * identifiers and optional build metadata. Parsing is checked by a table of accepted and refused
 * texts. Comparison is checked by pairs whose expected sign must also flip when the arguments
 * swap.
 */
#include "shell/updater/semver.hpp"

#include <gtest/gtest.h>

namespace tickwell {
namespace {

TEST(UpdaterSemver, ReadsStrictVersionsOnly) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"0.8.0", true},
        {"10.20.30", true},
        {"1.0.0-alpha.1", true},
        {"1.0.0-0.3.7", true},
        {"1.0.0-x-y-z.--", true},
        {"1.0.0+20130313144700", true},
        {"1.0.0-beta+exp.sha.5114f85", true},
        {"18446744073709551615.0.0", true},
        {"", false},
        {"0.8", false},
        {"0.8.0.1", false},
        {"v0.8.0", false},
        {" 0.8.0", false},
        {"01.8.0", false},
        {"0.8.0-", false},
        {"0.8.0-01", false},
        {"0.8.0-alpha..1", false},
        {"0.8.0+", false},
        {"0.8.0-al_pha", false},
        {"0.-8.0", false},
        {"18446744073709551616.0.0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_semver(c.text).ok(), c.valid) << c.text;

    // Pre-release identifiers split on dots into a list, while build metadata stays one string
    // with its dots.
    auto v = parse_semver("1.2.3-rc.1+build.7");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 2u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, "build.7");
}

TEST(UpdaterSemver, ComparesByPrecedence) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"0.9.0", "0.8.0", 1},
        {"0.8.0", "0.8.0", 0},
        {"0.7.9", "0.8.0", -1},
        {"0.10.0", "0.9.0", 1},   // numbers, not text
        {"1.0.0", "0.99.99", 1},
        {"0.8.1", "0.8.0", 1},
        {"0.8.0-beta", "0.8.0", -1},  // a pre-release is older than its release
        {"0.8.0+build.9", "0.8.0", 0},  // build metadata has no precedence
        {"0.9.0-rc.1", "0.8.0", 1},
        // The chain of examples that semantic versioning gives.
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
        {"1.0.0-alpha.beta", "1.0.0-beta", -1},
        {"1.0.0-beta", "1.0.0-beta.2", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-beta.11", "1.0.0-rc.1", -1},
        {"1.0.0-rc.1", "1.0.0", -1},
        {"18446744073709551615.0.0", "18446744073709551614.0.0", 1},
    };
    for (const auto& c : cases) {
        auto a = parse_semver(c.a), b = parse_semver(c.b);
        ASSERT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
        EXPECT_EQ(compare_semver(*a, *b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result, and for equal versions -0 is still 0.
        EXPECT_EQ(compare_semver(*b, *a), -c.expected) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace tickwell
