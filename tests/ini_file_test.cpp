/*
 * Pins down how INI text is read: which section, key and value each line yields, and what a caller
 * gets when there is none. In-memory cases go through parse() and then find() or readText(); the
 * file cases write into a scratch directory and go through load(), so they also cover file types,
 * permissions and the size limit. The tests share no state, since each one builds its own IniFile
 * and each file test has its own directory. Two limits shape the longer tests: kMaxValueBytes cuts
 * a value, while kMaxFileBytes makes load() drop the line it falls in.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "scratch_dir.h"
#include "unprivileged.h"

namespace narrowby::settings {
namespace {

using namespace std::string_literals;
using ScratchDir = test::ScratchDir;

// One look-up in one piece of INI text. An expected "" means the key is there with an empty value,
// which is a different outcome from std::nullopt, where the look-up misses.
struct LookupCase {
    const char* what;
    // A std::string rather than a char pointer, because one case holds a NUL byte and its length
    // must survive.
    std::string content;
    // The views point at string literals in the table; a view of a temporary string would dangle
    // by the time the test runs.
    std::string_view section;
    std::string_view key;
    std::optional<std::string> expected;  // nothing: the look-up misses
};

// Each row isolates one rule. For "12\r\r\n", the line end takes the "\n" and one "\r", so the
// value is "12\r"; this also shows that a CR is not trimmed as a blank. For
// "[NRBY]\rMAXVIEW=12\n", the lone CR ends nothing, so the key is just text after the closing
// bracket and the look-up misses. Some literals are split in two because a hex escape would
// otherwise swallow the digits that follow it, while "\0002" needs no split: an octal escape ends
// after three digits.
const LookupCase kLookupCases[] = {
    {"plain", "[NRBY]\nMAXVIEW=12\n", "NRBY", "MAXVIEW", "12"},
    {"CR LF line ends", "[NRBY]\r\nMAXVIEW=12\r\nIFOR=1\r\n", "NRBY", "MAXVIEW", "12"},
    {"no line end at the end", "[NRBY]\nMAXVIEW=12", "NRBY", "MAXVIEW", "12"},
    {"CR at the very end", "[NRBY]\r\nMAXVIEW=12\r", "NRBY", "MAXVIEW", "12"},
    {"only one CR belongs to the line end", "[NRBY]\nMAXVIEW=12\r\r\n", "NRBY", "MAXVIEW", "12\r"},
    {"a lone CR does not end a line", "[NRBY]\nMAXVIEW=12\rIFOR=1\n", "NRBY", "MAXVIEW",
     "12\rIFOR=1"},
    {"a lone CR after the section line hides the key", "[NRBY]\rMAXVIEW=12\n", "NRBY", "MAXVIEW",
     std::nullopt},

    // Letter case of names.
    {"lower-case section and key", "[nrby]\nmaxview=12\n", "NRBY", "MAXVIEW", "12"},
    {"mixed-case query", "[NRBY]\nMAXVIEW=12\n", "nRbY", "MaxView", "12"},
    {"values keep their case", "[NRBY]\nSTARTREADTXT=Data.TXT\n", "NRBY", "STARTREADTXT",
     "Data.TXT"},

    // Blanks.
    {"blanks around key and value", "[NRBY]\n  MAXVIEW \t=\t 12  \n", "NRBY", "MAXVIEW", "12"},
    {"blanks inside the value stay", "[NRBY]\nSTARTREADTXT= my data.txt \n", "NRBY", "STARTREADTXT",
     "my data.txt"},
    {"blanks around the section line and name", " \t[ NRBY\t]  \nMAXVIEW=12\n", "NRBY", "MAXVIEW",
     "12"},
    {"a blank inside a key is part of it", "[NRBY]\nMAX VIEW=12\n", "NRBY", "MAXVIEW",
     std::nullopt},
    {"a full-width space is not a blank",
     "[NRBY]\nMAXVIEW=\xE3\x80\x80"
     "12\n",
     "NRBY", "MAXVIEW",
     "\xE3\x80\x80"
     "12"},

    // Empty values.
    {"nothing after =", "[NRBY]\nMAXVIEW=\n", "NRBY", "MAXVIEW", ""},
    {"only blanks after =", "[NRBY]\nMAXVIEW= \t \n", "NRBY", "MAXVIEW", ""},
    {"a line without = is no key", "[NRBY]\nMAXVIEW\n", "NRBY", "MAXVIEW", std::nullopt},
    {"an empty key is no key", "[NRBY]\n=12\n", "NRBY", "", std::nullopt},

    // Quotes.
    {"double quotes keep inner blanks", "[NRBY]\nMAXVIEW=\"  12 \"\n", "NRBY", "MAXVIEW", "  12 "},
    {"single quotes keep a tab", "[NRBY]\nMAXVIEW='\t12'\n", "NRBY", "MAXVIEW", "\t12"},
    {"quotes after the blanks are removed", "[NRBY]\nMAXVIEW=  \"12\"  \n", "NRBY", "MAXVIEW",
     "12"},
    {"an empty pair of quotes", "[NRBY]\nMAXVIEW=\"\"\n", "NRBY", "MAXVIEW", ""},
    {"a lone quote stays", "[NRBY]\nMAXVIEW=\"\n", "NRBY", "MAXVIEW", "\""},
    {"unlike quotes stay", "[NRBY]\nMAXVIEW=\"12'\n", "NRBY", "MAXVIEW", "\"12'"},
    {"one pair only", "[NRBY]\nMAXVIEW=\"\"12\"\"\n", "NRBY", "MAXVIEW", "\"12\""},
    {"quotes inside stay", "[NRBY]\nSTARTREADTXT=a \"b\" c\n", "NRBY", "STARTREADTXT", "a \"b\" c"},
    {"a quote at one end stays", "[NRBY]\nSTARTREADTXT=\"a b\n", "NRBY", "STARTREADTXT", "\"a b"},

    // Which line counts.
    {"the first of two equal keys", "[NRBY]\nMAXVIEW=1\nMAXVIEW=2\n", "NRBY", "MAXVIEW", "1"},
    {"the first of two keys differing in case", "[NRBY]\nmaxview=1\nMAXVIEW=2\n", "NRBY", "MAXVIEW",
     "1"},
    {"an empty first key still counts", "[NRBY]\nMAXVIEW=\nMAXVIEW=2\n", "NRBY", "MAXVIEW", ""},
    {"a repeated section adds its keys", "[NRBY]\nA=1\n[X]\nB=3\n[NRBY]\nA=2\nB=4\n", "NRBY", "B",
     "4"},
    {"a repeated section does not override", "[NRBY]\nA=1\n[X]\nA=3\n[NRBY]\nA=2\n", "NRBY", "A",
     "1"},
    {"keys of another section", "[OTHER]\nMAXVIEW=12\n", "NRBY", "MAXVIEW", std::nullopt},
    {"a later section ends ours", "[NRBY]\n[OTHER]\nMAXVIEW=12\n", "NRBY", "MAXVIEW", std::nullopt},
    {"a longer section name", "[NRBYX]\nMAXVIEW=12\n", "NRBY", "MAXVIEW", std::nullopt},
    {"lines before any section", "MAXVIEW=1\n[NRBY]\nIFOR=1\n", "NRBY", "MAXVIEW", std::nullopt},
    {"lines before any section do not shadow", "MAXVIEW=1\n[NRBY]\nMAXVIEW=2\n", "NRBY", "MAXVIEW",
     "2"},
    {"text after the closing bracket", "[NRBY] ; ours\nMAXVIEW=12\n", "NRBY", "MAXVIEW", "12"},
    {"a section line without a closing bracket", "[NRBY\nMAXVIEW=12\n", "NRBY", "MAXVIEW", "12"},
    {"the first closing bracket ends the name", "[NR]BY]\nMAXVIEW=12\n", "NRBY", "MAXVIEW",
     std::nullopt},
    {"an empty file", "", "NRBY", "MAXVIEW", std::nullopt},

    // Comments.
    {"a comment line", "[NRBY]\n;MAXVIEW=1\nMAXVIEW=2\n", "NRBY", "MAXVIEW", "2"},
    {"a comment after blanks", "[NRBY]\n \t;MAXVIEW=1\nMAXVIEW=2\n", "NRBY", "MAXVIEW", "2"},
    {"a comment holds no key", "[NRBY]\n;MAXVIEW=1\n", "NRBY", ";MAXVIEW", std::nullopt},
    {"a comment after blanks holds no key", "[NRBY]\n  ;MAXVIEW=1\n", "NRBY", ";MAXVIEW",
     std::nullopt},
    {"a commented-out section", ";[NRBY]\nMAXVIEW=1\n", "NRBY", "MAXVIEW", std::nullopt},
    {"# starts no comment", "[NRBY]\n#MAXVIEW=1\nMAXVIEW=2\n", "NRBY", "#MAXVIEW", "1"},
    {"; after a value is part of it", "[NRBY]\nMAXVIEW=12 ;limit\n", "NRBY", "MAXVIEW",
     "12 ;limit"},

    // Byte-order mark.
    {"a leading byte-order mark", "\xEF\xBB\xBF[NRBY]\r\nMAXVIEW=12\r\n", "NRBY", "MAXVIEW", "12"},
    {"a byte-order mark elsewhere is text", "[NRBY]\n\xEF\xBB\xBFMAXVIEW=12\n", "NRBY", "MAXVIEW",
     std::nullopt},
    {"half a byte-order mark is text", "\xEF\xBB[NRBY]\nMAXVIEW=12\n", "NRBY", "MAXVIEW",
     std::nullopt},

    // Raw bytes.
    {"Shift-JIS trail bytes that look like ASCII", "[NRBY]\nSTARTREADTXT=\x83\x41\x83\x5C.txt\n",
     "NRBY", "STARTREADTXT", "\x83\x41\x83\x5C.txt"},
    {"= in the value", "[NRBY]\nSTARTREADTXT=a=b\n", "NRBY", "STARTREADTXT", "a=b"},
    {"a NUL inside the value", "[NRBY]\nMAXVIEW=1\0002\n"s, "NRBY", "MAXVIEW", "1\0002"s},
    {"invalid UTF-8 stays as it is", "[NRBY]\nSTARTREADTXT=\xFF\xFE\x80\n", "NRBY", "STARTREADTXT",
     "\xFF\xFE\x80"},
};

// Parses each text afresh and compares the whole optional, so a miss and an empty value cannot
// pass for one another. The trace names the failing row.
TEST(IniFileTest, FindsWhatEachLineMeans) {
    for (const LookupCase& c : kLookupCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IniFile::parse(c.content).find(c.section, c.key), c.expected);
    }
}

// The fallback stands in for a missing key or section, not for an empty value: "EMPTY=" gives ""
// and not "500". A default-constructed IniFile behaves like one without sections.
TEST(IniFileTest, ReadTextFallsBackOnlyWhenTheKeyIsMissing) {
    const IniFile file = IniFile::parse("[NRBY]\nEMPTY=\nSET=x\n");
    EXPECT_EQ(file.readText("NRBY", "EMPTY", "500"), "");
    EXPECT_EQ(file.readText("NRBY", "SET", "500"), "x");
    EXPECT_EQ(file.readText("NRBY", "MISSING", "500"), "500");
    EXPECT_EQ(file.readText("OTHER", "SET", "500"), "500");
    EXPECT_EQ(IniFile().readText("NRBY", "SET", "9"), "9");
}

// The order is blanks off, quotes off, then the cut. A quoted value of 2048 characters takes 2050
// bytes in the file; without its quotes it is cut to 2047. Cutting first would lose the closing
// quote and leave the opening one in the value.
TEST(IniFileTest, CutsLongValuesAfterRemovingQuotes) {
    const std::size_t limit = IniFile::kMaxValueBytes;
    // The cases below are built from the constant and would follow it to another value, so this
    // check alone holds the number itself.
    ASSERT_EQ(limit, 2047u);
    struct Case {
        std::string value;  // as it stands in the file
        std::string expected;
    };
    const Case cases[] = {
        {std::string(limit, 'a'), std::string(limit, 'a')},
        {std::string(limit, 'a') + "b", std::string(limit, 'a')},
        {std::string(limit - 1, 'a') + "bcd", std::string(limit - 1, 'a') + "b"},
        {std::string(100000, 'a'), std::string(limit, 'a')},
        {"\"" + std::string(limit, 'a') + "\"", std::string(limit, 'a')},
        {"\"" + std::string(limit, 'a') + "b\"", std::string(limit, 'a')},
        // The cut falls where it falls, even inside a two-byte character.
        {std::string(limit - 1, 'a') + "\x83\x41", std::string(limit - 1, 'a') + "\x83"},
        // Blanks are removed before the cut, so they never count against the limit.
        {std::string(10, ' ') + std::string(limit, 'a') + "  ", std::string(limit, 'a')},
    };
    for (const Case& c : cases) {
        // The size is traced instead of the value, which can be 100000 bytes long.
        SCOPED_TRACE(c.value.size());
        const IniFile file = IniFile::parse("[NRBY]\nKEY=" + c.value + "\nNEXT=1\n");
        EXPECT_EQ(file.find("NRBY", "KEY"), c.expected);
        // The key after the long value must still be found: the cut shortens the value only, and
        // the bytes cut off do not spill into the next line.
        EXPECT_EQ(file.find("NRBY", "NEXT"), "1");
    }
}

// Byte-order mark and CR LF go through the file path here, as the table above checks them on text
// in memory only.
TEST(IniFileTest, LoadReadsARegularFile) {
    ScratchDir dir;
    const std::string path = dir.write("a.INI", "\xEF\xBB\xBF[NRBY]\r\nMAXVIEW=12\r\n");
    EXPECT_EQ(IniFile::load(path).find("NRBY", "MAXVIEW"), "12");
}

// A link to a regular file counts as that file, so a check of the file type has to look at the
// target and not at the link.
TEST(IniFileTest, LoadFollowsASymbolicLink) {
    ScratchDir dir;
    const std::string target = dir.write("target.ini", "[NRBY]\nMAXVIEW=12\n");
    const std::string link = dir.file("link.INI");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(IniFile::load(link).find("NRBY", "MAXVIEW"), "12");
}

// None of these paths is a readable regular file, and for each of them load() must return normally
// with an IniFile that misses every look-up, so that readText() hands out the caller's fallback.
TEST(IniFileTest, LoadGivesAnEmptyFileForWhatCannotBeRead) {
    ScratchDir dir;
    const std::string directory = dir.file("dir.INI");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    // Opening a FIFO without a writer would wait forever unless the reader refuses it up front.
    const std::string fifo = dir.file("fifo.INI");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = dir.file("dangling.INI");
    // symlink() does not need its target to exist, so this succeeds and the failure comes only
    // when the link is followed.
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dangling.c_str()), 0);

    for (const std::string& path :
         {dir.file("missing.INI"), directory, fifo, dangling, std::string("/dev/null"),
          std::string(""), dir.file("missing/below.INI")}) {
        SCOPED_TRACE(path);
        const IniFile file = IniFile::load(path);
        EXPECT_EQ(file.find("NRBY", "MAXVIEW"), std::nullopt);
        EXPECT_EQ(file.readText("NRBY", "MAXVIEW", "500"), "500");
    }
}

TEST(IniFileTest, LoadGivesAnEmptyFileWithoutReadPermission) {
    ScratchDir dir;
    // The child must be able to pass through the directory. If it could not, the load would fail
    // there and the test would pass without the file's own mode mattering.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // only the file itself is locked
    const std::string path = dir.write("locked.INI", "[NRBY]\nMAXVIEW=12\n");
    // The mode is taken away only after the content is written. The look-up below would give 1 if
    // the file were read, so 0 shows that the lock held.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Root reads any file, so the load runs in a child without privileges.
    EXPECT_EQ(
        test::runUnprivileged([&] { return IniFile::load(path).find("NRBY", "MAXVIEW") ? 1 : 0; }),
        0);
}

// A file that just fills the limit is not cut, although its last line has no line end. Dropping
// that line because the limit was reached would lose MAXVIEW, and reading one byte too few would
// give "12345".
TEST(IniFileTest, LoadReadsAFileOfExactlyTheLimitWhole) {
    const std::size_t limit = IniFile::kMaxFileBytes;
    const std::string tail = "MAXVIEW=123456";  // no line end: the file's last byte is a digit
    std::string content = "[NRBY]\n;";
    // The filler is a comment line, so it adds no key. Its length leaves room for the "\n" (the 1)
    // and the tail, which makes the content end exactly at the limit.
    content += std::string(limit - content.size() - tail.size() - 1, '-');
    content += "\n" + tail;
    ASSERT_EQ(content.size(), limit);

    ScratchDir dir;
    EXPECT_EQ(IniFile::load(dir.write("a.INI", content)).find("NRBY", "MAXVIEW"), "123456");
}

// Keys on whole lines before the limit are kept, the line across it is dropped, and what lies
// beyond is not read.
TEST(IniFileTest, LoadDropsTheLineThatTheLimitCuts) {
    const std::size_t limit = IniFile::kMaxFileBytes;
    // The key line starts nine bytes before the limit: reading "MAXVIEW=1" of it must not yield
    // a shortened value.
    const std::string keyLine = "IFOR=1\nMAXVIEW=123456\n";
    std::string content = "[NRBY]\nL1FONTSIZE=12\n;";
    // 7 is the length of "IFOR=1\n", 9 that of "MAXVIEW=1", and 1 is the line end after the
    // filler. MAXVIEW therefore starts at limit - 9, and the limit falls between the "1" and the
    // "2" of its value.
    content += std::string(limit - content.size() - 7 - 9 - 1, '-');
    content += "\n" + keyLine;
    // The second filler is as long as the limit itself, which puts RELOADTIM far beyond it.
    content += ";" + std::string(limit, '-') + "\nRELOADTIM=5\n";
    ASSERT_EQ(content.find("MAXVIEW"), limit - 9);

    ScratchDir dir;
    const IniFile file = IniFile::load(dir.write("big.INI", content));
    EXPECT_EQ(file.find("NRBY", "L1FONTSIZE"), "12");
    EXPECT_EQ(file.find("NRBY", "IFOR"), "1");
    EXPECT_EQ(file.find("NRBY", "MAXVIEW"), std::nullopt);
    EXPECT_EQ(file.find("NRBY", "RELOADTIM"), std::nullopt);
}

// Here the cut line is also the last one and has no line end anywhere, so the limit has to be
// noticed without a later line to show it.
TEST(IniFileTest, LoadDropsAKeyLineThatRunsPastTheLimit) {
    // Whole, the line gives MAXVIEW a value starting "12"; cut by the limit, it gives none.
    ScratchDir dir;
    const std::string content = "[NRBY]\nMAXVIEW=12" + std::string(IniFile::kMaxFileBytes, 'x');
    // parse() on the same text does find the key, which shows that the drop belongs to load() and
    // that the fallback below is not due to a malformed line.
    ASSERT_EQ(IniFile::parse(content).find("NRBY", "MAXVIEW").value_or("").substr(0, 2), "12");
    const IniFile file = IniFile::load(dir.write("junk.INI", content));
    EXPECT_EQ(file.readText("NRBY", "MAXVIEW", "500"), "500");
}

}  // namespace
}  // namespace narrowby::settings
