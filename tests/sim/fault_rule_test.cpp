#include <gtest/gtest.h>

#include "sim/fault_rule.h"

namespace {

TEST(FaultRule, ParsesEveryField) {
    const auto rule = FaultRule::parse("exception function=100 item=7 at=2 code=32");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->kind, FaultKind::Exception);
    EXPECT_EQ(rule->function, 100);
    EXPECT_EQ(rule->item, 7);
    EXPECT_EQ(rule->occurrence, 2);
    EXPECT_EQ(rule->code, 32);

    const auto delay = FaultRule::parse("delay ms=250");
    ASSERT_TRUE(delay);
    EXPECT_EQ(delay->kind, FaultKind::Delay);
    EXPECT_EQ(delay->delayMs, 250);
    EXPECT_FALSE(delay->function);
    EXPECT_EQ(delay->occurrence, 0);
}

TEST(FaultRule, RejectsWhatItDoesNotKnow) {
    for (const char *bad :
         {"", "explode", "silence function", "silence function=x", "short colour=3", "delay ms=12ms"}) {
        std::string error;
        EXPECT_FALSE(FaultRule::parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(FaultRule, ReadsAFileOfRules) {
    std::string error;
    const auto rules = parseFaultRules("# a comment\n\nsilence function=48 at=1\r\nflipbit bytes=3\n", &error);
    ASSERT_TRUE(rules) << error;
    ASSERT_EQ(rules->size(), 2U);
    EXPECT_EQ((*rules)[0].kind, FaultKind::Silence);
    EXPECT_EQ((*rules)[1].bytes, 3);

    EXPECT_FALSE(parseFaultRules("silence\nnonsense\n", &error));
    EXPECT_EQ(error.rfind("line 2", 0), 0U);
}

}  // namespace
