// The recent searches' store: order, repeats and the limit, the file it keeps them in (one text a
// line, replaced whole), and files it must ignore without a word: missing, corrupt, unreadable,
// or in a folder it cannot write.
#include "core/search_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "unprivileged.h"

namespace narrowby {
namespace {

using Texts = std::vector<std::string>;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(SearchHistory, DefaultPathFollowsTheStateFolder) {
    EXPECT_EQ(SearchHistory::defaultPath("/s", "/h"), "/s/narrowby/history");
    EXPECT_EQ(SearchHistory::defaultPath(nullptr, "/h"), "/h/.local/state/narrowby/history");
    EXPECT_EQ(SearchHistory::defaultPath("", "/h"), "/h/.local/state/narrowby/history");
    EXPECT_EQ(SearchHistory::defaultPath("relative", "/h"), "/h/.local/state/narrowby/history");
    EXPECT_EQ(SearchHistory::defaultPath(nullptr, nullptr), "");
}

TEST(SearchHistory, NewestFirstWithoutRepeatsUpToTheLimit) {
    struct Case {
        const char* name;
        Texts recorded;
        Texts expected;
    };
    Texts many;
    Texts newestFifty;
    for (int i = 0; i < 55; ++i)
        many.push_back("t" + std::to_string(i));
    for (int i = 54; i >= 5; --i)
        newestFifty.push_back("t" + std::to_string(i));
    const std::vector<Case> cases = {
        {"order", {"a", "b", "c"}, {"c", "b", "a"}},
        {"a repeat moves to the front", {"a", "b", "a"}, {"a", "b"}},
        {"the same twice", {"a", "a"}, {"a"}},
        {"case and blanks make a new text", {"a", "A", "a "}, {"a ", "A", "a"}},
        {"blanks alone and line breaks are not kept", {"a", "  ", "", "x\ny"}, {"a"}},
        {"japanese", {"テスト", "error －disk"}, {"error －disk", "テスト"}},
        {"the oldest go past the limit", many, newestFifty},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        const std::string path = dir.path() + "/state/narrowby/history";
        {
            SearchHistory history(path);
            for (const std::string& text : c.recorded)
                history.record(text);
            EXPECT_EQ(history.texts(), c.expected) << c.name;
        }
        // Kept across runs, one text a line, newest first.
        EXPECT_EQ(SearchHistory(path).texts(), c.expected) << c.name;
        std::string file;
        for (const std::string& text : c.expected)
            file += text + "\n";
        EXPECT_EQ(readFile(path), file) << c.name;
    }
}

TEST(SearchHistory, ClearEmptiesTheFileToo) {
    test::ScratchDir dir;
    const std::string path = dir.path() + "/history";
    SearchHistory history(path);
    history.record("a");
    history.clear();
    EXPECT_TRUE(history.texts().empty());
    EXPECT_EQ(readFile(path), "");
    EXPECT_TRUE(SearchHistory(path).texts().empty());
}

// The list is written whole to a file of its own that then takes the old one's name: a reader
// holding the old file still reads the old list, and no temporary file stays behind.
TEST(SearchHistory, WritesReplaceTheFileWhole) {
    test::ScratchDir dir;
    const std::string path = dir.write("history", "old\n");
    std::ifstream before(path, std::ios::binary);
    SearchHistory history(path);
    history.record("new");
    std::stringstream old;
    old << before.rdbuf();
    EXPECT_EQ(old.str(), "old\n");
    EXPECT_EQ(readFile(path), "new\nold\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"history"});
}

TEST(SearchHistory, IgnoresFilesItCannotTrust) {
    struct Case {
        const char* name;
        std::string content;
        Texts expected;
    };
    std::string tooMany;
    for (int i = 0; i < 51; ++i)
        tooMany += "t" + std::to_string(i) + "\n";
    const std::vector<Case> cases = {
        {"good", "b\na\n", {"b", "a"}},
        {"no last line break", "b\na", {"b", "a"}},
        {"empty", "", {}},
        {"not UTF-8", "b\n\x83\x65\n", {}},
        {"a NUL", std::string("b\n\0\n", 4), {}},
        {"CR LF", "b\r\na\r\n", {}},
        {"an empty line", "b\n\na\n", {}},
        {"a repeat", "b\nb\n", {}},
        {"more than the limit", tooMany, {}},
        {"huge", std::string(2 << 20, 'x'), {}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        const std::string path = dir.write("history", c.content);
        EXPECT_EQ(SearchHistory(path).texts(), c.expected) << c.name;
    }
    test::ScratchDir dir;
    EXPECT_TRUE(SearchHistory(dir.path() + "/missing/history").texts().empty());
    const std::string folder = dir.path() + "/folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_TRUE(SearchHistory(folder).texts().empty());
}

// An unreadable file reads as empty; a folder that cannot be written keeps nothing, while the
// list still works for the run. Run without root's privileges, which would read and write anyway.
TEST(SearchHistory, UnreadableFileAndReadOnlyFolder) {
    test::ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string unreadable = dir.write("history", "secret\n");
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    const std::string folder = dir.path() + "/ro";
    ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const int code = test::runUnprivileged([&] {
        if (!SearchHistory(unreadable).texts().empty())
            return 1;
        SearchHistory history(folder + "/narrowby/history");
        history.record("a");
        if (history.texts() != Texts{"a"})
            return 2;
        if (!SearchHistory(folder + "/narrowby/history").texts().empty())
            return 3;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/narrowby"));
}

// An empty path keeps the list for the run alone and touches no file.
TEST(SearchHistory, EmptyPathWritesNothing) {
    SearchHistory history;
    history.record("a");
    EXPECT_EQ(history.texts(), Texts{"a"});
}

}  // namespace
}  // namespace narrowby
