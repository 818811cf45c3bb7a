// narrowby-filter's line numbers and context lines (-n, -A, -B, -C): checked line for line
// against GNU grep run on the same file with the same single term, and the points where the
// two programs' options meet (the limit, colours, code pages, the status line).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

using narrowby::test::Outcome;

Outcome runFilter(const std::vector<std::string>& args) {
    return narrowby::test::runProgram(NARROWBY_FILTER_PATH, args);
}

std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args)
        text += "'" + arg + "' ";
    return text;
}

class CliContextTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    std::string write(std::string_view name, std::string_view content) const {
        return dir_.write(name, content);
    }

  private:
    narrowby::test::ScratchDir dir_;
};

// Each case runs both programs on one file: narrowby-filter with `options` and the term, and
// grep -F -i with the same options (the limit as -m), in a UTF-8 locale of plain ASCII rules.
// The files end their lines with LF alone, since grep prints a CR where narrowby-filter ends a
// line.
TEST_F(CliContextTest, PrintsWhatGrepPrints) {
    // "err" on lines 1, 3, 4, 7 and 12 of 12, the first and the last among them.
    const std::string spread = write("spread.txt",
                                     "ERR first\nok 2\nerr 3\nerr 4\nok 5\nok 6\nan Err 7\n"
                                     "ok 8\nok 9\nok 10\nok 11\nlast err\n");
    // One hit in the middle of a file, none at its ends, and no final line break.
    const std::string middle = write("middle.txt", "a\nb\nc\nd err e\nf\ng\nh");
    const std::string none = write("none.txt", "a\nb\n");
    const std::string empty = write("empty.txt", "");
    const std::string every = write("every.txt", "err\nerr\nerr\nerr\n");
    struct Case {
        std::string file;
        std::vector<std::string> options;
        int max = 0;  // 0: no limit given
    };
    const std::vector<Case> cases = {
        {spread, {}},
        {spread, {"-n"}},
        {spread, {"--line-number"}},
        // Groups apart, touching (4 and 7 with 1 line each side) and overlapping.
        {spread, {"-A", "1"}},
        {spread, {"-B", "1"}},
        {spread, {"-n", "-C", "1"}},
        {spread, {"-C", "2"}},
        {spread, {"-n", "-A", "2", "-B", "1"}},
        {spread, {"-n", "-B", "3"}},
        {spread, {"-n", "-A", "4"}},
        // A width of 0 prints no more lines but separates groups that do not touch.
        {spread, {"-n", "-A", "0"}},
        {spread, {"-C", "0"}},
        // -A and -B win over -C in either order; the width may be joined to its letter.
        {spread, {"-n", "-C", "3", "-A", "0"}},
        {spread, {"-n", "-B0", "-C2"}},
        {spread, {"-n", "-A1", "-B", "2"}},
        // A width beyond the file prints all of it, once.
        {spread, {"-n", "-C", "100"}},
        {spread, {"-C", "99999999999999999999999"}},
        // The limit counts listed lines; the last one's trailing lines are context even where
        // they hold the term.
        {spread, {"-n", "-A", "2"}, 2},
        {spread, {"-n", "-C", "1"}, 3},
        {every, {"-n", "-A", "2"}, 1},
        {every, {"-n", "-C", "1"}},
        {middle, {"-n", "-C", "1"}},
        {middle, {"-n", "-C", "3"}},
        {middle, {"-n", "-C", "9"}},
        {middle, {"-B", "5"}},
        {middle, {"-n", "-A", "5"}},
        {none, {"-n", "-C", "1"}},
        {empty, {"-n", "-C", "1"}},
    };
    const std::vector<std::string> locale = {"LC_ALL=C.UTF-8"};
    for (const Case& c : cases) {
        std::vector<std::string> ours = c.options;
        std::vector<std::string> theirs = {"-F", "-i"};
        theirs.insert(theirs.end(), c.options.begin(), c.options.end());
        if (c.max > 0) {
            ours.insert(ours.end(), {"--max", std::to_string(c.max)});
            theirs.insert(theirs.end(), {"-m", std::to_string(c.max)});
        }
        ours.insert(ours.end(), {"err", c.file});
        theirs.insert(theirs.end(), {"-e", "err", "--", c.file});
        const Outcome grep = narrowby::test::runProgram(GREP_PATH, theirs, &locale);
        ASSERT_LE(grep.exitCode, 1) << shown(theirs) << grep.err;
        const Outcome run = runFilter(ours);
        EXPECT_EQ(run.exitCode, grep.exitCode) << shown(ours);
        EXPECT_EQ(run.out, grep.out) << shown(ours);
        EXPECT_EQ(run.err, "") << shown(ours);
    }
}

// Where grep has no say: colours mark terms in listed lines only, never a number or a context
// line; a context line of a Shift-JIS file is decoded as listed lines are; the status line
// counts listed lines alone.
TEST_F(CliContextTest, ContextMeetsTheOtherOptions) {
    // ソ\ABC abc / ソ\ / abc: ソ = 83 5C, whose trail byte is a backslash.
    const std::string sjis = write("sjis.txt", "\x83\x5C\\ABC\r\n\x83\x5C\\\r\nabc\r\nx\r\n");
    const std::string red = "\x1b[1;31m";
    const std::string reset = "\x1b[m";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--color", "always", "-n", "-A", "1", "abc", sjis},
         "1:\x83\x5C\\" + red + "ABC" + reset + "\n2-\x83\x5C\\\n3:" + red + "abc" + reset +
             "\n4-x\n"},
        {{"--color", "always", "--max", "1", "-A", "2", "abc", sjis},
         "\x83\x5C\\" + red + "ABC" + reset + "\n\x83\x5C\\\nabc\n"},
        {{"--decode", "-n", "-B", "1", "abc", sjis}, "1:ソ\\ABC\n2-ソ\\\n3:abc\n"},
        {{"--status", "-C", "5", "x", sjis},
         "\x83\x5C\\ABC\n\x83\x5C\\\nabc\nx\n 検索数 ( 1 / 1 )  全データ数 ( 4 )\n"},
        // After "--" the letters are a keyword.
        {{"--", "-n", write("dash.txt", "a -n b\nc\n")}, "a -n b\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = runFilter(c.args);
        EXPECT_EQ(run.exitCode, 0) << shown(c.args);
        EXPECT_EQ(run.out, c.out) << shown(c.args);
        EXPECT_EQ(run.err, "") << shown(c.args);
    }
}

// A width that is not a decimal number, or none, is refused by one line naming the option and
// what was typed.
TEST_F(CliContextTest, BadWidthsAreRefused) {
    const std::string file = write("a.txt", "abc\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"-A"}, "option '-A' needs a value"},
        {{"abc", file, "-A"}, "option '-A' needs a value"},
        {{"-A", "x", "abc", file}, "invalid value for -A: 'x'"},
        {{"-B", "-1", "abc", file}, "invalid value for -B: '-1'"},
        {{"-C", "", "abc", file}, "invalid value for -C: ''"},
        {{"-C", "1e3", "abc", file}, "invalid value for -C: '1e3'"},
        {{"-A1x", "abc", file}, "invalid value for -A: '1x'"},
        {{"-C", "0x10", "abc", file}, "invalid value for -C: '0x10'"},
        {{"-B", " 1", "abc", file}, "invalid value for -B: ' 1'"},
        {{"-nC", "abc", file}, "invalid value for -C: 'abc'"},
    };
    for (const Case& c : cases) {
        const Outcome run = runFilter(c.args);
        EXPECT_EQ(run.exitCode, 2) << shown(c.args);
        EXPECT_EQ(run.out, "") << shown(c.args);
        EXPECT_EQ(run.err, "narrowby-filter: " + c.err + "\n") << shown(c.args);
    }
}

}  // namespace
