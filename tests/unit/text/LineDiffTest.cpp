// The changed runs of lines between two texts: the runs found for small texts whose changes are
// known, and, for random texts, that the runs applied to the old text give the new one.
#include "text/LineDiff.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The runs applied to the old text, last first, so that earlier positions stay.
std::string applied(std::string text, const std::string& newText, const std::vector<ChangedRun>& runs) {
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        text.replace(it->oldStart, it->oldEnd - it->oldStart, newText.substr(it->newStart, it->newEnd - it->newStart));
    }
    return text;
}

TEST(LineDiffTest, RunsOfKnownChanges) {
    struct Case {
        const char* label;
        std::string before, after;
        std::vector<ChangedRun> runs;
    } const cases[] = {
        {"the same", "a\nb\n", "a\nb\n", {}},
        {"both empty", "", "", {}},
        {"one line in the middle", "a\nb\nc\n", "a\nB\nc\n", {{2, 4, 2, 4}}},
        {"two changes apart", "a\nb\nc\nd\ne\n", "A\nb\nc\nd\nE\n", {{0, 2, 0, 2}, {8, 10, 8, 10}}},
        {"a line inserted", "a\nc\n", "a\nb\nc\n", {{2, 2, 2, 4}}},
        {"a line removed", "a\nb\nc\n", "a\nc\n", {{2, 4, 2, 2}}},
        {"from nothing", "", "a\n", {{0, 0, 0, 2}}},
        {"to nothing", "a\n", "", {{0, 2, 0, 0}}},
        {"the last line without its end", "a\nb", "a\nb\n", {{2, 3, 2, 4}}},
        {"every line's end", "a\r\nb\r\n", "a\nb\n", {{0, 6, 0, 4}}},
        {"indentation and a blank line", "func f() {\nx()\n}\nfunc g() {}\n", "func f() {\n\tx()\n}\n\nfunc g() {}\n",
         {{11, 15, 11, 16}, {17, 17, 18, 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<ChangedRun> runs = changedRuns(c.before, c.after);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(applied(c.before, c.after, runs), c.after);
    }
}

// Past the bound on edits one run covers everything from the first change to the last.
TEST(LineDiffTest, TooManyEditsMakeOneRun) {
    const std::string before = "a\nx\ny\nz\nb\n", after = "a\n1\n2\n3\nb\n";
    EXPECT_EQ(changedRuns(before, after, 2), (std::vector<ChangedRun>{{2, 8, 2, 8}}));
    EXPECT_EQ(changedRuns(before, after).size(), 1u);
}

TEST(LineDiffTest, RandomTextsComeOutWhole) {
    std::mt19937 random(18);
    const char* pieces[] = {"a\n", "b\n", "c\n", "\n", "a", "\r\n", "dd\n"};
    const auto text = [&](size_t most) {
        std::string result;
        const size_t count = random() % (most + 1);
        for (size_t i = 0; i < count; ++i) result += pieces[random() % std::size(pieces)];
        return result;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string before = text(12), after = text(12);
        const size_t bound = round % 3 == 0 ? 3 : 1000;
        SCOPED_TRACE(::testing::Message() << "round " << round << " bound " << bound);
        const std::vector<ChangedRun> runs = changedRuns(before, after, bound);
        ASSERT_EQ(applied(before, after, runs), after);
        for (size_t i = 0; i < runs.size(); ++i) {
            ASSERT_LE(runs[i].oldStart, runs[i].oldEnd);
            ASSERT_LE(runs[i].newStart, runs[i].newEnd);
            if (i > 0) {
                // A line the same in both lies between two runs.
                ASSERT_LT(runs[i - 1].oldEnd, runs[i].oldStart);
                ASSERT_LT(runs[i - 1].newEnd, runs[i].newStart);
            }
            // Each run starts at a line start.
            ASSERT_TRUE(runs[i].oldStart == 0 || before[runs[i].oldStart - 1] == '\n');
            ASSERT_TRUE(runs[i].newStart == 0 || after[runs[i].newStart - 1] == '\n');
        }
    }
}

}  // namespace
