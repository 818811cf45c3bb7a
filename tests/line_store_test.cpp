// The line store: splitting a file's bytes into lines, loading from disk, refusing what is not a
// regular file without losing the previous lines.
#include "core/store/line_store.h"
#include "core/store/line_breaks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/text/code_page_detect.h"
#include "core/text/text_codec.h"
#include "hex.h"
#include "process_memory.h"
#include "reference.h"
#include "scratch_dir.h"
#include "thread_starts.h"
#include "unprivileged.h"

namespace narrowby {
namespace {

using test::hex;
using test::referenceSplit;
using ScratchDir = test::ScratchDir;

std::vector<std::string> linesOf(const LineStore& store) {
    std::vector<std::string> lines;
    for (LineIndex i = 0; i < store.lineCount(); ++i)
        lines.emplace_back(store.line(i));
    return lines;
}

struct SplitCase {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
};

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values)
        out += static_cast<char>(v);
    return out;
}

const std::vector<SplitCase>& splitCases() {
    static const std::vector<SplitCase> cases = {
        {"empty file", "", {}},
        {"one line without a break", "abc", {"abc"}},
        {"CR LF at the end adds no empty line", "abc\r\n", {"abc"}},
        {"two CR LF at the end give one empty line", "abc\r\n\r\n", {"abc", ""}},
        {"CR LF alone", "\r\n", {""}},
        {"lone LF", "a\nb", {"a", "b"}},
        {"lone CR", "a\rb", {"a", "b"}},
        {"mixed breaks", "a\r\nb\nc\r", {"a", "b", "c"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF is two breaks", "a\r\r\nb", {"a", "", "b"}},
        {"NUL ends the content", bytes({'a', 0, 'b', '\r', '\n', 'c'}), {"a"}},
        {"NUL inside a line cuts it", bytes({'a', 'b', 0, 'c'}), {"ab"}},
        {"NUL first", bytes({0, 'a', '\n', 'b'}), {}},
        {"NUL after a break", bytes({'a', '\n', 0, 'b'}), {"a"}},
        {"LF alone", "\n", {""}},
        {"CR alone", "\r", {""}},
        {"LF LF", "\n\n", {"", ""}},
        {"CR CR", "\r\r", {"", ""}},
        {"empty lines between", "a\n\n\nb", {"a", "", "", "b"}},
        {"Unix and Mac ends split alike", "x\ny\rz", {"x", "y", "z"}},
        {"UTF-8 byte-order mark stays", "\xEF\xBB\xBFhead\r\nbody", {"\xEF\xBB\xBFhead", "body"}},
        {"blanks and tabs stay", " a \t\r\n\tb  \n", {" a \t", "\tb  "}},
        {"Shift-JIS stays raw",
         "\x83\x41\x83\x5C\r\n\x83\x5C\\",
         {"\x83\x41\x83\x5C", "\x83\x5C\\"}},
        {"duplicates all stay", "x\nx\nx", {"x", "x", "x"}},
        {"a stray NUL ends the content", bytes({'A', 'B', 0, 'C', 'D'}), {"AB"}},
        {"break on both sides of a 32-byte block",
         std::string(31, 'a') + "\r\n" + std::string(30, 'b') + "\r\n" + std::string(33, 'c'),
         {std::string(31, 'a'), std::string(30, 'b'), std::string(33, 'c')}},
        {"CR LF split by a 32-byte block",
         std::string(31, 'a') + "\r\n" + "b",
         {std::string(31, 'a'), "b"}},
        {"CR at a block end then CR",
         std::string(31, 'a') + "\r\r" + "b",
         {std::string(31, 'a'), "", "b"}},
    };
    return cases;
}

TEST(LineStoreSplit, TableOfContents) {
    for (const SplitCase& c : splitCases()) {
        // The reference itself must agree with the table before it is trusted below.
        ASSERT_EQ(referenceSplit(c.content), c.lines) << c.name;
        for (const CodePageChoice choice : std::initializer_list<CodePageChoice>{
                 kAutomaticCodePage, CodePageId::Cp932, CodePageId::None}) {
            LineStore store;
            ASSERT_TRUE(store.assign(c.content, choice)) << c.name;
            EXPECT_EQ(store.lineCount(), c.lines.size()) << c.name;
            EXPECT_EQ(linesOf(store), c.lines) << c.name;
        }
    }
}

// Long random contents, so the vectorised split runs over many blocks with breaks everywhere.
TEST(LineStoreSplit, AgreesWithTheRuleOnGeneratedContents) {
    std::mt19937 random(20240601);
    const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\r', '\n', '\x83', '\x41', '\t'};
    for (int round = 0; round < 400; ++round) {
        const std::size_t size = random() % 600;
        std::string content(size, 'x');
        const unsigned density = random() % 4;  // 0: no breaks at all
        for (char& c : content) {
            c = density == 0 ? static_cast<char>('a' + random() % 26)
                             : alphabet[random() % (density == 1 ? 3 : sizeof alphabet)];
        }
        if (size > 0 && random() % 5 == 0)
            content[random() % size] = '\0';
        LineStore store;
        ASSERT_TRUE(store.assign(content));
        ASSERT_EQ(linesOf(store), referenceSplit(content)) << "round " << round;
        // Counted without an index, the same lines.
        EXPECT_EQ(countLinesToNul(content.data(), content.size()), store.lineCount())
            << "round " << round;
    }
}

// The index of a content never writes past the room it is given, however many breaks the bytes
// hold when it reads them: a mapped file written after its breaks were counted may hold more.
TEST(LineStoreSplit, IndexWritesNoMoreThanItsRoom) {
    const std::string breaks(200, '\n');
    constexpr std::uint64_t kCanary = 0xC0FFEE;
    std::vector<std::uint64_t> after(11, kCanary);
    EXPECT_EQ(indexBreaks(breaks.data(), breaks.size(), after.data(), 10, 0), 10u);
    EXPECT_EQ(after[9], 10u);
    EXPECT_EQ(after[10], kCanary);
    std::vector<std::uint64_t> starts(6, kCanary);
    EXPECT_EQ(indexLineStarts(breaks.data(), breaks.size(), starts.data(), 5), 5u);
    EXPECT_EQ(starts[4], breaks.size()) << "the content's end is kept";
    EXPECT_EQ(starts[5], kCanary);
}

TEST(LineStoreSplit, AssignReplacesEverything) {
    LineStore store;
    ASSERT_TRUE(store.assign("a\nb\nc"));
    ASSERT_TRUE(store.assign("z"));
    EXPECT_EQ(linesOf(store), std::vector<std::string>{"z"});
    ASSERT_TRUE(store.assign(""));
    EXPECT_EQ(store.lineCount(), 0u);
}

TEST(LineStoreSplit, ClearEmptiesTheStore) {
    LineStore store;
    ASSERT_TRUE(store.assign("a\nb"));
    store.clear();
    EXPECT_EQ(store.lineCount(), 0u);
    ASSERT_TRUE(store.assign("c"));
    EXPECT_EQ(linesOf(store), std::vector<std::string>{"c"});
}

TEST(LineStoreSplit, CodePageIsChosenFromTheContentBeforeItsNul) {
    struct Case {
        std::string content;
        CodePageChoice choice;
        CodePageId expected;  // codePage(): the lines' code page
        CodePageId file;      // fileCodePage(): what the file was read as
    };
    const std::vector<Case> cases = {
        {"plain", kAutomaticCodePage, CodePageId::Cp932, CodePageId::Cp932},
        {"caf\xC3\xA9\n", kAutomaticCodePage, CodePageId::Utf8, CodePageId::Utf8},
        {"\x83\x41\n", kAutomaticCodePage, CodePageId::Cp932, CodePageId::Cp932},
        {"\xEF\xBB\xBF\x83\x41", kAutomaticCodePage, CodePageId::Utf8, CodePageId::Utf8},
        // What lies after the NUL is not part of the content and cannot swing the choice.
        {bytes({'a', 0xC3, 0xA9, 0, 0x83}), kAutomaticCodePage, CodePageId::Utf8, CodePageId::Utf8},
        {bytes({'a', 0, 0xC3, 0xA9}), kAutomaticCodePage, CodePageId::Cp932, CodePageId::Cp932},
        {"caf\xC3\xA9", CodePageId::Cp932, CodePageId::Cp932, CodePageId::Cp932},
        {"\x83\x41", CodePageId::Utf8, CodePageId::Utf8, CodePageId::Utf8},
        {"caf\xC3\xA9", CodePageId::None, CodePageId::None, CodePageId::None},
        {"\xA5\xC6\xA5\xB9\xA5\xC8", kAutomaticCodePage, CodePageId::EucJp, CodePageId::EucJp},
        {"\xA5\xC6", CodePageId::EucJp, CodePageId::EucJp, CodePageId::EucJp},
        // A UTF-16 file is converted: its lines are UTF-8, and the file stays UTF-16.
        {bytes({0xFF, 0xFE, 'a', 0}), kAutomaticCodePage, CodePageId::Utf8, CodePageId::Utf16},
        {"ab", CodePageId::Utf16, CodePageId::Utf8, CodePageId::Utf16},
    };
    for (const Case& c : cases) {
        LineStore store;
        EXPECT_EQ(store.fileCodePage(), std::nullopt);
        ASSERT_TRUE(store.assign(c.content, c.choice));
        EXPECT_EQ(store.codePage().id(), c.expected) << c.content;
        EXPECT_EQ(store.fileCodePage(), c.file) << c.content;
        // A failed load keeps what the file was read as with its lines; clearing forgets it.
        EXPECT_FALSE(store.load("", CodePageId::EucJp));
        EXPECT_EQ(store.fileCodePage(), c.file) << c.content;
        store.clear();
        EXPECT_EQ(store.fileCodePage(), std::nullopt) << c.content;
    }
}

struct Utf16Case {
    const char* name;
    std::string content;
    CodePageChoice choice;
    std::vector<std::string> lines;
};

// UTF-16 is converted to UTF-8 before the lines are split; the splitting rules then apply to the
// converted text, and the lines are utf-8.
TEST(LineStoreUtf16, IsConvertedThenSplit) {
    const CodePageChoice automatic = kAutomaticCodePage;
    const CodePageChoice utf16 = CodePageId::Utf16;
    // "ab" CR LF "テ" (U+30C6) without a final break.
    const std::string le = bytes({'a', 0, 'b', 0, '\r', 0, '\n', 0, 0xC6, 0x30});
    const std::string be = bytes({0, 'a', 0, 'b', 0, '\r', 0, '\n', 0x30, 0xC6});
    const std::string leMark = bytes({0xFF, 0xFE});
    const std::string beMark = bytes({0xFE, 0xFF});
    const std::vector<Utf16Case> cases = {
        {"LE mark, two letters", leMark + bytes({'A', 0, 'B', 0}), automatic, {"AB"}},
        {"LE mark, CR LF, last line without a break", leMark + le, automatic, {"ab", "テ"}},
        {"BE mark, CR LF, last line without a break", beMark + be, automatic, {"ab", "テ"}},
        {"chosen, LE mark", leMark + le, utf16, {"ab", "テ"}},
        {"chosen, BE mark", beMark + be, utf16, {"ab", "テ"}},
        {"chosen, no mark, LE content", le, utf16, {"ab", "テ"}},
        {"chosen, no mark, BE content", be, utf16, {"ab", "テ"}},
        {"chosen, no mark, no NUL is LE", bytes({0xC6, 0x30}), utf16, {"テ"}},
        {"no mark, LE content", le, automatic, {"ab", "テ"}},
        {"no mark, BE content", be, automatic, {"ab", "テ"}},
        {"no mark, LE letters", bytes({'A', 0, 'B', 0, '\r', 0, '\n', 0}), automatic, {"AB"}},
        {"no mark, BE starts with a zero byte", bytes({0, 'A', 0, 'B'}), automatic, {"AB"}},
        {"mark alone", leMark, automatic, {}},
        {"lone CR and LF",
         leMark + bytes({'x', 0, '\r', 0, 'y', 0, '\n', 0, 'z', 0}),
         automatic,
         {"x", "y", "z"}},
        {"odd last byte", leMark + bytes({'a', 0, 'b'}), automatic, {"a\xEF\xBF\xBD"}},
        {"odd last byte, BE", beMark + bytes({0, 'a', 0}), automatic, {"a\xEF\xBF\xBD"}},
        {"surrogate pair",
         leMark + bytes({0x3D, 0xD8, 0x00, 0xDE, '\n', 0}),
         automatic,
         {"\xF0\x9F\x98\x80"}},
        {"high surrogate then a letter",
         leMark + bytes({0x3D, 0xD8, 'A', 0}),
         automatic,
         {"\xEF\xBF\xBD"
          "A"}},
        {"low surrogate alone",
         leMark + bytes({'A', 0, 0x00, 0xDE, 'B', 0}),
         automatic,
         {"A\xEF\xBF\xBD"
          "B"}},
        {"high surrogate at the end",
         leMark + bytes({'A', 0, 0x3D, 0xD8}),
         automatic,
         {"A\xEF\xBF\xBD"}},
        {"U+0000 ends the content", leMark + bytes({'a', 0, 0, 0, 'b', 0}), automatic, {"a"}},
        {"zero bytes do not end it before the conversion",
         leMark + bytes({'a', 0, '\n', 0, 0, 0x4E}),
         automatic,
         {"a", "\xE4\xB8\x80"}},
    };
    for (const Utf16Case& c : cases) {
        LineStore store;
        ASSERT_TRUE(store.assign(c.content, c.choice)) << c.name;
        EXPECT_EQ(linesOf(store), c.lines) << c.name;
        EXPECT_EQ(store.codePage().id(), CodePageId::Utf8) << c.name;
    }
}

// The conversion runs a slice at a time: a surrogate pair across a slice's end stays one
// character, and nothing is lost or doubled at the seams.
TEST(LineStoreUtf16, LongTextKeepsCharactersAcrossSlices) {
    // A surrogate pair at every place around the converter's slice and part ends, in both orders.
    for (const bool bigEndian : {false, true}) {
        auto unit = [bigEndian](unsigned value) {
            const char high = static_cast<char>(value >> 8);
            const char low = static_cast<char>(value & 0xFF);
            return bigEndian ? std::string{high, low} : std::string{low, high};
        };
        for (const std::size_t units : {(1u << 19) - 1, 1u << 19, (1u << 19) + 1, 3u << 19}) {
            std::string content = unit(0xFEFF);
            for (std::size_t i = 0; i < units; ++i)
                content += unit(i % 1000 == 999 ? '\n' : 'a');
            content += unit(0xD83D) + unit(0xDE00) + unit('z');
            std::string expected;
            for (std::size_t i = 0; i < units; ++i)
                expected += i % 1000 == 999 ? '\n' : 'a';
            expected += "\xF0\x9F\x98\x80z";
            LineStore store;
            ASSERT_TRUE(store.assign(content));
            EXPECT_TRUE(store.content() == expected) << units << (bigEndian ? " BE" : " LE");
            EXPECT_EQ(linesOf(store), referenceSplit(expected)) << units;
        }
    }
}

TEST(LineStoreUtf16, AgreesWithAPlainConversionOnGeneratedContents) {
    std::mt19937 random(1616);
    // Bytes that make ASCII, CR, LF, NUL, kana, and high and low surrogates in either order.
    const char alphabet[] = {'a', '\r', '\n', '\0', '\x30', '\xD8', '\xDC', '\xDE', '\xFF', '\xFE'};
    for (int round = 0; round < 2000; ++round) {
        std::string content(random() % 40, 'x');
        for (char& c : content)
            c = alphabet[random() % sizeof alphabet];
        const std::string marks[] = {"", "\xFF\xFE", "\xFE\xFF"};
        content = marks[random() % 3] + content;
        LineStore store;
        ASSERT_TRUE(store.assign(content, CodePageId::Utf16));
        // Without a mark the text is read in the byte order its NUL bytes show.
        const bool bigEndian =
            content.starts_with("\xFE\xFF") ||
            (!content.starts_with("\xFF\xFE") && utf16ByteOrder(content) == ByteOrder::Big);
        const std::string converted = test::referenceUtf16ToUtf8(content, bigEndian);
        ASSERT_EQ(hex(std::string(store.content())), hex(converted.substr(0, converted.find('\0'))))
            << hex(content);
        ASSERT_EQ(linesOf(store), referenceSplit(converted)) << hex(content);
    }
}

TEST(LineStoreLoad, TableOfContentsFromDisk) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    int n = 0;
    for (const SplitCase& c : splitCases()) {
        const std::string file = dir.write("case" + std::to_string(n++), c.content);
        LineStore store;
        const LoadResult result = store.load(file);
        ASSERT_TRUE(result) << c.name << ": " << result.message;
        EXPECT_EQ(result.failure, LoadFailure::None);
        EXPECT_EQ(linesOf(store), c.lines) << c.name;
    }
}

TEST(LineStoreLoad, EmptyFileLoadsAndReplacesPreviousLines) {
    ScratchDir dir;
    const std::string full = dir.write("full.txt", "a\r\nb\r\n");
    const std::string empty = dir.write("empty.txt", "");
    LineStore store;
    ASSERT_TRUE(store.load(full));
    ASSERT_EQ(store.lineCount(), 2u);
    ASSERT_TRUE(store.load(empty));
    EXPECT_EQ(store.lineCount(), 0u);
}

TEST(LineStoreLoad, SameFileTwiceGivesIdenticalStores) {
    ScratchDir dir;
    const std::string file = dir.write("f.txt", "one\r\ntwo\n\x83\x41\rfour");
    LineStore first;
    LineStore second;
    ASSERT_TRUE(first.load(file));
    ASSERT_TRUE(second.load(file));
    ASSERT_TRUE(second.load(file));
    EXPECT_EQ(linesOf(first), linesOf(second));
    EXPECT_EQ(linesOf(first), (std::vector<std::string>{"one", "two", "\x83\x41", "four"}));
}

TEST(LineStoreLoad, Utf16FileLoadsAsUtf8Lines) {
    ScratchDir dir;
    const std::string file = dir.write(
        "w.txt", bytes({0xFF, 0xFE, 'o', 0, 'n', 0, 'e', 0, '\r', 0, '\n', 0, 0xC6, 0x30}));
    LineStore store;
    ASSERT_TRUE(store.load(file));
    EXPECT_EQ(linesOf(store), (std::vector<std::string>{"one", "テ"}));
    EXPECT_EQ(store.codePage().id(), CodePageId::Utf8);
}

TEST(LineStoreLoad, ForcedCodePageApplies) {
    ScratchDir dir;
    const std::string file = dir.write("u.txt", "caf\xC3\xA9");
    LineStore store;
    ASSERT_TRUE(store.load(file, CodePageId::Cp932));
    EXPECT_EQ(store.codePage().id(), CodePageId::Cp932);
    ASSERT_TRUE(store.load(file));
    EXPECT_EQ(store.codePage().id(), CodePageId::Utf8);
    ASSERT_TRUE(store.load(file, CodePageId::None));
    EXPECT_EQ(store.codePage().id(), CodePageId::None);
}

// Ends the test program if a load blocks, so a hang shows up as a failure with a reason.
class HangGuard {
  public:
    HangGuard() {
        struct sigaction action {};
        action.sa_handler = [](int) {
            static const char message[] = "a load blocked instead of failing\n";
            [[maybe_unused]] const auto n = ::write(2, message, sizeof message - 1);
            ::_exit(3);
        };
        ::sigaction(SIGALRM, &action, &previous_);
        ::alarm(60);
    }
    ~HangGuard() {
        ::alarm(0);
        ::sigaction(SIGALRM, &previous_, nullptr);
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

  private:
    struct sigaction previous_ {};
};

struct FailureCase {
    const char* name;
    std::string path;
    LoadFailure expected;
};

TEST(LineStoreLoad, FailedLoadsLeaveThePreviousLinesExactly) {
    ScratchDir dir;
    const std::string good = dir.write("good.txt",
                                       "\x83\x41"
                                       "b\r\n\r\nlast");
    const std::string subdir = dir.path() + "/subdir";
    ASSERT_EQ(::mkdir(subdir.c_str(), 0700), 0);
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const std::vector<FailureCase> cases = {
        {"missing file", dir.path() + "/missing.txt", LoadFailure::CannotOpen},
        {"missing directory", dir.path() + "/no/such.txt", LoadFailure::CannotOpen},
        {"empty path", "", LoadFailure::CannotOpen},
        {"directory", subdir, LoadFailure::NotRegular},
        {"FIFO without a writer", fifo, LoadFailure::NotRegular},
        {"character device", "/dev/null", LoadFailure::NotRegular},
    };
    for (const FailureCase& c : cases) {
        for (const CodePageChoice choice :
             std::initializer_list<CodePageChoice>{kAutomaticCodePage, CodePageId::Utf8}) {
            LineStore store;
            ASSERT_TRUE(store.load(good, CodePageId::Cp932));
            const std::vector<std::string> before = linesOf(store);
            ASSERT_EQ(before, (std::vector<std::string>{"\x83\x41"
                                                        "b",
                                                        "", "last"}));

            LoadResult result;
            {
                HangGuard guard;
                result = store.load(c.path, choice);
            }
            EXPECT_FALSE(result) << c.name;
            EXPECT_EQ(result.failure, c.expected) << c.name << ": " << result.message;
            EXPECT_NE(result.message.find(c.path), std::string::npos)
                << c.name << ": " << result.message;
            EXPECT_EQ(store.lineCount(), before.size()) << c.name;
            EXPECT_EQ(linesOf(store), before) << c.name;
            EXPECT_EQ(store.codePage().id(), CodePageId::Cp932) << c.name;
        }
    }
}

// A FIFO that does have a writer, with data waiting in it, is still not a file to load.
TEST(LineStoreLoad, FifoWithAWriterIsRefusedWithoutBlocking) {
    ScratchDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "abc\n", 4), 4);
    LineStore store;
    ASSERT_TRUE(store.assign("keep"));
    LoadResult result;
    {
        HangGuard guard;
        result = store.load(fifo);
    }
    ::close(writer);
    EXPECT_EQ(result.failure, LoadFailure::NotRegular);
    EXPECT_EQ(linesOf(store), std::vector<std::string>{"keep"});
}

TEST(LineStoreLoad, UnreadableFileFailsAndKeepsLines) {
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // only the file itself is locked
    const std::string file = dir.write("secret.txt", "x");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    // Root reads any file, so the load runs in a child without privileges; the code says what
    // it found: 1 another failure, 2 lines changed.
    const int code = test::runUnprivileged([&] {
        LineStore store;
        if (!store.assign("keep\nme"))
            return 3;
        if (store.load(file).failure != LoadFailure::CannotOpen)
            return 1;
        return linesOf(store) == std::vector<std::string>{"keep", "me"} ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

// Contents big enough to be read and indexed by two threads split as one thread splits them,
// whatever lies near the middle: a CR LF, lone CRs, a NUL before or after it.
TEST(LineStoreLoadOnTwoThreads, BigContentsSplitAsTheRuleSays) {
    ScratchDir dir;
    std::string base;
    for (int i = 0; base.size() < (33u << 20); ++i)
        base += "line " + std::to_string(i) + std::string(40, '.') +
                (i % 3 == 0   ? "\r\n"
                 : i % 3 == 1 ? "\n"
                              : "\r");
    const std::size_t middle = base.size() / 2;
    struct Case {
        const char* name;
        std::string content;
    };
    std::vector<Case> cases = {{"plain", base}};
    cases.push_back({"CR LF at the middle", base});
    cases.back().content.replace(middle - 1, 2, "\r\n");
    cases.push_back({"lone CRs after the middle", base});
    cases.back().content.replace(middle, 200, std::string(200, '\r'));
    cases.push_back({"NUL before the middle", base});
    cases.back().content[middle - 1000] = '\0';
    cases.push_back({"NUL after the middle", base});
    cases.back().content[middle + 1000] = '\0';
    cases.push_back({"one long line", std::string(34u << 20, 'x') + "\n"});
    for (const Case& c : cases) {
        const std::string path = dir.write("big.txt", c.content);
        LineStore store;
        ASSERT_TRUE(store.load(path)) << c.name;
        const auto expected = referenceSplit(c.content);
        ASSERT_EQ(store.lineCount(), expected.size()) << c.name;
        EXPECT_TRUE(linesOf(store) == expected) << c.name;
        EXPECT_EQ(store.content(), std::string_view(c.content).substr(0, c.content.find('\0')))
            << c.name;
    }
}

// A big file read and indexed in parts on several threads loads the same lines when no thread,
// or only one, can start: the parts then run on the loading thread.
TEST(LineStoreLoadOnThreads, PartsWhoseThreadsCannotStartLoadTheSameLines) {
    ScratchDir dir;
    std::string content;
    for (int i = 0; content.size() < (40u << 20); ++i)
        content += "line " + std::to_string(i) + (i % 2 == 0 ? "\r\n" : "\n");
    // The same lines as UTF-16, whose conversion is cut into parts too.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string_view(content).substr(0, 20u << 20)) {
        utf16 += c;
        utf16 += '\0';
    }
    for (const std::string& name : {dir.write("big.txt", content), dir.write("big16.txt", utf16)}) {
        LineStore whole;
        ASSERT_TRUE(whole.load(name));
        for (const int allowed : {0, 1}) {
            const test::FailingThreadStarts failing(allowed);
            LineStore store;
            ASSERT_TRUE(store.load(name)) << name << " " << allowed;
            EXPECT_GT(failing.failed(), 0);
            ASSERT_EQ(store.lineCount(), whole.lineCount()) << name << " " << allowed;
            EXPECT_EQ(store.content(), whole.content()) << name << " " << allowed;
            EXPECT_TRUE(std::equal(store.lineStarts(), store.lineStarts() + store.lineCount(),
                                   whole.lineStarts()))
                << name << " " << allowed;
        }
    }
}

TEST(LineStoreLoadOnTwoThreads, ProgressCountsTheBytesAndAStopKeepsThePreviousLines) {
    ScratchDir dir;
    const std::string content(40u << 20, 'a');
    const std::string path = dir.write("big.txt", content + "\nend\n");
    LineStore store;
    ASSERT_TRUE(store.assign("previous\n"));
    const std::atomic<bool> stop{true};
    LoadProgress progress;
    progress.stop = &stop;
    EXPECT_EQ(store.load(path, kAutomaticCodePage, &progress).failure, LoadFailure::Stopped);
    EXPECT_EQ(linesOf(store), std::vector<std::string>{"previous"});

    LoadProgress counted;
    ASSERT_TRUE(store.load(path, kAutomaticCodePage, &counted));
    EXPECT_EQ(counted.total.load(), content.size() + 5);
    EXPECT_EQ(counted.done.load(), content.size() + 5);
    EXPECT_EQ(store.lineCount(), 2u);
}

// A stop raised while the load reads (once its progress moves) ends the read before the end of
// the file and keeps the previous lines. A read that only looks at the flag before it starts or
// after it ends reads every byte.
TEST(LineStoreLoadOnTwoThreads, AStopRaisedDuringTheReadEndsItEarly) {
    ScratchDir dir;
    const std::uint64_t size = 128u << 20;
    const std::string path = dir.write("big.txt", std::string(size, 'a'));
    // A watcher that raises the flag late (the machine busy) proves nothing: such a run is tried
    // again, up to a limit only a read that ignores the flag reaches.
    int conclusive = 0;
    for (int attempt = 0; attempt < 20 && conclusive == 0; ++attempt) {
        LineStore store;
        ASSERT_TRUE(store.assign("previous\n"));
        std::atomic<bool> stop{false};
        LoadProgress progress;
        progress.stop = &stop;
        std::uint64_t raisedAt = 0;
        std::thread watcher([&] {
            while (progress.done.load() == 0)
                std::this_thread::yield();
            raisedAt = progress.done.load();
            stop = true;
        });
        const LoadResult result = store.load(path, kAutomaticCodePage, &progress);
        watcher.join();
        if (raisedAt > size / 4)
            continue;
        ++conclusive;
        EXPECT_EQ(result.failure, LoadFailure::Stopped);
        EXPECT_LT(progress.done.load(), size) << "raised after " << raisedAt << " bytes";
        EXPECT_EQ(linesOf(store), std::vector<std::string>{"previous"});
    }
    EXPECT_EQ(conclusive, 1);
}

// A stop raised once the load has gone past its read, during the UTF-16 conversion or the
// indexing of a big file, ends it as Stopped, with the previous lines kept.
TEST(LineStoreLoadOnTwoThreads, AStopInTheLaterPhasesEndsTheLoad) {
    ScratchDir dir;
    // Made of repeated 64 KiB blocks, so that they are made fast under the sanitizers too.
    auto repeatedTo = [](std::string block, std::size_t size) {
        while (block.size() < (64u << 10))
            block += block;
        std::string out;
        out.reserve(size + block.size());
        while (out.size() < size)
            out += block;
        return out;
    };
    const std::string utf16 =
        "\xFF\xFE" + repeatedTo(std::string("l\0i\0n\0e\0 \0\xC6\x30\n\0", 14), 48u << 20);
    const std::string ascii = repeatedTo("line of text\n", 96u << 20);
    struct Case {
        const char* name;
        std::string content;
        LoadPhase phase;  // the stop is raised once the load is here
    };
    const std::vector<Case> cases = {
        {"UTF-16 conversion", utf16, LoadPhase::Converting},
        {"indexing", ascii, LoadPhase::Indexing},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("big.txt", c.content);
        LineStore store;
        ASSERT_TRUE(store.assign("previous\n"));
        std::atomic<bool> stop{false};
        LoadProgress progress;
        progress.stop = &stop;
        std::thread watcher([&] {
            while (progress.phase.load() != c.phase)
                std::this_thread::yield();
            stop.store(true);
        });
        const LoadResult result = store.load(path, kAutomaticCodePage, &progress);
        watcher.join();
        EXPECT_EQ(result.failure, LoadFailure::Stopped) << c.name;
        EXPECT_EQ(linesOf(store), std::vector<std::string>{"previous"}) << c.name;
    }
}

// An ASCII log is read as cp932 for want of evidence; bytes that bring some are judged again, and
// another code page loads the whole file in it. A chosen code page stays.
TEST(LineStoreAppend, FirstNonAsciiBytesChooseTheCodePageAgain) {
    const std::string ascii = "2026-01-01 start\n2026-01-01 ready\n";
    struct Case {
        const char* name;
        CodePageChoice choice;
        std::string added;
        bool appended;
        CodePageId codePage;  // after the append, or after the whole load it asks for
    };
    const std::vector<Case> cases = {
        {"UTF-8 Japanese", kAutomaticCodePage, "2026-01-02 ユーザー登録\n", false,
         CodePageId::Utf8},
        {"Shift-JIS Japanese", kAutomaticCodePage, "2026-01-02 \x83\x65\x83\x58\x83\x67\n", true,
         CodePageId::Cp932},
        {"more ASCII", kAutomaticCodePage, "2026-01-02 done\n", true, CodePageId::Cp932},
        {"UTF-8 in a chosen cp932", CodePageId::Cp932, "2026-01-02 ユーザー登録\n", true,
         CodePageId::Cp932},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write("log.txt", ascii);
        LineStore store;
        ASSERT_TRUE(store.load(path, c.choice)) << c.name;
        ASSERT_EQ(store.codePage().id(), CodePageId::Cp932) << c.name;
        std::ofstream(path, std::ios::binary | std::ios::app) << c.added;
        LineStore grown;
        const LoadResult result = store.loadAppended(path, grown);
        if (c.appended) {
            ASSERT_TRUE(result) << c.name;
        } else {
            ASSERT_EQ(result.failure, LoadFailure::NotAppended) << c.name;
            ASSERT_TRUE(grown.load(path, c.choice)) << c.name;
        }
        EXPECT_EQ(grown.codePage().id(), c.codePage) << c.name;
        EXPECT_EQ(linesOf(grown), referenceSplit(ascii + c.added)) << c.name;
    }
    // Once the content has shown its code page, it is not asked again.
    const std::string path = dir.write("log.txt", ascii);
    LineStore store;
    ASSERT_TRUE(store.load(path));
    std::ofstream(path, std::ios::binary | std::ios::app) << "\x83\x65\x83\x58\n";
    LineStore sjis;
    ASSERT_TRUE(store.loadAppended(path, sjis));
    std::ofstream(path, std::ios::binary | std::ios::app) << "caf\xC3\xA9\n";
    LineStore again;
    ASSERT_TRUE(sjis.loadAppended(path, again));
    EXPECT_EQ(again.codePage().id(), CodePageId::Cp932);
}

// Whatever a file grew by, its grown store is what a whole load of the file gives: the same lines
// in the same code page, or no append at all. Bytes that make a whole load choose another code
// page (UTF-16 by its NULs, or bytes within the part detection reads) ask for the whole load.
TEST(LineStoreAppend, GrownStoreIsWhatAWholeLoadGives) {
    std::string asciiLines;
    for (int i = 0; asciiLines.size() < (400u << 10); ++i)
        asciiLines += "2026-01-01 line " + std::to_string(i) + "\n";
    std::string shiftJisLines;
    while (shiftJisLines.size() < (100u << 10))
        shiftJisLines += "\x83\x65\x83\x58\x83\x67\n";  // テスト
    struct Case {
        const char* name;
        std::string before;
        std::string added;
        CodePageId wholeLoad;  // what a whole load of the grown file chooses
    };
    const std::vector<Case> cases = {
        {"NULs at every other place", "log\n",
         std::string("\x46\x30\xc6\x30\xb8\x30\x00\x0a\x00\x0a\x00", 11), CodePageId::Utf16},
        {"ASCII then UTF-8", "log\n", "caf\xC3\xA9\n", CodePageId::Utf8},
        {"ASCII then Shift-JIS", "log\n", "\x83\x65\x83\x58\x83\x67\n", CodePageId::Cp932},
        // Its choice rests on the 192 KiB from its first byte of 0x80 or more: Shift-JIS lines
        // past them do not change it.
        {"a big UTF-8 file that grows by Shift-JIS lines", "caf\xC3\xA9\n" + asciiLines,
         shiftJisLines, CodePageId::Utf8},
        {"a UTF-8 start whose sample Shift-JIS lines complete", "caf\xC3\xA9\n", shiftJisLines,
         CodePageId::Cp932},
        {"a big UTF-8 file that stays so", "caf\xC3\xA9\n" + asciiLines, "caf\xC3\xA9\n",
         CodePageId::Utf8},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write("log.txt", c.before);
        LineStore store;
        ASSERT_TRUE(store.load(path)) << c.name;
        std::ofstream(path, std::ios::binary | std::ios::app) << c.added;
        LineStore whole;
        ASSERT_TRUE(whole.load(path)) << c.name;
        ASSERT_EQ(whole.fileCodePage(), c.wholeLoad) << c.name;
        LineStore grown;
        const LoadResult result = store.loadAppended(path, grown);
        if (!result) {
            EXPECT_EQ(result.failure, LoadFailure::NotAppended) << c.name;
            EXPECT_NE(store.fileCodePage(), c.wholeLoad) << c.name << ": needless whole load";
            continue;
        }
        EXPECT_EQ(grown.fileCodePage(), whole.fileCodePage()) << c.name;
        EXPECT_EQ(grown.codePageNote()->codePage, whole.codePageNote()->codePage) << c.name;
        EXPECT_TRUE(linesOf(grown) == linesOf(whole)) << c.name;
    }
}

// The code page in use and how many lines hold bytes invalid in it, after a load and after the
// file grew.
TEST(LineStoreLoad, NotesTheLinesHoldingInvalidBytes) {
    ScratchDir dir;
    const std::string utf8 = "ok\nユーザー登録テスト\nbad \xFF\n\xFE and\nend";
    const std::string path = dir.write("mixed.txt", utf8);
    LineStore store;
    EXPECT_EQ(store.codePageNote(), std::nullopt);
    ASSERT_TRUE(store.load(path));
    ASSERT_TRUE(store.codePageNote().has_value());
    EXPECT_EQ(store.codePageNote()->codePage, CodePageId::Utf8);
    EXPECT_EQ(store.codePageNote()->invalidLines, 2u);
    EXPECT_TRUE(store.codePageNote()->exact);
    // The last line gets a bad byte, and one more bad line follows; a good one after that, whose
    // characters keep the file UTF-8 for a whole load too.
    const std::string added = "\x80\n\xC3\nfine ユーザー登録テスト\n";
    std::ofstream(path, std::ios::binary | std::ios::app) << added;
    LineStore grown;
    ASSERT_TRUE(store.loadAppended(path, grown));
    EXPECT_EQ(grown.codePageNote()->codePage, CodePageId::Utf8);
    EXPECT_EQ(grown.codePageNote()->invalidLines, 4u);
    EXPECT_EQ(store.codePageNote()->invalidLines, 2u);
    // The same bytes chosen as cp932 hold other invalid lines; a converted UTF-16 file none.
    ASSERT_TRUE(store.load(path, CodePageId::Cp932));
    EXPECT_EQ(store.codePageNote()->codePage, CodePageId::Cp932);
    EXPECT_EQ(store.codePageNote()->invalidLines,
              countInvalidLines(utf8 + added, CodePageId::Cp932));
    ASSERT_TRUE(store.assign(bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8})));
    EXPECT_EQ(store.codePageNote()->codePage, CodePageId::Utf16);
    EXPECT_EQ(store.codePageNote()->invalidLines, 0u);
    // A big file is counted on the pieces detection looks at.
    std::string big;
    for (int i = 0; big.size() < (1u << 20); ++i)
        big += "line " + std::to_string(i) + (i % 1000 == 0 ? " \xFF" : " caf\xC3\xA9") + "\n";
    ASSERT_TRUE(store.assign(big));
    EXPECT_EQ(store.codePageNote()->codePage, CodePageId::Utf8);
    EXPECT_FALSE(store.codePageNote()->exact);
    EXPECT_GT(store.codePageNote()->invalidLines, 0u);
    EXPECT_LT(store.codePageNote()->invalidLines, countInvalidLines(big, CodePageId::Utf8));
}

// A store of a file that grew at its end reads only the new bytes and splits as a whole load.
TEST(LineStoreAppend, GrownFileGivesTheLinesOfAWholeLoad) {
    struct Case {
        const char* name;
        std::string before;
        std::string added;
    };
    const Case cases[] = {
        {"ends with a break", "one\ntwo\r\n", "three\nfour"},
        {"last line without a break", "one\ntwo", "more\nthree\n"},
        {"CR whose LF comes later", "one\r", "\ntwo\r\n"},
        {"lone CR stays a break", "one\r", "two\n"},
        {"NUL in the new bytes", "one\n", "two\0three\n"},
        {"one byte more", "\x83\x41\x83", "\x5C"},
        // More lines than the index block has room for: a bigger block takes them.
        {"many short lines", "one\n",
         [] {
             std::string lines;
             for (int i = 0; i < 200000; ++i)
                 lines += "x\n";
             return lines;
         }()},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write("log.txt", c.before);
        LineStore store;
        ASSERT_TRUE(store.load(path, CodePageId::Cp932)) << c.name;
        const auto before = linesOf(store);
        std::ofstream(path, std::ios::binary | std::ios::app) << c.added;
        LineStore grown;
        LoadProgress progress;
        ASSERT_TRUE(store.loadAppended(path, grown, &progress)) << c.name;
        EXPECT_EQ(progress.done.load(), c.added.size()) << c.name;
        EXPECT_EQ(linesOf(grown), referenceSplit(c.before + c.added)) << c.name;
        EXPECT_EQ(linesOf(store), before) << c.name << ": the old store changed";
        // Grown again, from the grown store.
        std::ofstream(path, std::ios::binary | std::ios::app) << "again\n";
        LineStore again;
        ASSERT_TRUE(grown.loadAppended(path, again)) << c.name;
        EXPECT_EQ(linesOf(again), referenceSplit(c.before + c.added + "again\n")) << c.name;
        EXPECT_EQ(linesOf(store), before) << c.name;
    }
}

TEST(LineStoreAppend, AnythingButGrowthAtTheEndIsNoAppend) {
    ScratchDir dir;
    const std::string original = "alpha\nbeta\ngamma\n";
    struct Case {
        const char* name;
        std::string now;
    };
    const Case cases[] = {
        {"same size", "alpha\nbeta\ngamma\n"},
        {"shrunk (copy and truncate)", "alpha\n"},
        {"emptied", ""},
        {"rewritten and longer", "ALPHA\nbeta\ngamma\nmore\n"},
        {"tail rewritten", "alpha\nbeta\nGamma\nmore\n"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("log.txt", original);
        LineStore store;
        ASSERT_TRUE(store.load(path));
        dir.write("log.txt", c.now);
        LineStore grown;
        EXPECT_EQ(store.loadAppended(path, grown).failure, LoadFailure::NotAppended) << c.name;
        EXPECT_EQ(grown.lineCount(), 0u) << c.name;
    }
    // A NUL in the old content hides whatever follows: load it whole.
    const std::string path = dir.write("nul.txt", std::string("a\n\0b", 5));
    LineStore store;
    ASSERT_TRUE(store.load(path));
    std::ofstream(path, std::ios::binary | std::ios::app) << "c\n";
    LineStore grown;
    EXPECT_EQ(store.loadAppended(path, grown).failure, LoadFailure::NotAppended);
    EXPECT_EQ(store.loadAppended(dir.file("missing"), grown).failure, LoadFailure::NotAppended);
}

// A file bigger than what is read back at its ends, changed in place (same length) and grown in
// the same write, or replaced by another file holding the old bytes and more, did not only grow:
// the caller then loads it whole and sees the new content, the header included.
TEST(LineStoreAppend, ChangedAndGrownIsNoAppend) {
    std::string rows;
    for (int i = 0; rows.size() < (400u << 10); ++i)
        rows += "row," + std::to_string(100000 + i) + ",value,0000\n";
    const std::string original = "header,total=0001\n" + rows;
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&, std::string&)> change;  // on disk and in `now`
    };
    auto inPlace = [](std::size_t at, std::string_view text) {
        return [at, text = std::string(text)](const ScratchDir& dir, std::string& now) {
            now.replace(at, text.size(), text);
            now += "row,999999,value,0000\n";
            dir.write("report.csv", now);
        };
    };
    const std::string middleSection(32u << 10, '#');
    const std::vector<Case> cases = {
        {"header edited in place", inPlace(0, "header,total=0002")},
        {"a section through the middle regenerated", inPlace(original.size() / 2, middleSection)},
        {"a row a quarter in rewritten",
         inPlace(original.size() / 4 - 4000, std::string(8200, '*'))},
        {"replaced by another file with the old bytes and more",
         [](const ScratchDir& dir, std::string& now) {
             now += "row,999999,value,0000\n";
             const std::string other = dir.write("other.csv", now);
             ASSERT_EQ(std::rename(other.c_str(), dir.file("report.csv").c_str()), 0);
         }},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write("report.csv", original);
        LineStore store;
        ASSERT_TRUE(store.load(path)) << c.name;
        std::string now = original;
        c.change(dir, now);
        LineStore grown;
        EXPECT_EQ(store.loadAppended(path, grown).failure, LoadFailure::NotAppended) << c.name;
        ASSERT_TRUE(store.load(path)) << c.name;
        EXPECT_TRUE(linesOf(store) == referenceSplit(now)) << c.name;
    }
    // The same file only grown still is an append.
    const std::string path = dir.write("report.csv", original);
    LineStore store;
    ASSERT_TRUE(store.load(path));
    std::ofstream(path, std::ios::binary | std::ios::app) << "row,999999,value,0000\n";
    LineStore grown;
    ASSERT_TRUE(store.loadAppended(path, grown));
    EXPECT_EQ(grown.lineCount(), store.lineCount() + 1);
    // Lines not loaded from a file have no file to grow.
    LineStore assigned;
    ASSERT_TRUE(assigned.assign(original));
    EXPECT_EQ(assigned.loadAppended(path, grown).failure, LoadFailure::NotAppended);
}

// Once a store has grown, a stale copy of it cannot grow the same memory a second way.
// A mapped store still reads what it loaded while its file is untouched or only grew at its end,
// whatever the new bytes hold (a NUL, the first byte of 0x80 or more: no append of them would be
// made), or is replaced at its path; not once it is written over in place or cut short. A copy
// always does.
TEST(LineStoreAppend, StillReadWhileTheFileOnlyGrows) {
    enum class Change { None, GrownAscii, GrownNul, GrownHigh, Rewritten, CutShort, Replaced };
    const struct {
        const char* name;
        Change change;
        bool stillRead;
    } cases[] = {
        {"untouched", Change::None, true},
        {"grown by a line", Change::GrownAscii, true},
        {"grown by a NUL", Change::GrownNul, true},
        {"grown by a byte of 0x80 or more", Change::GrownHigh, true},
        {"written over in place", Change::Rewritten, false},
        {"cut short", Change::CutShort, false},
        // The store reads the file it opened, which is as it was.
        {"replaced at its path", Change::Replaced, true},
    };
    for (const ByteKeeping keeping : {ByteKeeping::Copy, ByteKeeping::Map}) {
        for (const auto& c : cases) {
            ScratchDir dir;
            const std::string path = dir.write("log.txt", "one\ntwo\n");
            struct timespec past[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
            LoadOptions options;
            options.keeping = keeping;
            LineStore store;
            ASSERT_TRUE(store.load(path, options));
            const auto append = [&](std::string_view bytes) {
                std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
            };
            switch (c.change) {
                case Change::None:
                    break;
                case Change::GrownAscii:
                    append("three\n");
                    break;
                case Change::GrownNul:
                    append(std::string_view("th\0ree\n", 7));
                    break;
                case Change::GrownHigh:
                    append("caf\xC3\xA9\n");
                    break;
                case Change::Rewritten: {
                    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                    ASSERT_GE(fd, 0);
                    ASSERT_EQ(::pwrite(fd, "ONE\nTWO\nx", 9, 0), 9);
                    ::close(fd);
                    break;
                }
                case Change::CutShort:
                    ASSERT_EQ(::truncate(path.c_str(), 4), 0);
                    break;
                case Change::Replaced:
                    ASSERT_EQ(
                        ::rename(dir.write("other.txt", "one\ntwo\nthree\n").c_str(), path.c_str()),
                        0);
                    break;
            }
            EXPECT_EQ(store.stillReadIn(path), c.stillRead || keeping == ByteKeeping::Copy)
                << c.name << (keeping == ByteKeeping::Map ? ", mapped" : ", copied");
        }
    }
}

// Only the longest store on the blocks grows, also when the lines it grew by went to an index
// block of its own: a store it grew from never writes into the bytes it reads.
TEST(LineStoreAppend, OnlyTheLongestStoreGrows) {
    std::string manyLines;
    for (int i = 0; i < 200000; ++i)
        manyLines += "x\n";
    for (const std::string& added : {std::string("two\n"), manyLines}) {
        ScratchDir dir;
        const std::string path = dir.write("log.txt", "one\n");
        LineStore store;
        ASSERT_TRUE(store.load(path));
        std::ofstream(path, std::ios::binary | std::ios::app) << added;
        LineStore grown;
        ASSERT_TRUE(store.loadAppended(path, grown));
        const std::vector<std::string> grownLines = linesOf(grown);
        // The file cut back to what the first store read, and grown by other bytes.
        ASSERT_EQ(::truncate(path.c_str(), 4), 0);
        std::ofstream(path, std::ios::binary | std::ios::app)
            << std::string(added.size(), 'z') << "three\n";
        LineStore stale;
        EXPECT_EQ(store.loadAppended(path, stale).failure, LoadFailure::NotAppended)
            << added.size();
        EXPECT_TRUE(linesOf(grown) == grownLines) << added.size();
        EXPECT_EQ(grownLines.size(), 1 + added.size() / 2 - (added == "two\n" ? 1 : 0));
    }
}

// Copies of a store read their lines on other threads while the store grows on the blocks they
// share: growing writes nothing a copy reads (ThreadSanitizer holds it).
TEST(LineStoreAppendOnThreads, CopiesReadTheirLinesWhileTheStoreGrows) {
    ScratchDir dir;
    const std::string path = dir.write("log.txt", "one\ntwo");
    LineStore store;
    ASSERT_TRUE(store.load(path));
    const LineStore copy = store;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load())
            ASSERT_EQ(copy.line(copy.lineCount() - 1), "two");
    });
    for (int i = 0; i < 200; ++i) {
        std::ofstream(path, std::ios::binary | std::ios::app) << " more\n";
        LineStore grown;
        ASSERT_TRUE(store.loadAppended(path, grown)) << i;
        store = std::move(grown);
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(store.lineCount(), 201u);
}

// A kept block is given back to the system lazily: after three reloads, what the program holds
// beyond what the system may take back stays within one file's block, not two.
TEST(LineStoreLoad, KeptMemoryIsTheSystemsToTakeBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's heap stands in for the system's pages";
#endif
    if (!test::processMemory())
        GTEST_SKIP() << "no LazyFree figure in /proc/self/smaps_rollup";
    ScratchDir dir;
    std::string content;
    for (int i = 0; content.size() < (64u << 20); ++i)
        content += "line " + std::to_string(i) + std::string(50, '.') + "\n";
    const std::string path = dir.write("big.txt", content);
    content.clear();
    content.shrink_to_fit();
    const std::uint64_t fileKb = (64u << 20) / 1024;
    const std::uint64_t before = test::processMemory()->heldKb();
    LineStore current;
    LineStore retired;
    ASSERT_TRUE(current.load(path));
    for (int reload = 0; reload < 3; ++reload) {
        // As the window reloads: the next load reuses the retired memory, and the lines it
        // replaced are retired.
        LineStore next;
        next.reuseMemoryOf(std::move(retired));
        ASSERT_TRUE(next.load(path));
        retired.reuseMemoryOf(std::exchange(current, std::move(next)));
    }
    const test::ProcessMemory after = *test::processMemory();
    EXPECT_GT(after.lazyFreeKb, fileKb / 2);
    // The file's bytes, its index (8 bytes a line, about a ninth here) and some slack.
    EXPECT_LT(after.heldKb() - before, fileKb * 5 / 4)
        << "resident " << after.residentKb << " kB, lazily freed " << after.lazyFreeKb;
    EXPECT_EQ(current.lineCount(), linesOf(current).size());
}

// The memory of a retired store serves the next load, never while another copy still reads it.
TEST(LineStoreLoad, ReusedMemoryGivesTheSameLines) {
    ScratchDir dir;
    const std::string first = dir.write("a.txt", "first\nfile\n");
    const std::string second = dir.write("b.txt", "second\r\nfile\r\nlonger\r\n");
    LineStore retired;
    ASSERT_TRUE(retired.load(first));
    const char* memory = retired.content().data();
    LineStore store;
    store.reuseMemoryOf(std::move(retired));
    EXPECT_EQ(retired.lineCount(), 0u);
    ASSERT_TRUE(store.load(second));
    EXPECT_EQ(store.content().data(), memory);
    EXPECT_EQ(linesOf(store), (std::vector<std::string>{"second", "file", "longer"}));

    LineStore shared;
    ASSERT_TRUE(shared.load(first));
    const LineStore reader = shared;  // still reads the memory
    LineStore next;
    next.reuseMemoryOf(std::move(shared));
    ASSERT_TRUE(next.load(second));
    EXPECT_NE(next.content().data(), reader.content().data());
    EXPECT_EQ(linesOf(reader), (std::vector<std::string>{"first", "file"}));
}

}  // namespace
}  // namespace narrowby
