// narrowby-filter as scripts see it: arguments, exit status, and the exact bytes on stdout and
// stderr. Each test runs the real program on files in a scratch directory.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

using narrowby::test::CommandLine;
using narrowby::test::Outcome;

// Runs the program with `args`, and `env` (NAME=value words) added to this process's environment.
Outcome runFilter(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    if (env.empty())
        return narrowby::test::runProgram(NARROWBY_FILTER_PATH, args);
    for (char** variable = environ; *variable != nullptr; ++variable)
        env.emplace_back(*variable);
    return narrowby::test::runProgram(NARROWBY_FILTER_PATH, args, &env);
}

// The arguments as a failure message shows them.
std::string quoted(const std::vector<std::string>& args) {
    std::string shown;
    for (const std::string& a : args)
        shown += "'" + a + "' ";
    return shown;
}

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    // A run that ends with `status` (0: lines were listed, 1: none was), prints exactly `out`
    // and says nothing on stderr.
    void expectListed(const std::vector<std::string>& args, const std::string& out,
                      int status = 0) const {
        const Outcome run = runFilter(args);
        EXPECT_EQ(run.exitCode, status) << quoted(args);
        EXPECT_EQ(run.out, out) << quoted(args);
        EXPECT_EQ(run.err, "") << quoted(args);
    }
    std::string write(std::string_view name, std::string_view content) const {
        return dir_.write(name, content);
    }
    std::string numberedFile(int lines) const {
        std::string content;
        for (int i = 1; i <= lines; ++i)
            content += "line " + std::to_string(i) + "\r\n";
        return write("numbered.txt", content);
    }
    const std::string& dir() const { return dir_.path(); }

  private:
    narrowby::test::ScratchDir dir_;
};

std::size_t lineCount(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text)
        n += c == '\n';
    return n;
}

// Without KEYWORDS and a FILE there is nothing to search: the usage text says what to give.
TEST_F(CliTest, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"abc"}, {"--codepage", "auto"}, {"--or", "--", "abc"}, {"-n", "-i", "abc"}};
    for (const auto& args : cases) {
        const std::string shown = quoted(args);
        const Outcome run = runFilter(args);
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err.rfind("usage: narrowby-filter", 0), 0u) << shown << run.err;
    }
}

// An option the program does not have, a value it does not take, or a value missing: one line
// that names what was typed, status 2, and nothing searched.
TEST_F(CliTest, RefusalsNameTheOptionAndTheValue) {
    const std::string file = write("a.txt", "abc\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--bogus", "abc", file}, "unknown option '--bogus'"},
        {{"-", "--or-else", file}, "unknown option '--or-else'"},
        {{"abc", file, "--bogus=1"}, "unknown option '--bogus'"},
        {{"-v", "abc", file}, "unknown option '-v'"},
        {{"abc", file, "-E"}, "unknown option '-E'"},
        {{"-w", "abc", file}, "unknown option '-w'"},
        {{"-r", "abc", file}, "unknown option '-r'"},
        {{"-niv", "abc", file},
         "unknown option '-v' in '-niv' (a keyword that starts with '-' "
         "goes after '--')"},
        {{"--exclude", "-disk", file},
         "unknown option '-d' in '-disk' (a keyword that starts "
         "with '-' goes after '--')"},
        {{"--max"}, "option '--max' needs a value"},
        {{"abc", file, "--max"}, "option '--max' needs a value"},
        {{"abc", file, "-m"}, "option '-m' needs a value"},
        {{"--codepage"}, "option '--codepage' needs a value"},
        {{"--or=yes", "abc", file}, "option '--or' takes no value"},
        {{"--codepage", "sjis", "abc", file}, "invalid value for --codepage: 'sjis'"},
        {{"--codepage=utf-16le", "abc", file}, "invalid value for --codepage: 'utf-16le'"},
        {{"--max", "abc", "abc", file}, "invalid value for --max: 'abc'"},
        {{"--max=1 0", "abc", file}, "invalid value for --max: '1 0'"},
        {{"-m", "abc", "abc", file}, "invalid value for -m: 'abc'"},
        {{"-cm5x", "abc", file}, "invalid value for -m: '5x'"},
        // The first refusal is the one told.
        {{"-m", "x", "--bogus", "abc", file}, "invalid value for -m: 'x'"},
    };
    for (const Case& c : cases) {
        const std::string shown = quoted(c.args);
        const Outcome run = runFilter(c.args);
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err, "narrowby-filter: " + c.err + "\n") << shown;
    }
}

TEST_F(CliTest, Version) {
    const Outcome run = runFilter({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "narrowby-filter v1.00.01\n");
    EXPECT_EQ(run.err, "");
}

// Help is asked for, not a mistake: it goes to stdout with success, whatever else is typed.
TEST_F(CliTest, Help) {
    const std::string file = write("a.txt", "abc\n");
    const std::vector<std::vector<std::string>> cases = {{"--help"}, {"--help", "abc", file}};
    for (const auto& args : cases) {
        const Outcome run = runFilter(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.rfind("usage: narrowby-filter", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("--codepage NAME"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(CliTest, PrintsListedLinesRawEachWithLf) {
    const std::string file =
        write("sjis.txt", "\x83\x41\x83\x5C abc\r\nnothing\rABC\x83\x41 \t\n\x83\x5C\\\r\n");
    const Outcome run = runFilter({"abc", file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "\x83\x41\x83\x5C abc\nABC\x83\x41 \t\n");
    EXPECT_EQ(run.err, "");
}

// Every query the filter answers with lines: for each, the exact output, exit status 0 and
// nothing on stderr.
TEST_F(CliTest, ListsWhatEachQueryFinds) {
    const std::string ab = write("ab.txt", "xxDEFyyAbc\nabc only\nneither\n");
    const std::string numbered = numberedFile(12);
    const std::string empty = write("empty.txt", "");
    // ア = 83 41 and ソ = 83 5C: only without lead bytes are their second bytes 'A' and '\'.
    const std::string kana = write("kana.txt", "\x83\x41\n\x83\x5C\nplain\n");
    const std::string greek = write("greek.txt", "ΑΛΦΑ\nＡＢＣ\nПривет\n");
    // テスト and ＡＢＣ in EUC-JP.
    const std::string euc =
        write("euc.txt", "\xA5\xC6\xA5\xB9\xA5\xC8\n\xA3\xC1\xA3\xC2\xA3\xC3\n");
    // "ab" CR LF "テスト" in UTF-16LE without a final break: printed as UTF-8.
    const std::string le("a\0b\0\r\0\n\0\xC6\x30\xB9\x30\xC8\x30", 14);
    const std::string marked = write("le.txt", std::string("\xFF\xFE", 2) + le);
    const std::string plain = write("plain.txt", le);
    // A UTF-8 log with one character cut off is still UTF-8: the rest of it is found.
    const std::string cut = write("u.log", "テスト行 1\nログ 2 \xE3\x81\n");
    // Shift-JIS: ソ\ABC abc, a line without hits is not listed.
    const std::string sjis = write("sjis.txt", "\x83\x5C\\ABC xabcx\r\nnone\r\n\x83\x5C\\\r\n");
    // UTF-8: ｶﾞｲﾄﾞ / がいど / ＡＢＣ / カ
    const std::string folds = write("folds.txt", "ｶﾞｲﾄﾞ\nがいど\nＡＢＣ\nカ\n");
    // The same in EUC-JP, typed byte by byte, and ﾊﾟﾝ: the folds' expectations below come from
    // these bytes, not from the fold's own tables.
    const std::string eucFolds =
        write("euc-folds.txt",
              "\x8E\xB6\x8E\xDE\x8E\xB2\x8E\xC4\x8E\xDE\n\xA4\xAC\xA4\xA4\xA4\xC9\n"
              "\xA3\xC1\xA3\xC2\xA3\xC3\n\xA5\xAB\n\x8E\xCA\x8E\xDF\x8E\xDD\n");
    const std::string red = "\x1b[1;31m";
    const std::string green = "\x1b[1;32m";
    const std::string reset = "\x1b[m";
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status = 0;
    };
    const Case cases[] = {
        // AND, OR and empty keywords.
        {{"abc def", ab}, "xxDEFyyAbc\n"},
        {{"--or", "abc def", ab}, "xxDEFyyAbc\nabc only\n"},
        {{"abc", "--or", ab, "--status"},
         "xxDEFyyAbc\nabc only\n 検索数 ( 1 / 2 )  全データ数 ( 3 )\n"},
        {{"", ab}, "xxDEFyyAbc\nabc only\nneither\n"},
        {{"ＡＢＣ　", ab}, "", 1},
        // The status line.
        {{"--status", "line 1", numbered},
         "line 1\nline 10\nline 11\nline 12\n 検索数 ( 1 / 4 )  全データ数 ( 12 )\n"},
        {{"--status", "nothing", numbered}, " 検索数 (  ◆該当無◆  )  全データ数 ( 12 )\n", 1},
        {{"--status", "--max", "4", "line 1", numbered},
         "line 1\nline 10\nline 11\nline 12\n"
         " 検索数 ( 1 / 4 )  全データ数 ( 12 ) ■検索限界（最大4）■\n"},
        {{"--status", "--max", "0", "line 5", numbered},
         " 検索数 (  ◆該当無◆  )  全データ数 ( 12 ) ■検索限界（最大0）■\n",
         1},
        {{"--status", "--max", "0", "", empty},
         " 検索数 (  ◆該当無◆  )  全データ数 ( 0 ) ■検索限界（最大0）■\n",
         1},
        // Code pages: Shift-JIS lead bytes, none, keywords typed as UTF-8.
        {{"a", kana}, "plain\n"},
        {{"--codepage", "cp932", "\\", kana}, "", 1},
        {{"--codepage", "none", "a", kana}, "\x83\x41\nplain\n"},
        {{"--codepage", "none", "\\", kana}, "\x83\x5C\n"},
        {{"ソ", kana}, "\x83\x5C\n"},
        {{"--codepage", "auto", "--or", "ア ソ", kana}, "\x83\x41\n\x83\x5C\n"},
        // A keyword that Shift-JIS cannot hold matches nothing and does not block the others.
        {{"😀 plain", kana}, "", 1},
        {{"--or", "😀 plain", kana}, "plain\n"},
        {{"--or", "αλφα ａｂｃ", greek}, "ΑΛΦΑ\nＡＢＣ\n"},
        {{"--codepage", "utf-8", "привет", greek}, "Привет\n"},
        // EUC-JP and UTF-16.
        {{"--codepage", "euc-jp", "スト", euc}, "\xA5\xC6\xA5\xB9\xA5\xC8\n"},
        {{"--codepage", "euc-jp", "--decode", "ａｂｃ", euc}, "ＡＢＣ\n"},
        {{"--decode", "テスト", euc}, "テスト\n"},
        {{"--or", "テスト AB", marked}, "ab\nテスト\n"},
        {{"--codepage", "utf-16", "スト", plain}, "テスト\n"},
        {{"--codepage", "utf-16", "--decode", "--status", "スト", plain},
         "テスト\n 検索数 ( 1 / 1 )  全データ数 ( 2 )\n"},
        {{"テスト", cut}, "テスト行 1\n"},
        // Each byte of the cut-off character shows as U+FFFD.
        {{"--decode", "ログ", cut}, "ログ 2 \xEF\xBF\xBD\xEF\xBF\xBD\n"},
        // Colours wrap each span and keep the line's own bytes.
        {{"--color", "always", "abc", sjis},
         "\x83\x5C\\" + red + "ABC" + reset + " x" + red + "abc" + reset + "x\n"},
        {{"--color=always", "--or", "\\ bc", sjis},
         "\x83\x5C" + red + "\\" + reset + "A" + green + "BC" + reset + " xa" + green + "bc" +
             reset + "x\n\x83\x5C" + red + "\\" + reset + "\n"},
        {{"--color", "never", "abc", sjis}, "\x83\x5C\\ABC xabcx\n"},
        {{"--color", "auto", "abc", sjis}, "\x83\x5C\\ABC xabcx\n"},  // stdout is a pipe
        {{"abc", sjis}, "\x83\x5C\\ABC xabcx\n"},                     // auto by default
        // Decoded, each span is converted with the colour codes around it.
        {{"--color", "always", "--decode", "--or", "ソ abc", sjis},
         red + "ソ" + reset + "\\" + green + "ABC" + reset + " x" + green + "abc" + reset + "x\n" +
             red + "ソ" + reset + "\\\n"},
        // Folds, in UTF-8 and in EUC-JP.
        {{"ガイド", folds}, "", 1},
        {{"--fold-width", "ガイド", folds}, "ｶﾞｲﾄﾞ\n"},
        {{"--fold-kana", "ガイド", folds}, "がいど\n"},
        {{"--fold-width", "--fold-kana", "ガイド", folds}, "ｶﾞｲﾄﾞ\nがいど\n"},
        {{"--fold-width", "--fold-kana", "カ", folds}, "カ\n"},
        {{"abc", folds}, "", 1},
        {{"--fold-width", "abc", folds}, "ＡＢＣ\n"},
        {{"--fold-width", "--color", "always", "ｶﾞ", folds}, red + "ｶﾞ" + reset + "ｲﾄﾞ\n"},
        {{"--codepage", "euc-jp", "ガイド", eucFolds}, "", 1},
        {{"--codepage", "euc-jp", "--fold-width", "ガイド", eucFolds},
         "\x8E\xB6\x8E\xDE\x8E\xB2\x8E\xC4\x8E\xDE\n"},
        {{"--codepage", "euc-jp", "--fold-kana", "ガイド", eucFolds}, "\xA4\xAC\xA4\xA4\xA4\xC9\n"},
        {{"--codepage", "euc-jp", "--fold-width", "--fold-kana", "カ", eucFolds}, "\xA5\xAB\n"},
        {{"--codepage", "euc-jp", "--fold-width", "abc", eucFolds}, "\xA3\xC1\xA3\xC2\xA3\xC3\n"},
        {{"--codepage", "euc-jp", "--fold-width", "パン", eucFolds}, "\x8E\xCA\x8E\xDF\x8E\xDD\n"},
        {{"--codepage", "euc-jp", "--fold-width", "--fold-kana", "--or", "がいど ぱ", eucFolds},
         "\x8E\xB6\x8E\xDE\x8E\xB2\x8E\xC4\x8E\xDE\n\xA4\xAC\xA4\xA4\xA4\xC9\n"
         "\x8E\xCA\x8E\xDF\x8E\xDD\n"},
        {{"--codepage", "euc-jp", "--fold-width", "--decode", "--color", "always", "ﾄﾞ", eucFolds},
         "ｶﾞｲ" + red + "ﾄﾞ" + reset + "\n"},
    };
    for (const Case& c : cases)
        expectListed(c.args, c.out, c.status);
}

TEST_F(CliTest, RomajiKeywordsMatchTheirReadings) {
    const std::string utf8 =
        write("romaji.txt",
              "検索する\nけんさく\nケンサク\nＫＥＮＳＡＫＵ\nKenSaku\n無関係\nｹﾝｻｸ\n"
              "検索エラー\n");
    // Shift-JIS: 検索 (8C 9F 8D F5); the same bytes after a lead byte, inside 厩 (89 8C) and
    // two more characters; and 東京.
    const std::string sjis = write(
        "romaji-sjis.txt", "\x8C\x9F\x8D\xF5\r\n\x89\x8C\x9F\x8D\xF5\r\n\x93\x8C\x8B\x9E\r\n");
    const std::string red = "\x1b[1;31m";
    const std::string green = "\x1b[1;32m";
    const std::string reset = "\x1b[m";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"kensaku", utf8}, "KenSaku\n"},
        {{"--romaji", "kensaku", utf8},
         "検索する\nけんさく\nケンサク\nＫＥＮＳＡＫＵ\nKenSaku\n検索エラー\n"},
        {{"--romaji", "--fold-width", "kensaku", utf8},
         "検索する\nけんさく\nケンサク\nＫＥＮＳＡＫＵ\nKenSaku\nｹﾝｻｸ\n検索エラー\n"},
        {{"--romaji", "kensaku エラー", utf8}, "検索エラー\n"},
        {{"--romaji", "--or", "無関係 KENSAKU", utf8},
         "検索する\nけんさく\nケンサク\nＫＥＮＳＡＫＵ\nKenSaku\n無関係\n検索エラー\n"},
        {{"--romaji", "--color", "always", "kensaku する", utf8},
         red + "検索" + reset + green + "する" + reset + "\n"},
        {{"--romaji", "kensaku", sjis}, "\x8C\x9F\x8D\xF5\n"},
        {{"--romaji", "--decode", "toukyou", sjis}, "東京\n"},
    };
    for (const Case& c : cases)
        expectListed(c.args, c.out);
}

TEST_F(CliTest, RomajiWithoutADictionarySaysSoOnceAndSearchesAsWithout) {
    const std::string file = write("romaji.txt", "検索\nkensaku\nKENSAKU x\n");
    const Outcome plain = runFilter({"kensaku", file});
    const Outcome run = runFilter({"--romaji", "--status", "kensaku", file},
                                  {"NARROWBY_ROMAJI_DICTIONARY=" + dir() + "/missing-dict"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "ローマ字辞書が見つかりません\n");
    EXPECT_EQ(plain.out, "kensaku\nKENSAKU x\n");
    EXPECT_EQ(run.out.substr(0, plain.out.size()), plain.out);
    // Once for all files.
    const Outcome two = runFilter({"--romaji", "-c", "kensaku", file, file},
                                  {"NARROWBY_ROMAJI_DICTIONARY=" + dir() + "/missing-dict"});
    EXPECT_EQ(two.exitCode, 0);
    EXPECT_EQ(two.err, "ローマ字辞書が見つかりません\n");
    EXPECT_EQ(two.out, file + ":2\n" + file + ":2\n");
}

// What grep has no word for, with several files: each file is read in its own code page and
// listed up to its own limit, the status line follows each file's lines after its name, and the
// times of --stats name their file.
TEST_F(CliTest, SeveralFilesEachOnItsOwn) {
    // ソ\ in Shift-JIS (83 5C 5C) and in UTF-8, then a line of each without it.
    const std::string sjis = write("sjis.txt", "\x83\x5C\\ 1\r\n\x83\x5C\\ 2\r\nnone\r\n");
    const std::string utf8 = write("utf8.txt", "ソ\\ 1\nソ\\ 2\nnone\n");
    const std::string none = write("none.txt", "none\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"ソ\\", sjis, utf8},
         sjis + ":\x83\x5C\\ 1\n" + sjis + ":\x83\x5C\\ 2\n" + utf8 + ":ソ\\ 1\n" + utf8 +
             ":ソ\\ 2\n"},
        {{"--decode", "-h", "--max", "1", "ソ\\", sjis, utf8}, "ソ\\ 1\nソ\\ 1\n"},
        {{"--max=1", "--status", "ソ", sjis, none},
         sjis + ":\x83\x5C\\ 1\n" + sjis +
             ": 検索数 ( 1 / 1 )  全データ数 ( 3 ) ■検索限界（最大1）■\n" + none +
             ": 検索数 (  ◆該当無◆  )  全データ数 ( 1 )\n"},
        {{"--status", "-h", "2", utf8, none},
         "ソ\\ 2\n 検索数 ( 1 / 1 )  全データ数 ( 3 )\n 検索数 (  ◆該当無◆  )  全データ数 ( 1 )\n"},
        {{"--status", "-H", "2", utf8},
         utf8 + ":ソ\\ 2\n" + utf8 + ": 検索数 ( 1 / 1 )  全データ数 ( 3 )\n"},
        {{"--codepage=none", "-c", "\\", sjis, utf8}, sjis + ":2\n" + utf8 + ":2\n"},
    };
    for (const Case& c : cases)
        expectListed(c.args, c.out);

    const Outcome stats = runFilter({"--stats", "1", sjis, utf8});
    EXPECT_EQ(stats.exitCode, 0);
    EXPECT_EQ(stats.err.rfind("file=" + sjis + " load_ms=", 0), 0u) << stats.err;
    EXPECT_NE(stats.err.find("\nfile=" + utf8 + " load_ms="), std::string::npos) << stats.err;
    EXPECT_EQ(runFilter({"--stats", "1", sjis}).err.find("file="), std::string::npos);
}

// A failed write (a full disk) is an error of its own, told once.
TEST_F(CliTest, AWriteThatFailsIsStatusTwo) {
    const std::string file = numberedFile(12);
    const Outcome run = narrowby::test::runProgram(
        "/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", NARROWBY_FILTER_PATH, "line", file});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "narrowby-filter: write error: No space left on device\n");
}

// As grep: a search that lists nothing ends with status 1, and says nothing.
TEST_F(CliTest, NoHitsIsStatusOneWithEmptyOutput) {
    const std::string file = write("a.txt", "abc\n");
    const Outcome run = runFilter({"zzz", file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, MaxFollowsTheNumberRule) {
    const std::string file = numberedFile(200);
    struct Case {
        const char* max;
        std::size_t lines;
    };
    const std::vector<Case> cases = {
        {"$64", 100},  {"0x64", 100},    {"0X64", 100},      {"x64", 100},
        {"X64", 100},  {"0100", 100},    {"100", 100},       {"  100", 100},
        {"+100", 100}, {"500", 200},     {"1", 1},           {"0", 1},
        {"-5", 1},     {"$FFFFFFFF", 1}, {"-2147483648", 1}, {"2147483647", 200},
    };
    for (const Case& c : cases) {
        const Outcome run = runFilter({"--max", c.max, "line", file});
        EXPECT_EQ(run.exitCode, 0) << c.max << run.err;
        EXPECT_EQ(lineCount(run.out), c.lines) << c.max;
        EXPECT_EQ(run.out.rfind("line 1\n", 0), 0u) << c.max;
    }
    // The default limit is 500.
    const std::string big = numberedFile(600);
    EXPECT_EQ(lineCount(runFilter({"line", big}).out), 500u);
}

TEST_F(CliTest, BadMaxIsRefused) {
    const std::string file = numberedFile(3);
    for (const char* max : {"", " ", "abc", "10 ", "\t10", "1 0", "- 1", "+-1", "2147483648",
                            "-2147483649", "$", "0x", "$100000000", "1e3", "$G"}) {
        const Outcome run = runFilter({"--max", max, "line", file});
        EXPECT_EQ(run.exitCode, 2) << "'" << max << "'";
        EXPECT_EQ(run.out, "") << "'" << max << "'";
        EXPECT_EQ(run.err, "narrowby-filter: invalid value for --max: '" + std::string(max) + "'\n")
            << "'" << max << "'";
    }
}

// True when `text` is a decimal number with an optional fraction, as printed for a duration.
bool isDuration(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view("0") : text.substr(dot + 1);
    auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(whole) && digits(fraction);
}

TEST_F(CliTest, Stats) {
    const std::string file = numberedFile(12);
    const Outcome run = runFilter({"--stats", "line 1", file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(lineCount(run.out), 4u);
    // load_ms=<duration> filter_ms=<duration> lines=12 listed=4, on one line.
    const std::string_view err = run.err;
    const std::size_t load = err.find("load_ms=");
    const std::size_t filter = err.find(" filter_ms=");
    const std::size_t rest = err.find(" lines=12 listed=4\n");
    ASSERT_EQ(load, 0u) << run.err;
    ASSERT_NE(filter, std::string_view::npos) << run.err;
    ASSERT_NE(rest, std::string_view::npos) << run.err;
    EXPECT_TRUE(isDuration(err.substr(8, filter - 8))) << run.err;
    EXPECT_TRUE(isDuration(err.substr(filter + 11, rest - filter - 11))) << run.err;
    // Then every matching line's count and each term's own: "line" is in all 12, "1" in 4.
    EXPECT_EQ(err.substr(rest + std::strlen(" lines=12 listed=4\n")),
              "matched=4\nterm_lines=12 term=line\nterm_lines=4 term=1\n")
        << run.err;
}

// --exclude makes "-WORD" leave lines out; --count prints the number of every matching line,
// past any limit, and nothing else. A keyword that starts with "-" and a letter comes after "--";
// one that starts with "-" and anything else is a keyword where it stands.
TEST_F(CliTest, ExcludeAndCount) {
    const std::string file = write("log.txt",
                                   "error disk full\nerror timeout\nwarning disk\ninfo -1\n"
                                   "ERROR DISK\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status = 0;
    };
    const std::vector<Case> cases = {
        {{"--exclude", "error -disk"}, "error timeout\n"},
        {{"--exclude", "--", "-disk"}, "error timeout\ninfo -1\n"},
        {{"--", "-disk"}, "", 1},
        {{"--exclude", "--or", "warning timeout -disk"}, "error timeout\n"},
        {{"--exclude", "error －DISK"}, "error timeout\n"},
        {{"--exclude", "-"}, "info -1\n"},
        {{"-1"}, "info -1\n"},
        {{"--exclude", "-1"}, "error disk full\nerror timeout\nwarning disk\nERROR DISK\n"},
        {{"--count", "error"}, "3\n"},
        {{"--count", "--max", "1", "error"}, "3\n"},
        {{"--count", "--or", "--exclude", "error warning -full"}, "3\n"},
        {{"--count", "zebra"}, "0\n", 1},
        {{"-c", "--or", "error zebra"}, "3\n"},
        {{"--count", "--exclude", "--", "-disk"}, "2\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(file);
        const Outcome run = runFilter(args);
        EXPECT_EQ(run.exitCode, c.status) << quoted(args);
        EXPECT_EQ(run.out, c.out) << quoted(args);
        EXPECT_EQ(run.err, "") << quoted(args);
    }
}

// SGR sequences (ESC [ digits and semicolons m) removed.
std::string withoutSgr(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t k = i + 2;
            while (k < text.size() &&
                   (std::isdigit(static_cast<unsigned char>(text[k])) || text[k] == ';'))
                ++k;
            if (k < text.size() && text[k] == 'm') {
                i = k;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Stripped of its colours the output is the plain output, for any query; a colour choice the
// program does not know is refused.
TEST_F(CliTest, ColorsStripToThePlainOutput) {
    const std::string file = write("sjis.txt", "\x83\x5C\\ABC xabcx\r\nnone\r\n\x83\x5C\\\r\n");
    for (const char* keywords : {"a", "c a", "\\ \\", "x", "ソ", "ABC abc"}) {
        for (const char* mode : {"--or", "--status"}) {
            const Outcome plain = runFilter({mode, keywords, file});
            const Outcome painted = runFilter({"--color", "always", mode, keywords, file});
            EXPECT_EQ(withoutSgr(painted.out), plain.out) << keywords;
        }
    }
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--color", "sometimes", "abc", file}, "invalid value for --color: 'sometimes'"},
        {{"--color=", "abc", file}, "invalid value for --color: ''"},
        {{"abc", file, "--color"}, "option '--color' needs a value"},
    };
    for (const auto& [args, err] : refused) {
        const Outcome run = runFilter(args);
        EXPECT_EQ(run.exitCode, 2) << quoted(args);
        EXPECT_EQ(run.out, "") << quoted(args);
        EXPECT_EQ(run.err, "narrowby-filter: " + err + "\n") << quoted(args);
    }
}

// Runs the program with stdout and stderr on a pseudo-terminal (raw, so its bytes arrive as
// written) and gives what the terminal received; empty when the run failed or did not end.
std::string runOnTerminal(const std::vector<std::string>& args) {
    termios raw{};
    ::cfmakeraw(&raw);
    int terminal = -1;
    CommandLine argv(NARROWBY_FILTER_PATH, args);
    const pid_t pid = ::forkpty(&terminal, nullptr, &raw, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return {};
    }
    if (pid == 0) {
        ::execv(NARROWBY_FILTER_PATH, argv.pointers());
        ::_exit(127);
    }
    std::string received;
    // The terminal reports an error (EIO) once the program has closed its side.
    for (int quietSeconds = 0; quietSeconds < 60;) {
        pollfd ready{terminal, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 1000);
        if (polled == 0) {
            ++quietSeconds;
            continue;
        }
        char buffer[4096];
        const ssize_t n = polled > 0 ? ::read(terminal, buffer, sizeof buffer) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    int status = 0;
    ::kill(pid, SIGKILL);  // a run that did not end; nothing for one that did
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "narrowby-filter on a terminal did not end with status 0";
        return {};
    }
    return received;
}

// On a terminal, the automatic colour choice paints, as "always" does; "never" does not.
TEST_F(CliTest, ColorAutoPaintsOnATerminal) {
    const std::string file = write("sjis.txt", "\x83\x5C\\ABC xabcx\r\nnone\r\n");
    const std::string painted = "\x83\x5C\\\x1b[1;31mABC\x1b[m x\x1b[1;31mabc\x1b[mx\n";
    EXPECT_EQ(runOnTerminal({"abc", file}), painted);
    EXPECT_EQ(runOnTerminal({"--color", "auto", "abc", file}), painted);
    EXPECT_EQ(runOnTerminal({"--color", "always", "abc", file}), painted);
    EXPECT_EQ(runOnTerminal({"--color", "never", "abc", file}), "\x83\x5C\\ABC xabcx\n");
}

TEST_F(CliTest, FilesThatCannotBeLoaded) {
    const std::string subdir = dir() + "/subdir";
    ASSERT_EQ(::mkdir(subdir.c_str(), 0700), 0);
    const std::string fifo = dir() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {dir() + "/missing.txt", subdir, fifo, std::string("/dev/null")}) {
        for (const char* option : {"--status", "--or"}) {
            const Outcome run = runFilter({option, "abc", path});
            EXPECT_EQ(run.exitCode, 2) << path;
            EXPECT_EQ(run.out, "") << path;
            EXPECT_EQ(lineCount(run.err), 1u) << path << ": " << run.err;
            EXPECT_EQ(run.err.back(), '\n') << path;
            EXPECT_EQ(run.err.rfind("narrowby-filter: " + path + ": ", 0), 0u) << run.err;
        }
    }
}

// Short of memory, by any amount, the program never aborts: each file gives its count or one
// line on stderr, the next file is searched all the same, and a failure makes the status 2. The
// limits rise from too little to load the big file, in small steps, until both files are
// searched; on the way a helper thread of the scan cannot start, or an index, a list or a
// converter cannot be made, and the load fails or the search throws.
TEST_F(CliTest, ShortOfMemoryEachFileFailsInOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limits here allow";
#endif
    std::string lines;
    for (int i = 0; i < 4'000'000; ++i)
        lines += "a xxxxxxx\n";
    const std::string big = write("big.txt", lines);  // 40 MB: scanned in shares on threads
    lines = {};
    const std::string small = write("small.txt", "a\nb\n");
    auto expectEachFileTold = [&](const Outcome& run, const std::string& limit) {
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 2) << limit << ": " << run.err;
        EXPECT_EQ(run.exitCode == 2, !run.err.empty()) << limit << ": " << run.err;
        for (std::size_t at = 0; at < run.err.size();) {
            const std::size_t end = run.err.find('\n', at);
            const std::string line = run.err.substr(at, end - at);
            EXPECT_TRUE(line.rfind("narrowby-filter: " + big + ": ", 0) == 0 ||
                        line.rfind("narrowby-filter: " + small + ": ", 0) == 0)
                << limit << ": " << line;
            at = end == std::string::npos ? end : end + 1;
        }
    };
    int failed = 0;
    int searched = 0;  // runs in a row that searched both files
    for (std::int64_t megabytes = 96; megabytes <= 4096 && searched < 4; megabytes += 8) {
        const std::string limit = "--as=" + std::to_string(megabytes << 20);
        const Outcome count = narrowby::test::runProgram(
            PRLIMIT_PATH, {limit, NARROWBY_FILTER_PATH, "-c", "a", big, small});
        expectEachFileTold(count, limit);
        // One line for each file: its count on stdout, or why it has none on stderr.
        EXPECT_EQ(lineCount(count.out) + lineCount(count.err), 2u) << limit << ": " << count.err;
        EXPECT_EQ(count.out.find(big + ":4000000\n") == std::string::npos,
                  count.err.find(big + ": ") != std::string::npos)
            << limit << ": " << count.out << count.err;
        EXPECT_EQ(count.out.find(small + ":1\n") == std::string::npos,
                  count.err.find(small + ": ") != std::string::npos)
            << limit << ": " << count.out << count.err;
        // The lines themselves, into /dev/null: they are many.
        const Outcome list = narrowby::test::runProgram(
            "/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/null", PRLIMIT_PATH, limit,
                        NARROWBY_FILTER_PATH, "-n", "--max", "2147483647", "a", big, small});
        expectEachFileTold(list, limit);
        failed += count.exitCode == 2 || list.exitCode == 2;
        searched = count.exitCode == 0 && list.exitCode == 0 ? searched + 1 : 0;
    }
    // The limits did span the failures: the least was too little, the most was enough.
    EXPECT_GT(failed, 0);
    EXPECT_EQ(searched, 4);
}

}  // namespace

namespace {

// A compressed file (gzip, xz, zstd, bzip2, told by its bytes, whatever its name) is searched as
// the plain file, named or piped; one cut short prints what could be read and fails in one line.
TEST_F(CliTest, CompressedFilesReadAsThePlainOnes) {
    std::string content;
    for (int i = 0; i < 30000; ++i)
        content += "line " + std::to_string(i) + (i % 1000 == 0 ? " error\n" : " ok\n");
    const std::string plain = write("app.log", content);
    const Outcome expected = runFilter({"-n", "error", plain});
    ASSERT_EQ(expected.exitCode, 0);
    for (const std::string tool : {"gzip", "xz", "zstd", "bzip2"}) {
        const std::string packed = dir() + "/app.log.2." + tool;
        const Outcome made = narrowby::test::runProgram(
            "/bin/sh", {"-c", "\"$0\" -c < \"$1\" > \"$2\"", tool, plain, packed});
        ASSERT_EQ(made.exitCode, 0) << tool << made.err;
        const Outcome run = runFilter({"-n", "error", packed});
        EXPECT_EQ(run.exitCode, 0) << tool;
        EXPECT_EQ(run.out, expected.out) << tool;
        const Outcome piped = narrowby::test::runProgram(
            "/bin/sh", {"-c", "\"$0\" -n error < \"$1\"", NARROWBY_FILTER_PATH, packed});
        EXPECT_EQ(piped.out, expected.out) << tool << " piped";
    }
    const std::string cut = dir() + "/cut.gz";
    ASSERT_EQ(narrowby::test::runProgram(
                  "/bin/sh", {"-c", "gzip -c < \"$0\" | head -c 30000 > \"$1\"", plain, cut})
                  .exitCode,
              0);
    const Outcome broken = runFilter({"-n", "error", cut});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_EQ(lineCount(broken.err), 1u) << broken.err;
    EXPECT_EQ(broken.err.rfind("narrowby-filter: " + cut + ": ", 0), 0u) << broken.err;
    // Every whole line that could be read is searched, as the lines gzip itself gets out.
    const std::string readable = dir() + "/readable.log";
    narrowby::test::runProgram("/bin/sh",
                               {"-c", "gzip -dc < \"$0\" > \"$1\" 2>/dev/null", cut, readable});
    std::ifstream in(readable, std::ios::binary);
    std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    whole.resize(whole.rfind('\n') + 1);
    ASSERT_GT(whole.size(), content.size() / 4);
    EXPECT_EQ(broken.out, runFilter({"-n", "error", write("readable.log", whole)}).out);
}

// The lines are written as they are found: an endless pipe ends as soon as the limit is reached,
// or at the first line where one decides, as grep ends.
TEST_F(CliTest, EndlessInputEndsAtTheLimit) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-m", "3"}, std::vector<std::string>{"-q"},
          std::vector<std::string>{"-l"},
          std::vector<std::string>{"--codepage", "utf-8", "-m", "1"}}) {
        std::vector<std::string> words = {"-c", "yes 'one more line' | \"$0\" \"$@\" line",
                                          NARROWBY_FILTER_PATH};
        words.insert(words.end(), options.begin(), options.end());
        const Outcome run = narrowby::test::runProgram("/bin/sh", words);
        EXPECT_EQ(run.exitCode, 0) << quoted(options);
        EXPECT_EQ(run.err, "") << quoted(options);
        if (options.front() == "-m") {
            EXPECT_EQ(run.out, "one more line\none more line\none more line\n");
        }
    }
}

// A pipe that stays open is searched as its bytes come: once a code page is chosen, from its first
// bytes; when it is detected, once the 64 KiB that tell UTF-16 have come.
TEST_F(CliTest, OpenPipeIsSearchedAsItsBytesCome) {
    struct Case {
        std::string written;
        std::vector<std::string> options;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"a foo\nb bar\n", {"--codepage", "utf-8", "-m", "1"}, "a foo\n"},
        {"a foo\nb bar\n", {"--codepage", "cp932", "-q"}, ""},
        {"a foo\n" + std::string(64 * 1024, 'x') + "\n", {"-m", "1"}, "a foo\n"},
    };
    const std::string fifo = dir() + "/open-pipe";
    for (const Case& c : cases) {
        // The FIFO opened for reading and writing keeps a writer, so the pipe never ends.
        std::vector<std::string> words = {
            "-c",
            "fifo=$1; written=$2; shift 2; mkfifo \"$fifo\" && exec 3<>\"$fifo\" && "
            "{ cat \"$written\" >&3 & } && exec \"$0\" \"$@\" foo <\"$fifo\"",
            NARROWBY_FILTER_PATH, fifo, write("written.txt", c.written)};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const Outcome run = narrowby::test::runProgram("/bin/sh", words);
        EXPECT_EQ(run.exitCode, 0) << quoted(c.options);
        EXPECT_EQ(run.out, c.out) << quoted(c.options);
        EXPECT_EQ(run.err, "") << quoted(c.options);
        std::remove(fifo.c_str());
    }
}

}  // namespace
