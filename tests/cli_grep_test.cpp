// narrowby-filter as a stand-in for GNU grep -F -i in scripts: with the same options, on the same
// one or three files, both programs write the same bytes and end with the same status; where a
// file cannot be read, or an option or value is wrong, both end with status 2 and narrowby-filter
// says so in one line.
//
// Keywords are single words, or an OR of words (grep's -e list), since an AND of several has no
// grep form; grep runs in a UTF-8 locale of plain rules (C.UTF-8), where its case folding of
// accented, Greek and full-width letters is the program's. Files end their lines with LF alone,
// since grep prints a CR where narrowby-filter ends a line. A count with a limit (-c -m) is left
// out: grep counts up to the limit, narrowby-filter counts every matching line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

using narrowby::test::Outcome;

std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args)
        text += "'" + arg + "' ";
    return text;
}

std::size_t lineCount(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text)
        n += c == '\n';
    return n;
}

// The keywords as each program takes them.
struct Keywords {
    std::vector<std::string> ours;    // options and KEYWORDS
    std::vector<std::string> theirs;  // -e PATTERN for each word
};

const std::vector<Keywords>& keywordCases() {
    static const std::vector<Keywords> cases = {
        {{"err"}, {"-e", "err"}},
        {{"école"}, {"-e", "école"}},
        {{"ａｂｃ"}, {"-e", "ａｂｃ"}},
        {{"--or", "ok école"}, {"-e", "ok", "-e", "école"}},
        {{""}, {"-e", ""}},
    };
    return cases;
}

class CliGrepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        ascii_ = dir_.write("ascii.txt",
                            "ERR first\nok 2\nerr 3\nerr 4\nok 5\nok 6\nan Err 7\nok 8\nok 9\n"
                            "ok 10\nlast err\n");
        utf8_ = dir_.write("utf8.txt",
                           "École err\n検索 ok\nécole\nΑΛΦΑ ERR\nПривет\nＡＢＣ err\nok\nend\n");
        none_ = dir_.write("none.txt", "nothing\nhere\n");
        empty_ = dir_.write("empty.txt", "");
    }
    std::string path(std::string_view name) const { return dir_.file(name); }

    static Outcome grep(const std::vector<std::string>& options, const Keywords& keywords,
                        const std::vector<std::string>& files) {
        std::vector<std::string> args = {"-F", "-i"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), keywords.theirs.begin(), keywords.theirs.end());
        args.emplace_back("--");
        args.insert(args.end(), files.begin(), files.end());
        const std::vector<std::string> locale = {"LC_ALL=C.UTF-8"};
        return narrowby::test::runProgram(GREP_PATH, args, &locale);
    }
    static std::vector<std::string> ours(const std::vector<std::string>& options,
                                         const Keywords& keywords,
                                         const std::vector<std::string>& files) {
        std::vector<std::string> args = options;
        args.insert(args.end(), keywords.ours.begin(), keywords.ours.end());
        args.insert(args.end(), files.begin(), files.end());
        return args;
    }
    static Outcome filter(const std::vector<std::string>& args) {
        return narrowby::test::runProgram(NARROWBY_FILTER_PATH, args);
    }

    std::string ascii_, utf8_, none_, empty_;

  private:
    narrowby::test::ScratchDir dir_;
};

// Every option set with every keyword on every set of files.
TEST_F(CliGrepTest, SameOutputAndStatusAsGrep) {
    const std::vector<std::vector<std::string>> fileSets = {
        {ascii_}, {utf8_}, {none_}, {ascii_, none_, utf8_}, {none_, empty_, none_},
    };
    const std::vector<std::vector<std::string>> optionSets = {
        {},
        {"-n"},
        {"-H"},
        {"-h"},
        {"-H", "-h"},
        {"-h", "-H"},
        {"-c"},
        {"-c", "-H"},
        {"-c", "-h"},
        {"-l"},
        {"-L"},
        {"-l", "-L"},
        {"-L", "-l"},
        {"-c", "-l"},
        {"-L", "-c", "-n"},
        {"-q"},
        {"-q", "-l"},
        {"-c", "-q"},
        {"-m", "1"},
        {"-m2", "-n"},
        {"-l", "-m", "1"},
        {"-q", "-m", "1"},
        {"-n", "-A", "1"},
        {"-B", "2"},
        {"-n", "-C", "1"},
        {"-H", "-n", "-C", "1"},
        {"-h", "-A", "1"},
        {"-A", "0"},
        {"-nA1"},
        {"-m", "1", "-A", "2"},
        {"-m", "2", "-B", "1", "-n"},
        {"-c", "-C", "1"},
        {"-l", "-n", "-A", "1"},
        {"-i"},
        {"-F", "-n"},
        {"-iFn"},
    };
    for (const auto& files : fileSets) {
        for (const auto& options : optionSets) {
            for (const Keywords& keywords : keywordCases()) {
                const Outcome theirs = grep(options, keywords, files);
                const std::vector<std::string> args = ours(options, keywords, files);
                ASSERT_LE(theirs.exitCode, 1) << shown(args) << theirs.err;
                const Outcome run = filter(args);
                EXPECT_EQ(run.exitCode, theirs.exitCode) << shown(args);
                EXPECT_EQ(run.out, theirs.out) << shown(args);
                EXPECT_EQ(run.err, "") << shown(args);
            }
        }
    }
}

// A file that cannot be read among good ones: the same lines of the others and the same status
// as grep's, and the one line grep writes, with the program's own name; -q that has found a
// line stops before it, or succeeds after it.
TEST_F(CliGrepTest, UnreadableFilesAsGrepTellsThem) {
    const std::string missing = path("missing.txt");
    const Keywords err = keywordCases().front();
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {{ascii_, missing, utf8_}, {}},
        {{ascii_, missing, utf8_}, {"-n", "-C", "1"}},
        {{ascii_, missing, utf8_}, {"-c"}},
        {{ascii_, missing, utf8_}, {"-l"}},
        {{missing, ascii_, missing}, {"-L"}},
        {{none_, missing}, {}},
        {{missing}, {}},
        {{missing}, {"-H"}},
        {{missing, ascii_}, {"-q"}},
        {{ascii_, missing}, {"-q"}},
        {{missing, none_}, {"-q"}},
    };
    for (const Case& c : cases) {
        const Outcome theirs = grep(c.options, err, c.files);
        const std::vector<std::string> args = ours(c.options, err, c.files);
        const Outcome run = filter(args);
        EXPECT_EQ(run.exitCode, theirs.exitCode) << shown(args);
        EXPECT_EQ(run.out, theirs.out) << shown(args);
        // grep names itself as it was started: GREP_PATH.
        const std::string grepName = std::string(GREP_PATH) + ": ";
        std::string told = theirs.err;
        for (std::size_t at = 0; (at = told.find(grepName, at)) != std::string::npos;)
            told.replace(at, grepName.size(), "narrowby-filter: ");
        EXPECT_EQ(run.err, told) << shown(args);
    }
    // grep says "Is a directory" where the core's load says what it found.
    const std::string folder = path("");
    const Outcome run = filter(ours({"-c"}, err, {ascii_, folder, none_}));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, ascii_ + ":5\n" + none_ + ":0\n");
    EXPECT_EQ(run.err, "narrowby-filter: " + folder + ": not a regular file\n");
    EXPECT_EQ(grep({"-c"}, err, {ascii_, folder, none_}).exitCode, 2);
}

// Standard input, named "-" or read when no FILE is named and it is a pipe, is read as grep reads
// it, also among files: the same bytes (its name "(standard input)") and the same status.
TEST_F(CliGrepTest, StandardInputIsReadAsGrepReadsIt) {
    const std::vector<std::vector<std::string>> optionSets = {
        {}, {"-c"}, {"-H"}, {"-n", "-m", "2"}, {"-l"}, {"-L"}, {"-q"}};
    const Keywords err = keywordCases().front();
    for (const std::vector<std::string>& options : optionSets) {
        for (const std::vector<std::string>& files :
             {std::vector<std::string>{"-"}, std::vector<std::string>{ascii_, "-"},
              std::vector<std::string>{}}) {
            // grep reads the same pipe through the same shell line.
            auto piped = [&](const std::string& program, const std::vector<std::string>& args) {
                std::vector<std::string> words = {
                    "-c", "input=$1; shift; cat \"$input\" | LC_ALL=C.UTF-8 \"$0\" \"$@\"", program,
                    utf8_};
                words.insert(words.end(), args.begin(), args.end());
                return narrowby::test::runProgram("/bin/sh", words);
            };
            std::vector<std::string> theirs = {"-F", "-i"};
            theirs.insert(theirs.end(), options.begin(), options.end());
            theirs.insert(theirs.end(), err.theirs.begin(), err.theirs.end());
            theirs.emplace_back("--");
            theirs.insert(theirs.end(), files.begin(), files.end());
            const Outcome expected = piped(GREP_PATH, theirs);
            const Outcome run = piped(NARROWBY_FILTER_PATH, ours(options, err, files));
            EXPECT_EQ(run.out, expected.out) << shown(ours(options, err, files));
            EXPECT_EQ(run.exitCode, expected.exitCode) << shown(ours(options, err, files));
            EXPECT_EQ(run.err, "");
        }
    }
    // Without a FILE and with no pipe to read, the usage is told.
    const Outcome alone = filter({"err"});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.err.find("usage:"), std::string::npos);
}

// A bad value, an option neither program has, or one that only grep has: status 2, nothing on
// stdout, and one line on stderr naming it (where grep adds its usage).
TEST_F(CliGrepTest, RefusedOptions) {
    struct Case {
        std::vector<std::string> options;
        bool grepRefuses;
    };
    const std::vector<Case> cases = {
        {{"-m", "abc"}, true}, {{"-A", "x"}, true}, {{"-C", "-1"}, true}, {{"-k"}, true},
        {{"--bogus"}, true},   {{"-v"}, false},     {{"-E"}, false},      {{"-w"}, false},
        {{"-r"}, false},       {{"-x"}, false},     {{"-o"}, false},      {{"-inv"}, false},
    };
    const Keywords err = keywordCases().front();
    for (const Case& c : cases) {
        const std::vector<std::string> args = ours(c.options, err, {ascii_, none_});
        const Outcome run = filter(args);
        EXPECT_EQ(run.exitCode, 2) << shown(args);
        EXPECT_EQ(run.out, "") << shown(args);
        EXPECT_EQ(lineCount(run.err), 1u) << shown(args) << run.err;
        EXPECT_EQ(run.err.rfind("narrowby-filter: ", 0), 0u) << shown(args) << run.err;
        EXPECT_NE(run.err.find(c.options[0]), std::string::npos) << shown(args) << run.err;
        if (c.grepRefuses) {
            EXPECT_EQ(grep(c.options, err, {ascii_, none_}).exitCode, 2) << shown(args);
        }
    }
}

}  // namespace
