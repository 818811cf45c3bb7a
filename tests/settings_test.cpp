/*
 * Tests how a settings file is chosen, parsed and turned into a SettingsRecord. Some tests use
 * real files: they fill a ScratchDir, call readSettings with an executable path, a user folder and
 * a working directory, and look at the record that comes back. Others feed text through interpret,
 * which parses it with IniFile and hands it to interpretSettings, so value rules can be tested
 * without a file. Bad values come back as messages in the record, in a fixed key order whatever
 * their order in the file. The last tests pin the text of settingsTemplate, which a whole-file
 * test also uses as input.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_dir.h"
#include "settings/ini_file.h"
#include "unprivileged.h"

namespace narrowby::settings {
namespace {

using namespace std::string_literals;
using ScratchDir = test::ScratchDir;

// No folder of the user's own: only the file beside the executable is looked for.
const std::string kNoUserFolder;

// The message texts as UTF-8 bytes, so the test does not lean on the source file's encoding.
const std::string kIsBad = "\xE3\x81\x8C\xE4\xB8\x8D\xE6\xAD\xA3";  // が不正

// Puts lineEnd after each line, the last one included, since the template's lines carry no line
// breaks of their own. The caller picks the line end, so the same text can be tried as a CR LF
// file and as an LF file.
std::string templateText(std::string_view lineEnd) {
    std::string text;
    for (const std::string_view line : settingsTemplate()) {
        text += line;
        text += lineEnd;
    }
    return text;
}

// Runs the parser and the interpretation on text in memory, skipping the search for a file. A
// relative STARTREADTXT is resolved against workingDir, so tests of other keys leave it at the
// default.
SettingsRecord interpret(std::string_view content, const std::string& workingDir = "/home/u") {
    return interpretSettings(IniFile::parse(content), workingDir);
}

// Keeps the record's order, because tests compare the result as a list and so check the order
// along with the texts. The key of a message is dropped here; tests that need it read
// record.messages themselves.
std::vector<std::string> messageTexts(const SettingsRecord& record) {
    std::vector<std::string> texts;
    for (const SettingsMessage& message : record.messages) {
        texts.push_back(message.text);
    }
    return texts;
}

// Field by field, so a failure names the field that differs.
void expectRecord(const SettingsRecord& record, const SettingsRecord& expected) {
    // These checks are non-fatal, so one call reports all the compared fields that differ and does
    // not stop at the first.
    EXPECT_EQ(record.startFile, expected.startFile);
    EXPECT_EQ(record.inputMode, expected.inputMode);
    EXPECT_EQ(record.inputModeMark, expected.inputModeMark);
    EXPECT_EQ(record.stayOnTop, expected.stayOnTop);
    EXPECT_EQ(record.maxView, expected.maxView);
    EXPECT_EQ(record.liveFilter, expected.liveFilter);
    EXPECT_EQ(record.matchAny, expected.matchAny);
    EXPECT_EQ(record.reloadInterval, expected.reloadInterval);
    EXPECT_EQ(record.autoReload, expected.autoReload);
    EXPECT_EQ(record.listFontSize, expected.listFontSize);
    EXPECT_EQ(record.codePage, expected.codePage);
    EXPECT_EQ(record.foldWidth, expected.foldWidth);
    EXPECT_EQ(record.foldKana, expected.foldKana);
    EXPECT_EQ(record.lineNumbers, expected.lineNumbers);
    EXPECT_EQ(record.romaji, expected.romaji);
    EXPECT_EQ(messageTexts(record), messageTexts(expected));
}

// What running without a settings file gives. Every field is spelt out, so a change to the
// record's initial values cannot carry the expectation along with it.
void expectDefaults(const SettingsRecord& record, bool stayOnTop) {
    // stayOnTop is left to the caller because a file made from the template turns it on with
    // FORMSTYLE=1, while without a file it is off. The numbers match what NumberKeyTest expects
    // for missing keys: 500 for MAXVIEW, 2000 for RELOADTIM and 9 for L1FONTSIZE.
    expectRecord(record, {.startFile = "",
                          .inputMode = InputMode::DontCare,
                          .inputModeMark = "",
                          .stayOnTop = stayOnTop,
                          .maxView = 500,
                          .liveFilter = false,
                          .matchAny = false,
                          .reloadInterval = 2000,
                          .autoReload = false,
                          .listFontSize = 9,
                          .codePage = kAutomaticCodePage,
                          .foldWidth = false,
                          .foldKana = false,
                          .lineNumbers = false,
                          .romaji = false,
                          .messages = {}});
}

// ---- Where the file is ----

TEST(SettingsPathTest, ReplacesTheExtensionOfTheLastName) {
    ScratchDir dir;
    // settingsPathFor also looks on the disk for a lower-case file. Under a folder that is not
    // there it can find none, so the answer has the upper-case extension and just the rule for
    // replacing it is tested.
    const std::string base = dir.file("absent");  // nothing below it exists
    struct Case {
        std::string executable;
        std::string expected;
    };
    // The extension runs from the last dot after the last slash. In /v1.2/narrowby the dot belongs
    // to the folder, so .INI is appended; in narrowby.bin.x just .x is replaced, giving
    // narrowby.bin.INI. A dot at the end counts as an empty extension, and .narrowby is extension
    // from its first character, which leaves .INI alone.
    const Case cases[] = {
        {base + "/narrowby", base + "/narrowby.INI"},
        {base + "/narrowby.exe", base + "/narrowby.INI"},
        {base + "/narrowby.ini", base + "/narrowby.INI"},
        {base + "/narrowby.bin.x", base + "/narrowby.bin.INI"},
        {base + "/narrowby.", base + "/narrowby.INI"},
        {base + "/.narrowby", base + "/.INI"},
        {base + "/v1.2/narrowby", base + "/v1.2/narrowby.INI"},
        {base + "/v1.2/narrowby.run", base + "/v1.2/narrowby.INI"},
        // A backslash is an ordinary character here, not a separator.
        {base + "/a.b\\narrowby", base + "/a.INI"},
        {base + "/\xE6\xA4\x9C\xE7\xB4\xA2/\xE3\x83\x8A.bin",
         base + "/\xE6\xA4\x9C\xE7\xB4\xA2/\xE3\x83\x8A.INI"},
        // Shift-JIS ソ ends in 5C; only "/" separates names.
        {base + "/\x83\x5C.d/nb", base + "/\x83\x5C.d/nb.INI"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settingsPathFor(c.executable), c.expected) << c.executable;
    }
}

// With neither file present the answer is still the upper-case path, so the caller gets a name to
// try and not an empty string. The cases need a file system that tells upper from lower case.
TEST(SettingsPathTest, FallsBackToLowerCaseIniOnlyWhenTheUpperCaseFileIsMissing) {
    struct Case {
        const char* what;
        std::vector<std::string_view> present;
        std::string_view expected;
    };
    const Case cases[] = {
        {"neither", {}, "narrowby.INI"},
        {"upper only", {"narrowby.INI"}, "narrowby.INI"},
        {"lower only", {"narrowby.ini"}, "narrowby.ini"},
        {"both", {"narrowby.INI", "narrowby.ini"}, "narrowby.INI"},
        {"mixed case is not looked for", {"narrowby.Ini"}, "narrowby.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so that files written for one cannot be found by the next.
        ScratchDir dir;
        for (const std::string_view name : c.present) {
            dir.write(name, "");
        }
        // An executable with an extension and one without must lead to the same settings file.
        EXPECT_EQ(settingsPathFor(dir.file("narrowby.bin")), dir.file(c.expected));
        EXPECT_EQ(settingsPathFor(dir.file("narrowby")), dir.file(c.expected));
    }
}

// ---- The user's own file ----

TEST(UserSettingsFolderTest, FollowsXdgConfigHomeOnlyWhenItIsAbsolute) {
    struct Case {
        const char* xdgConfigHome;
        const char* home;
        std::string expected;
    };
    // A relative XDG_CONFIG_HOME is treated like an unset one, so "cfg" and "./cfg" fall through
    // to .config under home; taken as it stands, it would depend on the directory the program was
    // started in. An empty home counts as none. With nothing usable the result is empty, which
    // readSettings takes to mean that there is no user folder.
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/narrowby"},
        {"/cfg", nullptr, "/cfg/narrowby"},
        {nullptr, "/home/u", "/home/u/.config/narrowby"},
        {"", "/home/u", "/home/u/.config/narrowby"},
        {"cfg", "/home/u", "/home/u/.config/narrowby"},
        {"./cfg", "/home/u", "/home/u/.config/narrowby"},
        {"cfg", nullptr, ""},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(userSettingsFolder(c.xdgConfigHome, c.home), c.expected)
            << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") << " "
            << (c.home ? c.home : "(unset)");
    }
}

// The user's file, when it can be read, is the one read, even when it sets nothing; else the one
// beside the executable. Each fixture sets MAXVIEW to tell which file was read.
TEST(UserSettingsTest, TheUserFileWinsWhenItCanBeRead) {
    // Says whose MAXVIEW must show up: 7 comes from the user's file, 9 from the one beside the
    // executable, and 500 is the default when the file that was read sets none.
    enum class Read { User, BesideExecutable, Neither };
    struct Case {
        const char* what;
        std::function<void(const ScratchDir&)> make;  // makes config/narrowby/... as the case says
        Read expected;
    };
    // Returns a step that writes the named file when it is run later. The inner lambda captures by
    // value because the parameters are gone by then; the string views it copies point at literals,
    // which outlive it.
    const auto userFile = [](std::string_view name, std::string_view content) {
        return [=](const ScratchDir& dir) {
            dir.write("config/narrowby/" + std::string(name), content);
        };
    };
    // An empty user file gives 500 and not 9: it is the file chosen, and the two files are not
    // merged. A link to a regular file is followed, but a folder, a FIFO or a link to nothing
    // counts as no user file.
    const Case cases[] = {
        {"a user file", userFile("narrowby.INI", "[NRBY]\nMAXVIEW=7\n"), Read::User},
        {"a user file in lower case", userFile("narrowby.ini", "[NRBY]\nMAXVIEW=7\n"), Read::User},
        {"an empty user file", userFile("narrowby.INI", ""), Read::Neither},
        {"no user file", [](const ScratchDir&) {}, Read::BesideExecutable},
        {"no user folder",
         [](const ScratchDir& dir) { ASSERT_EQ(::rmdir(dir.file("config/narrowby").c_str()), 0); },
         Read::BesideExecutable},
        {"a link to a user file",
         [](const ScratchDir& dir) {
             dir.write("elsewhere.INI", "[NRBY]\nMAXVIEW=7\n");
             ASSERT_EQ(::symlink(dir.file("elsewhere.INI").c_str(),
                                 dir.file("config/narrowby/narrowby.INI").c_str()),
                       0);
         },
         Read::User},
        {"a dangling link",
         [](const ScratchDir& dir) {
             ASSERT_EQ(::symlink(dir.file("missing.INI").c_str(),
                                 dir.file("config/narrowby/narrowby.INI").c_str()),
                       0);
         },
         Read::BesideExecutable},
        {"a folder in its place",
         [](const ScratchDir& dir) {
             ASSERT_EQ(::mkdir(dir.file("config/narrowby/narrowby.INI").c_str(), 0700), 0);
         },
         Read::BesideExecutable},
        {"a FIFO in its place",
         [](const ScratchDir& dir) {
             // No process writes to this FIFO, so a plain blocking open for reading would hang the
             // test.
             ASSERT_EQ(::mkfifo(dir.file("config/narrowby/narrowby.INI").c_str(), 0600), 0);
         },
         Read::BesideExecutable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // The folders must exist before c.make runs, since the cases write into config/narrowby
        // and one removes it, which rmdir allows just while it is empty. The file beside the
        // executable is there in each case, so 9 shows up whenever the user's file is passed over.
        ASSERT_EQ(::mkdir(dir.file("config").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir.file("config/narrowby").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0700), 0);
        dir.write("bin/narrowby.INI", "[NRBY]\nMAXVIEW=9\n");
        // A failed ASSERT inside the step returns from the step alone; the test then carries on
        // with the reading and the checks below.
        c.make(dir);
        const SettingsRecord record =
            readSettings(dir.file("bin/narrowby"), dir.file("config/narrowby"), "/home/u");
        const std::int32_t expected = c.expected == Read::User               ? 7
                                      : c.expected == Read::BesideExecutable ? 9
                                                                             : 500;
        EXPECT_EQ(record.maxView, std::optional<std::int32_t>(expected));
        // Passing over what stands in the user file's place is silent: a folder, a FIFO or a
        // dangling link there leaves no message.
        EXPECT_TRUE(record.messages.empty());
    }
}

// The user's file exists but has no permissions, so the choice must rest on being able to open it
// and not on finding its name. The executable and the user folder share the path "narrowby" here:
// the user's file is narrowby/narrowby.INI, and the executable's is narrowby.INI next to that
// folder. The executable path serves to derive a name, so a folder can stand there.
TEST(UserSettingsTest, AUserFileThatCannotBeOpenedIsPassedOver) {
    ScratchDir dir;
    // The child without privileges must be able to pass through this folder and the one below it.
    // Otherwise the file beside the executable could be out of reach too, and the child would end
    // with 2.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // only the user's file is locked
    ASSERT_EQ(::mkdir(dir.file("narrowby").c_str(), 0755), 0);
    const std::string locked = dir.write("narrowby/narrowby.INI", "[NRBY]\nMAXVIEW=7\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    dir.write("narrowby.INI", "[NRBY]\nMAXVIEW=9\n");
    // Root reads any file, so the settings are read by a child without privileges; its code says
    // which file it read: 1 the locked one, 2 neither.
    const int code = test::runUnprivileged([&] {
        const SettingsRecord record =
            readSettings(dir.file("narrowby"), dir.file("narrowby"), "/home/u");
        // A record without a maxView equals neither number and so also ends as 2.
        return record.maxView == 9 ? 0 : record.maxView == 7 ? 1 : 2;
    });
    EXPECT_EQ(code, 0);
}

// The user's file follows the same rules as the one beside the executable: IMEMODE is reported
// before L1FONTSIZE although the file has them the other way round, and log.txt is resolved
// against /srv. The bad MAXVIEW in the other file must leave no message, which together with the
// default of 500 shows that its content is not mixed in.
TEST(UserSettingsTest, TheUserFileGivesTheSameMessagesInKeyOrder) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("config").c_str(), 0700), 0);
    dir.write("config/narrowby.INI", "[NRBY]\nL1FONTSIZE=x\nIMEMODE=abc\nSTARTREADTXT=log.txt\n");
    dir.write("narrowby.INI", "[NRBY]\nMAXVIEW=abc\n");
    const SettingsRecord record = readSettings(dir.file("narrowby"), dir.file("config"), "/srv");
    EXPECT_EQ(messageTexts(record),
              (std::vector<std::string>{"IMEMODE" + kIsBad, "L1FONTSIZE" + kIsBad}));
    EXPECT_EQ(record.maxView, std::optional<std::int32_t>(500));
    EXPECT_EQ(record.startFile, "/srv/log.txt");
}

// ---- Whole files ----

TEST(ReadSettingsTest, WithoutAFileEverythingIsDefault) {
    // The scratch folder stays empty, so neither spelling of the file name is found. A missing
    // file is no error and adds no message.
    ScratchDir dir;
    expectDefaults(readSettings(dir.file("narrowby"), kNoUserFolder, "/home/u"), false);
}

// None of these texts may have an effect. MAXVIEW=1 and FORMSTYLE=1 would both show in the record,
// so they reveal a key taken from the wrong place: from another section, from before the first
// header, from a commented line, or from below a header that is itself commented out.
TEST(ReadSettingsTest, EmptyOrForeignFilesGiveTheDefaults) {
    const std::string_view contents[] = {
        "",
        "\xEF\xBB\xBF",
        "\n\n\r\n",
        "[OTHER]\nMAXVIEW=1\nFORMSTYLE=1\n",
        "MAXVIEW=1\nFORMSTYLE=1\n[NRBY]\n",
        "[NRBY]\n;MAXVIEW=1\n;FORMSTYLE=1\n",
        ";[NRBY]\nMAXVIEW=1\n",
    };
    for (const std::string_view content : contents) {
        // Printed in quotes with line breaks escaped, so a failure tells "\n" from an empty text.
        SCOPED_TRACE(testing::PrintToString(std::string(content)));
        ScratchDir dir;
        dir.write("narrowby.INI", content);
        expectDefaults(readSettings(dir.file("narrowby"), kNoUserFolder, "/home/u"), false);
    }
}

// The template's settings equal the defaults except for FORMSTYLE=1, hence the true below. The
// line ends, a byte order mark and the spelling of the file name must make no difference, and its
// empty STARTREADTXT must count as no start file.
TEST(ReadSettingsTest, AFileMadeFromTheTemplateOnlyKeepsTheWindowOnTop) {
    const std::string variants[] = {
        templateText("\r\n"),
        templateText("\n"),
        "\xEF\xBB\xBF" + templateText("\r\n"),
    };
    for (const std::string& content : variants) {
        for (const std::string_view name : {"narrowby.INI", "narrowby.ini"}) {
            SCOPED_TRACE(name);
            ScratchDir dir;
            dir.write(name, content);
            expectDefaults(readSettings(dir.file("narrowby"), kNoUserFolder, "/home/u"), true);
        }
    }
}

// The values differ from the defaults, so a key in this file that is not read shows up. The text
// also covers a byte order mark, a section name in lower case, blanks around "=" and a hexadecimal
// number: $64 is 6 * 16 + 4 = 100. A RELOADTIM of 0 is a value like any other and must not turn
// into the default of 2000.
TEST(ReadSettingsTest, ReadsEveryKeyOfARealFile) {
    ScratchDir dir;
    dir.write("narrowby.INI",
              "\xEF\xBB\xBF; settings\r\n"
              "[nrby]\r\n"
              "STARTREADTXT = logs/app.log\r\n"
              "IMEMODE=3\r\n"
              "FORMSTYLE=1\r\n"
              "MAXVIEW=$64\r\n"
              "INRTIME=1\r\n"
              "IFOR=1\r\n"
              "RELOADTIM=0\r\n"
              "RELOADAUTO=1\r\n"
              "L1FONTSIZE=12\r\n"
              "CODEPAGE=EUCJP\r\n");
    // The folds, the line numbers and romaji are not named here, so the expected record takes
    // their initial values from SettingsRecord.
    expectRecord(readSettings(dir.file("narrowby.bin"), kNoUserFolder, "/srv/work"),
                 {.startFile = "/srv/work/logs/app.log",
                  .inputMode = InputMode::Katakana,
                  .inputModeMark = ";",
                  .stayOnTop = true,
                  .maxView = 100,
                  .liveFilter = true,
                  .matchAny = true,
                  .reloadInterval = 0,
                  .autoReload = true,
                  .listFontSize = 12,
                  .codePage = CodePageId::EucJp,
                  .messages = {}});
}

TEST(ReadSettingsTest, BinaryJunkAroundTheSectionIsHarmless) {
    // The s suffix is needed because the text begins with a NUL byte. It keeps the literal's full
    // length, where a conversion from a plain character pointer would stop at once and give an
    // empty string.
    const std::string junk =
        "\x00\xFF\xFE\r\r\n\x1A[\x80]=\x00\n=\n;\n[NRB\xFF\n\xFF\xFF=\xFE\n\x83\x5C=\x83\x41\n"s;
    {
        ScratchDir dir;
        dir.write("narrowby.INI", junk);
        expectDefaults(readSettings(dir.file("narrowby"), kNoUserFolder, "/home/u"), false);
    }
    {
        ScratchDir dir;
        // The junk now also follows a valid section and key, so it must neither undo MAXVIEW=7 nor
        // add a message.
        dir.write("narrowby.INI", junk + "\n[NRBY]\nMAXVIEW=7\n" + junk);
        SettingsRecord record = readSettings(dir.file("narrowby"), kNoUserFolder, "/home/u");
        EXPECT_EQ(record.maxView, 7);
        // The one value that should differ has been checked; setting it back to the default lets
        // expectDefaults compare the rest.
        record.maxView = 500;
        expectDefaults(record, false);
    }
}

// A value keeps at most 2047 bytes, and what is left is interpreted as if it were the whole value,
// without a message. Uncut, the number would read as 12. The limit counts the value alone, before
// the working directory goes in front, so the resulting path is longer than 2047 bytes.
TEST(ReadSettingsTest, OverlongValuesAreCut) {
    ScratchDir dir;
    // 2046 zeros and "12": the cut leaves 2046 zeros and "1".
    dir.write("narrowby.INI", "[NRBY]\nMAXVIEW=" + std::string(2046, '0') + "12\n" +
                                  "STARTREADTXT=" + std::string(3000, 'a') + "\n");
    const SettingsRecord record = readSettings(dir.file("narrowby"), kNoUserFolder, "/w");
    EXPECT_EQ(record.maxView, 1);
    EXPECT_EQ(record.startFile, "/w/" + std::string(2047, 'a'));
    EXPECT_TRUE(record.messages.empty());
}

// What stands at the settings path must be a regular file; a FIFO or a folder is treated as if
// there were none, without a message. Nobody writes to the FIFO, so an open that waits for a
// writer would not return.
TEST(ReadSettingsTest, AFileThatIsNotRegularGivesTheDefaults) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo.INI").c_str(), 0600), 0);
    expectDefaults(readSettings(dir.file("fifo"), kNoUserFolder, "/home/u"), false);
    ASSERT_EQ(::mkdir(dir.file("dir.INI").c_str(), 0700), 0);
    expectDefaults(readSettings(dir.file("dir"), kNoUserFolder, "/home/u"), false);
}

// ---- One key at a time ----

TEST(InputModeTest, SelectsModeAndMarkOrReportsTheValue) {
    struct Case {
        std::string line;  // empty: no IMEMODE line at all
        InputMode mode;
        std::string_view mark;
        bool message;
    };
    // An empty value, or a number outside 1 to 3, gives DontCare in silence; a text that breaks
    // the number rule gives DontCare and a message. $100000001 is of the second kind: it needs 33
    // bits, and cutting it to 32 would leave 1 and choose Close. Inside quotes, blanks before the
    // digits are accepted, but a blank after them or a tab before them is not.
    const Case cases[] = {
        {"", InputMode::DontCare, "", false},
        {"IMEMODE=", InputMode::DontCare, "", false},
        {"IMEMODE=\"\"", InputMode::DontCare, "", false},
        {"IMEMODE=0", InputMode::DontCare, "", false},
        {"IMEMODE=1", InputMode::Close, ".", false},
        {"IMEMODE=2", InputMode::Hiragana, ":", false},
        {"IMEMODE=3", InputMode::Katakana, ";", false},
        {"IMEMODE=$2", InputMode::Hiragana, ":", false},
        {"IMEMODE=002", InputMode::Hiragana, ":", false},
        {"IMEMODE=\"  1\"", InputMode::Close, ".", false},
        {"IMEMODE=4", InputMode::DontCare, "", false},
        {"IMEMODE=7", InputMode::DontCare, "", false},
        {"IMEMODE=-1", InputMode::DontCare, "", false},
        {"IMEMODE=-2147483648", InputMode::DontCare, "", false},
        {"IMEMODE=$100000001", InputMode::DontCare, "", true},
        {"IMEMODE=abc", InputMode::DontCare, "", true},
        {"IMEMODE=\" \"", InputMode::DontCare, "", true},
        {"IMEMODE=\"2 \"", InputMode::DontCare, "", true},
        {"IMEMODE=\"\t2\"", InputMode::DontCare, "", true},
        {"IMEMODE=2.0", InputMode::DontCare, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SettingsRecord record = interpret("[NRBY]\n" + c.line + "\n");
        EXPECT_EQ(record.inputMode, c.mode);
        EXPECT_EQ(record.inputModeMark, c.mark);
        if (c.message) {
            // Fatal, because the checks after it index messages[0], which has to exist.
            ASSERT_EQ(record.messages.size(), 1u);
            EXPECT_EQ(record.messages[0].key, SettingKey::ImeMode);
            EXPECT_EQ(record.messages[0].text, "IMEMODE" + kIsBad);
        } else {
            EXPECT_TRUE(record.messages.empty());
        }
    }
}

// Runs one table of values through the keys that share the number rule. A missing key keeps its
// default, but a key that is present with a bad or empty value is left without a value and adds a
// message, so the two can be told apart.
TEST(NumberKeyTest, ConvertsByTheNumberRuleOrLeavesNoValue) {
    struct Key {
        SettingKey key;
        std::string_view name;
        std::int32_t defaultValue;
    };
    const Key keys[] = {
        {SettingKey::MaxView, "MAXVIEW", 500},
        {SettingKey::ReloadInterval, "RELOADTIM", 2000},
        {SettingKey::ListFontSize, "L1FONTSIZE", 9},
    };
    struct Case {
        std::string value;  // as it stands after "="
        std::optional<std::int32_t> expected;
    };
    // "$", "0x" and "x" mark hexadecimal, while a leading zero does not mean octal: 0100 is 100.
    // Decimal stops at the signed 32-bit limits, so 2147483648 is refused. Hexadecimal may fill
    // all 32 bits and is then read as signed, which makes $FFFFFFFF -1.
    const Case cases[] = {
        {"100", 100},
        {"$64", 100},
        {"0x64", 100},
        {"x64", 100},
        {"0100", 100},
        {"0", 0},
        {"-5", -5},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1},
        // The reader removes blanks around a value; quotes keep them for the number rule.
        {"  100  ", 100},
        {"\"  100\"", 100},
        {"\"\t100\"", std::nullopt},
        {"\"100 \"", std::nullopt},
        {"", std::nullopt},
        {"\"\"", std::nullopt},
        {"1e3", std::nullopt},
        {"2147483648", std::nullopt},
        {"abc", std::nullopt},
        {"--1", std::nullopt},
        {"0x", std::nullopt},
    };
    for (const Key& k : keys) {
        {
            SCOPED_TRACE(std::string(k.name) + " missing");
            const SettingsRecord record = interpret("[NRBY]\n");
            // Must stay in the order of keys: &k - keys is the position of k in that table and
            // picks the matching entry here. k has to be a reference, since the address of a copy
            // would lie outside the table.
            const std::optional<std::int32_t> values[] = {record.maxView, record.reloadInterval,
                                                          record.listFontSize};
            EXPECT_EQ(values[&k - keys], k.defaultValue);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + "=" + c.value);
            const SettingsRecord record =
                interpret("[NRBY]\n" + std::string(k.name) + "=" + c.value + "\n");
            const std::optional<std::int32_t> values[] = {record.maxView, record.reloadInterval,
                                                          record.listFontSize};
            EXPECT_EQ(values[&k - keys], c.expected);
            // The other two keys keep their defaults.
            for (const Key& other : keys) {
                // Compares addresses, so just the key under test is skipped.
                if (&other != &k) {
                    EXPECT_EQ(values[&other - keys], other.defaultValue) << other.name;
                }
            }
            if (c.expected) {
                EXPECT_TRUE(record.messages.empty());
            } else {
                ASSERT_EQ(record.messages.size(), 1u);
                EXPECT_EQ(record.messages[0].key, k.key);
                EXPECT_EQ(record.messages[0].text, std::string(k.name) + kIsBad);
            }
        }
    }
}

// Flags compare text, not numbers: the value must be exactly "1" once the reader has taken off
// outer blanks and a pair of quotes. So 01, +1 and $1, which the number rule accepts as one, leave
// the flag off, as do blanks kept by quotes. None of these values is reported.
TEST(FlagKeyTest, OnlyTheTextOneTurnsAFlagOn) {
    struct Case {
        std::string value;  // as it stands after "="
        bool on;
    };
    const Case cases[] = {
        {"1", true},       {"  1\t", true}, {"\"1\"", true}, {"'1'", true},  {"0", false},
        {"", false},       {"01", false},   {"+1", false},   {"1.0", false}, {"$1", false},
        {"yes", false},    {"true", false}, {"on", false},   {"OR", false},  {"\" 1\"", false},
        {"\"1 \"", false}, {"11", false},   {"2", false},    {"-1", false},  {"１", false},
    };
    const std::string_view names[] = {"FORMSTYLE", "INRTIME", "IFOR", "RELOADAUTO"};
    for (const std::string_view name : names) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + "=" + c.value);
            const SettingsRecord record =
                interpret("[NRBY]\n" + std::string(name) + "=" + c.value + "\n");
            // In the same order as names, so index i picks a flag together with its key.
            const bool flags[] = {record.stayOnTop, record.liveFilter, record.matchAny,
                                  record.autoReload};
            for (std::size_t i = 0; i < std::size(names); ++i) {
                // Checks the other flags as well: setting one key must not turn on a flag whose
                // key is absent.
                EXPECT_EQ(flags[i], names[i] == name && c.on) << names[i];
            }
            EXPECT_TRUE(record.messages.empty());
        }
    }
}

// The switches beyond the template (the folds, the line numbers, romaji) go by the number rule: 0
// is off, 1 is on, anything else is reported and off.
TEST(SwitchKeyTest, ZeroOrOneByTheNumberRuleElseAMessage) {
    struct Case {
        std::string value;  // as it stands after "="
        bool on;
        bool message;
    };
    // 01, +1 and $1 turn a switch on, although the same texts leave a flag such as FORMSTYLE off.
    // $FFFFFFFF is in range as a number but reads as -1, so it is reported like 2. A key with an
    // empty value is reported too, while an absent key is not.
    const Case cases[] = {
        {"1", true, false},   {"0", false, false},    {"  1", true, false},
        {"$1", true, false},  {"0x1", true, false},   {"+1", true, false},
        {"01", true, false},  {"\"1\"", true, false}, {"$0", false, false},
        {"-0", false, false}, {"2", false, true},     {"-1", false, true},
        {"11", false, true},  {"", false, true},      {"yes", false, true},
        {"1 x", false, true}, {"１", false, true},    {"$FFFFFFFF", false, true},
    };
    const std::string_view names[] = {"FOLDWIDTH", "FOLDKANA", "LINENO", "ROMAJI"};
    for (const std::string_view name : names) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + "=" + c.value);
            const SettingsRecord record =
                interpret("[NRBY]\n" + std::string(name) + "=" + c.value + "\n");
            EXPECT_EQ(record.foldWidth, name == "FOLDWIDTH" && c.on);
            EXPECT_EQ(record.foldKana, name == "FOLDKANA" && c.on);
            EXPECT_EQ(record.lineNumbers, name == "LINENO" && c.on);
            EXPECT_EQ(record.romaji, name == "ROMAJI" && c.on);
            // Expects one message at most, for the key under test; the switches that are not in
            // the text stay silent.
            const std::vector<std::string> expected =
                c.message ? std::vector<std::string>{std::string(name) + kIsBad}
                          : std::vector<std::string>{};
            EXPECT_EQ(messageTexts(record), expected);
        }
    }
    // The loop sets one key at a time and would miss a switch that turns another off, so here
    // three are on together.
    const SettingsRecord all = interpret("[NRBY]\nLINENO=1\nFOLDKANA=1\nFOLDWIDTH=1\n");
    EXPECT_TRUE(all.foldWidth);
    EXPECT_TRUE(all.foldKana);
    EXPECT_TRUE(all.lineNumbers);
}

// The keys beyond the template are reported after the template's, the line numbers last.
TEST(MessagesTest, KeysBeyondTheTemplateComeLast) {
    // The file has the keys in exactly the reverse of the expected order, so messages added as the
    // lines are met would come out backwards.
    const SettingsRecord record = interpret(
        "[NRBY]\nLINENO=on\nFOLDKANA=x\nFOLDWIDTH=2\nCODEPAGE=x\nL1FONTSIZE=big\n"
        "MAXVIEW=all\n");
    const std::vector<std::string> expected = {"MAXVIEW" + kIsBad,  "L1FONTSIZE" + kIsBad,
                                               "CODEPAGE" + kIsBad, "FOLDWIDTH" + kIsBad,
                                               "FOLDKANA" + kIsBad, "LINENO" + kIsBad};
    EXPECT_EQ(messageTexts(record), expected);
    ASSERT_EQ(record.messages.size(), 6u);
    // The key is checked apart from the text, and settingKeyName must lead from it back to the
    // spelling used in the file.
    EXPECT_EQ(record.messages[3].key, SettingKey::FoldWidth);
    EXPECT_EQ(record.messages[4].key, SettingKey::FoldKana);
    EXPECT_EQ(record.messages[5].key, SettingKey::LineNumbers);
    EXPECT_EQ(settingKeyName(SettingKey::FoldWidth), "FOLDWIDTH");
    EXPECT_EQ(settingKeyName(SettingKey::FoldKana), "FOLDKANA");
    EXPECT_EQ(settingKeyName(SettingKey::LineNumbers), "LINENO");
}

// EXCLUDE and HISTORY are switches by the same rule; HISTORY is on unless the file says 0, and a
// bad value of either is reported after the fold keys' messages and leaves it off.
TEST(SearchKeyTest, ExcludeAndHistorySwitches) {
    struct Case {
        std::string text;  // the section's lines
        bool exclude;
        bool history;
        std::vector<std::string> messages;
    };
    // The first case has no keys and shows that the defaults differ: exclude is off, history is
    // on. The last has an empty HISTORY, which counts as a bad value and not as an absent key, and
    // its keys stand in the opposite order to the messages.
    const Case cases[] = {
        {"", false, true, {}},
        {"EXCLUDE=1\n", true, true, {}},
        {"EXCLUDE=$1\nHISTORY=0\n", true, false, {}},
        {"HISTORY=1\n", false, true, {}},
        {"EXCLUDE=2\n", false, true, {"EXCLUDE" + kIsBad}},
        {"HISTORY=off\n", false, false, {"HISTORY" + kIsBad}},
        {"HISTORY=\nEXCLUDE=yes\nFOLDKANA=x\n",
         false,
         false,
         {"FOLDKANA" + kIsBad, "EXCLUDE" + kIsBad, "HISTORY" + kIsBad}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SettingsRecord record = interpret("[NRBY]\n" + c.text);
        EXPECT_EQ(record.exclude, c.exclude);
        EXPECT_EQ(record.history, c.history);
        EXPECT_EQ(messageTexts(record), c.messages);
    }
    EXPECT_EQ(settingKeyName(SettingKey::Exclude), "EXCLUDE");
    EXPECT_EQ(settingKeyName(SettingKey::History), "HISTORY");
}

// ROMAJI is the last key: its message comes after every other.
TEST(MessagesTest, RomajiComesLast) {
    // ROMAJI stands first in the file and must still be reported last. The text also fixes the
    // place of LINENO after EXCLUDE and HISTORY, which the test with the fold and template keys
    // leaves open.
    const SettingsRecord record =
        interpret("[NRBY]\nROMAJI=2\nLINENO=x\nHISTORY=x\nEXCLUDE=x\nFOLDKANA=x\n");
    EXPECT_EQ(messageTexts(record),
              (std::vector<std::string>{"FOLDKANA" + kIsBad, "EXCLUDE" + kIsBad, "HISTORY" + kIsBad,
                                        "LINENO" + kIsBad, "ROMAJI" + kIsBad}));
    ASSERT_EQ(record.messages.size(), 5u);
    EXPECT_EQ(record.messages[4].key, SettingKey::Romaji);
    EXPECT_EQ(settingKeyName(SettingKey::Romaji), "ROMAJI");
}

// Six keys have odd values but five messages come back: FORMSTYLE is a flag, and a flag that is
// not "1" is simply off.
TEST(MessagesTest, ComeInKeyOrderWhateverTheFileOrder) {
    const SettingsRecord record = interpret(
        "[NRBY]\nCODEPAGE=JIS\nL1FONTSIZE=big\nRELOADTIM=soon\nMAXVIEW=all\n"
        "IMEMODE=kana\nFORMSTYLE=x\n");
    const std::vector<std::string> expected = {"IMEMODE" + kIsBad, "MAXVIEW" + kIsBad,
                                               "RELOADTIM" + kIsBad, "L1FONTSIZE" + kIsBad,
                                               "CODEPAGE" + kIsBad};
    EXPECT_EQ(messageTexts(record), expected);
    ASSERT_EQ(record.messages.size(), 5u);
    EXPECT_EQ(record.messages[4].key, SettingKey::CodePage);
    EXPECT_EQ(record.messages[0].key, SettingKey::ImeMode);
    EXPECT_EQ(record.messages[1].key, SettingKey::MaxView);
    EXPECT_EQ(record.messages[2].key, SettingKey::ReloadInterval);
    EXPECT_EQ(record.messages[3].key, SettingKey::ListFontSize);
    // A number key with a bad value ends up empty and not at its default, while IMEMODE falls back
    // to DontCare.
    EXPECT_FALSE(record.maxView);
    EXPECT_FALSE(record.reloadInterval);
    EXPECT_FALSE(record.listFontSize);
    EXPECT_EQ(record.inputMode, InputMode::DontCare);
    EXPECT_FALSE(record.stayOnTop);
}

TEST(CodePageKeyTest, NamesAChoiceOrReportsTheValue) {
    struct Case {
        std::string file;
        CodePageChoice choice;
        bool message;
    };
    // The value is matched letter for letter, so utf8, UTF-8 and cp932 are refused even though the
    // key's name ignores case. A refused value falls back to the automatic choice with a message;
    // an empty one means automatic and is no mistake, unlike with the number keys. A CODEPAGE in
    // another section is not looked at, so its junk is not reported.
    const std::vector<Case> cases = {
        {"[NRBY]\n", kAutomaticCodePage, false},
        {"[NRBY]\nCODEPAGE=\n", kAutomaticCodePage, false},
        {"[NRBY]\nCODEPAGE=AUTO\n", kAutomaticCodePage, false},
        {"[NRBY]\nCODEPAGE=SJIS\n", CodePageId::Cp932, false},
        {"[NRBY]\nCODEPAGE=UTF8\n", CodePageId::Utf8, false},
        {"[NRBY]\nCODEPAGE=EUCJP\n", CodePageId::EucJp, false},
        {"[NRBY]\nCODEPAGE=UTF16\n", CodePageId::Utf16, false},
        {"[NRBY]\ncodepage=UTF16\n", CodePageId::Utf16, false},  // key names ignore case
        {"[NRBY]\nCODEPAGE=utf8\n", kAutomaticCodePage, true},
        {"[NRBY]\nCODEPAGE=UTF-8\n", kAutomaticCodePage, true},
        {"[NRBY]\nCODEPAGE=cp932\n", kAutomaticCodePage, true},
        {"[NRBY]\nCODEPAGE=NONE\n", kAutomaticCodePage, true},
        {"[NRBY]\nCODEPAGE=0\n", kAutomaticCodePage, true},
        {"[OTHER]\nCODEPAGE=junk\n", kAutomaticCodePage, false},
    };
    for (const Case& c : cases) {
        const SettingsRecord record = interpret(c.file);
        EXPECT_EQ(record.codePage, c.choice) << c.file;
        const std::vector<std::string> expected =
            c.message ? std::vector<std::string>{"CODEPAGE" + kIsBad} : std::vector<std::string>{};
        EXPECT_EQ(messageTexts(record), expected) << c.file;
        if (c.message) {
            EXPECT_EQ(record.messages[0].key, SettingKey::CodePage);
        }
    }
}

// ---- The start-up file ----

TEST(StartFileTest, IsMadeAbsoluteAgainstTheWorkingDirectory) {
    struct Case {
        std::string value;  // as it stands after "="
        std::string workingDir;
        std::string expected;
    };
    // A relative value goes after the working directory; then "." and empty parts drop out and
    // ".." takes away the part before it, stopping at the root, so five of them from /home/u/work
    // still give /x. An empty value stays empty and does not become the working directory. The
    // final slash survives in "sub/" but not in "sub/..", and "..." is an ordinary name.
    const Case cases[] = {
        {"", "/home/u/work", ""},
        {"\"\"", "/home/u/work", ""},
        {"data.txt", "/home/u/work", "/home/u/work/data.txt"},
        {"data.txt", "/", "/data.txt"},
        {"data.txt", "/home/u/work/", "/home/u/work/data.txt"},
        {"/var/log/app.log", "/home/u/work", "/var/log/app.log"},
        {"../data.txt", "/home/u/work", "/home/u/data.txt"},
        {"./a/./b/../c.txt", "/home/u/work", "/home/u/work/a/c.txt"},
        {"a//b///c", "/home/u/work", "/home/u/work/a/b/c"},
        {"../../../../../x", "/home/u/work", "/x"},
        {"/../x", "/home/u/work", "/x"},
        {"//x", "/home/u/work", "/x"},
        {"/", "/home/u/work", "/"},
        {".", "/home/u/work", "/home/u/work"},
        {"..", "/home/u/work", "/home/u"},
        {"sub/", "/home/u/work", "/home/u/work/sub/"},
        {"sub/..", "/home/u/work", "/home/u/work"},
        {"...", "/home/u/work", "/home/u/work/..."},
        {".hidden", "/home/u/work", "/home/u/work/.hidden"},
        {"\" my data.txt\"", "/home/u/work", "/home/u/work/ my data.txt"},
        {"C:\\data\\x.txt", "/w", "/w/C:\\data\\x.txt"},
        {"\x83\x5C/\x83\x41.txt", "/w", "/w/\x83\x5C/\x83\x41.txt"},
        {"~/data.txt", "/w", "/w/~/data.txt"},
        {"data.txt", "/home/u/../v/./work", "/home/v/work/data.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value + " in " + c.workingDir);
        // The working directory goes through the same steps as the value: data.txt in
        // /home/u/../v/./work gives /home/v/work/data.txt. A tilde, a drive letter and a backslash
        // have no special meaning. The files need not exist, and a missing one adds no message.
        const SettingsRecord record =
            interpret("[NRBY]\nSTARTREADTXT=" + c.value + "\n", c.workingDir);
        EXPECT_EQ(record.startFile, c.expected);
        EXPECT_TRUE(record.messages.empty());
    }
}

// The settings file lies beside the executable in the scratch folder, so a path resolved against
// either would name that folder. /elsewhere need not exist, as it is used as text.
TEST(StartFileTest, DependsOnTheWorkingDirectoryNotOnTheExecutable) {
    ScratchDir dir;
    dir.write("narrowby.INI", "[NRBY]\nSTARTREADTXT=data.txt\n");
    EXPECT_EQ(readSettings(dir.file("narrowby"), kNoUserFolder, "/elsewhere").startFile,
              "/elsewhere/data.txt");
}

TEST(StartFileTest, ResolvesDotDotByTheTextNotByTheFileSystem) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("real/inner").c_str(), 0700), 0);
    // The link is what makes the two readings differ: followed on disk, the path would end as
    // real/absent.txt, while by the text "link" and ".." cancel out and leave absent.txt in the
    // scratch folder.
    ASSERT_EQ(::symlink(dir.file("real/inner").c_str(), dir.file("link").c_str()), 0);
    // Through the file system, link/.. is real/; by the text it is the directory itself.
    const SettingsRecord record =
        interpret("[NRBY]\nSTARTREADTXT=link/../absent.txt\n", dir.path());
    EXPECT_EQ(record.startFile, dir.file("absent.txt"));
}

// ---- The template ----

TEST(SettingsTemplateTest, HasItsThirtyEightLines) {
    const std::vector<std::string_view>& lines = settingsTemplate();
    ASSERT_EQ(lines.size(), 38u);
    std::string squares;
    for (int i = 0; i < 20; ++i) {
        squares += "\xE2\x96\xA0";  // ■
    }
    EXPECT_EQ(lines[1], ";" + squares);
    EXPECT_EQ(lines[7], ";" + squares);
    // The first line names the file with full-width brackets around its remark.
    EXPECT_EQ(lines[0],
              ";narrowby.ini\xEF\xBC\x88\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF\xE5\xAE\x9A\xE7\xBE"
              "\xA9\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\xA7\xE3\x81\x99"
              "\xEF\xBC\x89");
    // The settings further down depend on this header: keys that stand before it would be outside
    // the section and have no effect.
    EXPECT_EQ(lines[10], "[NRBY]");
    // The entry at index 33 ends in a blank that belongs to its text, so trimming line ends in the
    // template's source would fail here. The loop below leaves this entry out of its check for
    // trailing blanks.
    EXPECT_TRUE(lines[33].ends_with(") "));
    EXPECT_FALSE(lines[33].ends_with("  "));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].empty()) << i + 1;
        // An entry is one line without its end, because whoever joins them, as templateText does,
        // adds the line end. A break inside an entry would become an extra line in the file.
        EXPECT_EQ(lines[i].find_first_of("\r\n"), std::string_view::npos) << i + 1;
        if (i != 33) {
            EXPECT_NE(lines[i].back(), ' ') << i + 1;
        }
    }
}

// Gathers the entries that are neither comments nor a section header. The list pins their values
// and their order, and the set holds nine key names for the nine entries, so no key is given
// twice. FORMSTYLE=1 is the one that departs from the default, which is why a file made from the
// template changes stayOnTop and nothing else.
TEST(SettingsTemplateTest, SetsEachKeyOnceWithItsDefaultExceptFormStyle) {
    std::set<std::string> seen;
    std::vector<std::string> settings;
    for (const std::string_view line : settingsTemplate()) {
        if (line.starts_with(";") || line.starts_with("[")) {
            continue;
        }
        settings.emplace_back(line);
        // The key is the text before the first "="; in an entry without one, find gives npos and
        // the whole line would count as the key.
        seen.insert(std::string(line.substr(0, line.find('='))));
    }
    const std::vector<std::string> expected = {
        "IMEMODE=0",     "MAXVIEW=500",  "INRTIME=0",      "IFOR=0",       "FORMSTYLE=1",
        "STARTREADTXT=", "RELOADAUTO=0", "RELOADTIM=2000", "L1FONTSIZE=9",
    };
    EXPECT_EQ(settings, expected);
    EXPECT_EQ(seen.size(), 9u);
}

}  // namespace
}  // namespace narrowby::settings
