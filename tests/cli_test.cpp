// narrowby-filter as scripts see it: arguments, exit status, and the exact bytes on stdout and
// stderr. Each test runs the real program on files in a scratch directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_dir.h"

extern char** environ;

namespace {

struct Outcome {
    int exitCode = -1;  // -1: killed or did not end
    std::string out;
    std::string err;
};

// Runs the program with `args`, collecting both streams. A run that has not ended after a
// minute is killed and reported, so a blocking open or read fails the test instead of hanging.
Outcome runFilter(const std::vector<std::string>& args) {
    Outcome run;
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<std::string> argv = {NARROWBY_FILTER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, NARROWBY_FILTER_PATH, &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ADD_FAILURE() << "posix_spawn: " << std::strerror(spawned);
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0)
            ::close(fd.fd);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (killed) {
        ADD_FAILURE() << "narrowby-filter did not end and was killed";
    } else if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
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

TEST_F(CliTest, UsageErrors) {
    const std::string file = write("a.txt", "abc\n");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"abc"},
        {"abc", file, "extra"},
        {"--bogus", "abc", file},
        {"--max"},
        {"abc", file, "--max"},
        {"--codepage", "sjis", "abc", file},
        {"--codepage", "auto"},
        {"--codepage"},
        {"-", "--or-else", file},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& a : args)
            shown += "'" + a + "' ";
        const Outcome run = runFilter(args);
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err.rfind("usage: narrowby-filter", 0), 0u) << shown << run.err;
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

TEST_F(CliTest, AndOrAndEmptyKeywords) {
    const std::string file = write("ab.txt", "xxDEFyyAbc\nabc only\nneither\n");
    Outcome run = runFilter({"abc def", file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "xxDEFyyAbc\n");
    run = runFilter({"--or", "abc def", file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "xxDEFyyAbc\nabc only\n");
    run = runFilter({"abc", "--or", file, "--status"});
    EXPECT_EQ(run.out, "xxDEFyyAbc\nabc only\n 検索数 ( 1 / 2 )  全データ数 ( 3 )\n");
    run = runFilter({"", file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "xxDEFyyAbc\nabc only\nneither\n");
    run = runFilter({"ＡＢＣ　", file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
}

TEST_F(CliTest, NoHitsIsSuccessWithEmptyOutput) {
    const std::string file = write("a.txt", "abc\n");
    const Outcome run = runFilter({"zzz", file});
    EXPECT_EQ(run.exitCode, 0);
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
        EXPECT_EQ(run.err, "MAXVIEWが不正\n") << "'" << max << "'";
    }
}

TEST_F(CliTest, StatusLine) {
    const std::string file = numberedFile(12);
    Outcome run = runFilter({"--status", "line 1", file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "line 1\nline 10\nline 11\nline 12\n 検索数 ( 1 / 4 )  全データ数 ( 12 )\n");
    run = runFilter({"--status", "nothing", file});
    EXPECT_EQ(run.out, " 検索数 (  ◆該当無◆  )  全データ数 ( 12 )\n");
    run = runFilter({"--status", "--max", "4", "line 1", file});
    EXPECT_EQ(run.out,
              "line 1\nline 10\nline 11\nline 12\n"
              " 検索数 ( 1 / 4 )  全データ数 ( 12 ) ■検索限界（最大4）■\n");
    run = runFilter({"--status", "--max", "0", "line 5", file});
    EXPECT_EQ(run.out, " 検索数 (  ◆該当無◆  )  全データ数 ( 12 ) ■検索限界（最大0）■\n");
    const std::string empty = write("empty.txt", "");
    run = runFilter({"--status", "--max", "0", "", empty});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, " 検索数 (  ◆該当無◆  )  全データ数 ( 0 ) ■検索限界（最大0）■\n");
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
    EXPECT_EQ(rest + std::strlen(" lines=12 listed=4\n"), err.size()) << run.err;
}

TEST_F(CliTest, CodePages) {
    // ア = 83 41 and ソ = 83 5C: only without lead bytes are their second bytes 'A' and '\'.
    const std::string file = write("kana.txt", "\x83\x41\n\x83\x5C\nplain\n");
    Outcome run = runFilter({"a", file});
    EXPECT_EQ(run.out, "plain\n");
    run = runFilter({"--codepage", "cp932", "\\", file});
    EXPECT_EQ(run.out, "");
    run = runFilter({"--codepage", "none", "a", file});
    EXPECT_EQ(run.out, "\x83\x41\nplain\n");
    run = runFilter({"--codepage", "none", "\\", file});
    EXPECT_EQ(run.out, "\x83\x5C\n");
    // Keywords typed as UTF-8 are converted for a Shift-JIS file.
    run = runFilter({"ソ", file});
    EXPECT_EQ(run.out, "\x83\x5C\n");
    run = runFilter({"--codepage", "auto", "--or", "ア ソ", file});
    EXPECT_EQ(run.out, "\x83\x41\n\x83\x5C\n");
    // A keyword that Shift-JIS cannot hold matches nothing and does not block the others.
    run = runFilter({"😀 plain", file});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    run = runFilter({"--or", "😀 plain", file});
    EXPECT_EQ(run.out, "plain\n");

    const std::string utf8 = write("greek.txt", "ΑΛΦΑ\nＡＢＣ\nПривет\n");
    run = runFilter({"--or", "αλφα ａｂｃ", utf8});
    EXPECT_EQ(run.out, "ΑΛΦΑ\nＡＢＣ\n");
    run = runFilter({"--codepage", "utf-8", "привет", utf8});
    EXPECT_EQ(run.out, "Привет\n");
}

TEST_F(CliTest, EucJpAndUtf16Files) {
    // テスト and ＡＢＣ in EUC-JP.
    const std::string euc =
        write("euc.txt", "\xA5\xC6\xA5\xB9\xA5\xC8\n\xA3\xC1\xA3\xC2\xA3\xC3\n");
    Outcome run = runFilter({"--codepage", "euc-jp", "スト", euc});
    EXPECT_EQ(run.out, "\xA5\xC6\xA5\xB9\xA5\xC8\n");
    run = runFilter({"--codepage", "euc-jp", "--decode", "ａｂｃ", euc});
    EXPECT_EQ(run.out, "ＡＢＣ\n");
    run = runFilter({"--decode", "テスト", euc});
    EXPECT_EQ(run.out, "テスト\n");

    // "ab" CR LF "テスト" in UTF-16LE without a final break: printed as UTF-8.
    const std::string le("a\0b\0\r\0\n\0\xC6\x30\xB9\x30\xC8\x30", 14);
    const std::string marked = write("le.txt", std::string("\xFF\xFE", 2) + le);
    const std::string plain = write("plain.txt", le);
    run = runFilter({"--or", "テスト AB", marked});
    EXPECT_EQ(run.out, "ab\nテスト\n");
    run = runFilter({"--codepage", "utf-16", "スト", plain});
    EXPECT_EQ(run.out, "テスト\n");
    run = runFilter({"--codepage", "utf-16", "--decode", "--status", "スト", plain});
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "テスト\n");
    run = runFilter({"--codepage", "utf-16le", "x", plain});
    EXPECT_EQ(run.exitCode, 2);
}

// A UTF-8 log with one character cut off is still UTF-8: the rest of it is found.
TEST_F(CliTest, Utf8WithACutOffCharacter) {
    const std::string file = write("u.log", "テスト行 1\nログ 2 \xE3\x81\n");
    Outcome run = runFilter({"テスト", file});
    EXPECT_EQ(run.out, "テスト行 1\n");
    run = runFilter({"--decode", "ログ", file});
    // Each byte of the cut-off character shows as U+FFFD.
    EXPECT_EQ(run.out, "ログ 2 \xEF\xBF\xBD\xEF\xBF\xBD\n");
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

TEST_F(CliTest, ColorAlwaysWrapsEachSpanAndKeepsTheBytes) {
    // Shift-JIS: ソ\ABC abc, a line without hits is not listed.
    const std::string file = write("sjis.txt", "\x83\x5C\\ABC xabcx\r\nnone\r\n\x83\x5C\\\r\n");
    const std::string red = "\x1b[1;31m";
    const std::string green = "\x1b[1;32m";
    const std::string reset = "\x1b[m";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"--color", "always", "abc", file},
         "\x83\x5C\\" + red + "ABC" + reset + " x" + red + "abc" + reset + "x\n"},
        {{"--color=always", "--or", "\\ bc", file},
         "\x83\x5C" + red + "\\" + reset + "A" + green + "BC" + reset + " xa" + green + "bc" +
             reset + "x\n\x83\x5C" + red + "\\" + reset + "\n"},
        {{"--color", "never", "abc", file}, "\x83\x5C\\ABC xabcx\n"},
        {{"--color", "auto", "abc", file}, "\x83\x5C\\ABC xabcx\n"},  // stdout is a pipe
        {{"abc", file}, "\x83\x5C\\ABC xabcx\n"},                     // auto by default
    };
    for (const Case& c : cases) {
        const Outcome run = runFilter(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args[0] << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[0];
        EXPECT_EQ(withoutSgr(run.out), withoutSgr(c.out));
    }
    // Stripped of its colours the output is the plain output, for any query.
    for (const char* keywords : {"a", "c a", "\\ \\", "x", "ソ", "ABC abc"}) {
        for (const char* mode : {"--or", "--status"}) {
            const Outcome plain = runFilter({mode, keywords, file});
            const Outcome painted = runFilter({"--color", "always", mode, keywords, file});
            EXPECT_EQ(withoutSgr(painted.out), plain.out) << keywords;
        }
    }
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--color", "sometimes", "abc", file},
                                               {"--color=", "abc", file},
                                               {"abc", file, "--color"}}) {
        const Outcome run = runFilter(bad);
        EXPECT_EQ(run.exitCode, 2) << bad[0];
        EXPECT_EQ(run.err.rfind("usage: narrowby-filter", 0), 0u);
    }
}

TEST_F(CliTest, FoldSwitches) {
    // UTF-8: ｶﾞｲﾄﾞ / がいど / ＡＢＣ / カ
    const std::string file = write("kana.txt", "ｶﾞｲﾄﾞ\nがいど\nＡＢＣ\nカ\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"ガイド", file}, ""},
        {{"--fold-width", "ガイド", file}, "ｶﾞｲﾄﾞ\n"},
        {{"--fold-kana", "ガイド", file}, "がいど\n"},
        {{"--fold-width", "--fold-kana", "ガイド", file}, "ｶﾞｲﾄﾞ\nがいど\n"},
        {{"--fold-width", "--fold-kana", "カ", file}, "カ\n"},
        {{"abc", file}, ""},
        {{"--fold-width", "abc", file}, "ＡＢＣ\n"},
        {{"--fold-width", "--color", "always", "ｶﾞ", file}, "\x1b[1;31mｶﾞ\x1b[mｲﾄﾞ\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = runFilter(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args[0] << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args[1];
    }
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
            EXPECT_NE(run.err.find(path), std::string::npos) << path << ": " << run.err;
        }
    }
}

}  // namespace
