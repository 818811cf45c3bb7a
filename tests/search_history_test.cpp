// The recent searches' store: order, repeats and the limit, the file it keeps them in (one text a
// line, replaced whole), and files it must ignore without a word: missing, corrupt, unreadable,
// or in a folder it cannot write.
#include "core/search_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
        {"blanks alone and line breaks are not kept",
         {"a", "  ", "", "x\ny", "\xE3\x80\x80\xE3\x80\x80", " \xE3\x80\x80 "},
         {"a"}},
        {"a tab is a term", {"a", "\t"}, {"\t", "a"}},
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
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"history", "history.lock"}));
}

// A file that is no list is ignored; a list with bad lines keeps its good ones, in order.
TEST(SearchHistory, IgnoresWhatItCannotTrust) {
    struct Case {
        const char* name;
        std::string content;
        Texts expected;
    };
    std::string tooMany;
    Texts firstFifty;
    for (int i = 0; i < 51; ++i) {
        tooMany += "t" + std::to_string(i) + "\n";
        if (i < 50)
            firstFifty.push_back("t" + std::to_string(i));
    }
    const std::vector<Case> cases = {
        {"good", "b\na\n", {"b", "a"}},
        {"no last line break", "b\na", {"b", "a"}},
        {"empty", "", {}},
        {"a line not UTF-8", "b\n\x83\x65\na\n", {"b", "a"}},
        {"a NUL", std::string("b\n\0\na\n", 6), {"b", "a"}},
        {"CR LF", "b\r\na\r\nc\n", {"c"}},
        {"an empty line", "b\n\na\n", {"b", "a"}},
        {"blanks", "b\n  \n\xE3\x80\x80\na\n", {"b", "a"}},
        {"a repeat", "b\nb\na\n", {"b", "a"}},
        {"more than the limit", tooMany, firstFifty},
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
    // A link is not read: it may point anywhere.
    const std::string elsewhere = dir.write("elsewhere", "secret\n");
    const std::string linked = dir.path() + "/linked";
    ASSERT_EQ(::symlink(elsewhere.c_str(), linked.c_str()), 0);
    EXPECT_TRUE(SearchHistory(linked).texts().empty());
}

// No link planted in the state folder leads a write elsewhere: not at the file's own name, not at
// any name a temporary file of this process could have had, not at the lock's (where a link
// leaves the list to this run alone).
TEST(SearchHistory, WritesFollowNoLink) {
    test::ScratchDir dir;
    const std::string victim = dir.write("victim", "keep\n");
    const std::string state = dir.path() + "/state";
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    const std::string path = state + "/history";
    for (const std::string& name :
         {path, path + ".new", path + ".new." + std::to_string(::getpid()), path + ".tmp"})
        ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0) << name;
    SearchHistory history(path);
    history.record("a");
    history.record("b");
    EXPECT_EQ(readFile(victim), "keep\n");
    EXPECT_EQ(history.texts(), (Texts{"b", "a"}));
    // The file itself is replaced by a file of the list, the link gone.
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(readFile(path), "b\na\n");

    ASSERT_EQ(::unlink((path + ".lock").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".lock").c_str()), 0);
    history.record("c");
    EXPECT_EQ(readFile(victim), "keep\n");
    EXPECT_EQ(history.texts(), (Texts{"c", "b", "a"}));
    EXPECT_EQ(readFile(path), "b\na\n");
}

// Two windows that record in turn keep each other's searches: each write goes on top of what the
// file holds by then.
TEST(SearchHistory, TwoWindowsKeepEachOthersSearches) {
    test::ScratchDir dir;
    const std::string path = dir.write("history", "old\n");
    SearchHistory first(path);
    SearchHistory second(path);
    first.record("A-early");
    second.record("B-early");
    first.record("A-late");
    second.record("B-late");
    const Texts all = {"B-late", "A-late", "B-early", "A-early", "old"};
    EXPECT_EQ(SearchHistory(path).texts(), all);
    EXPECT_EQ(second.texts(), all);
    // A search again moves it to the top for both; clearing clears it for both.
    first.record("B-early");
    EXPECT_EQ(SearchHistory(path).texts(),
              (Texts{"B-early", "B-late", "A-late", "A-early", "old"}));
    second.clear();
    first.record("new");
    EXPECT_EQ(SearchHistory(path).texts(), Texts{"new"});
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
