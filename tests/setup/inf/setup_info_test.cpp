/*
 * Runs parseSetupInfo on texts built in memory and checks either the tables of the SetupInfo it
 * returns or the error it reports. One full sample covers the normal path, and small tables of
 * cases then vary a single line or size at a time. Line length and table capacity are tried at the
 * last accepted value and one above it, so moving a constant by one is noticed. The path rules
 * come last, partly through normaliseRelativePath directly.
 */
#include "setup/inf/setup_info.h"

#include <gtest/gtest.h>

#include <string>

namespace tarv::test {

using namespace tarv::setup;
namespace {

// Holds one oddity for each rule checked below: padded values, a key in capitals, a number with a
// letter behind it, an unknown key and section, a repeated directory number, a sixth file field.
// The line after [End] is well formed, so reading on would show up as a fourth file.
const char* const kSample = "; Tarvex Plus\r\n"
                            "ignored before any section\r\n"
                            "[Application]\r\n"
                            "  AppName = Tarvex Plus  \r\n"
                            "DEFDIR=~/tarvex\r\n"
                            "spaceneeded=500K\r\n"
                            "DefPMGroup= tools.grp , My Tools \r\n"
                            "Unknown=1\r\n"
                            "[Disks]\r\n"
                            "1=Disk One\r\n"
                            "2=Tarvex Plus Disk 2\r\n"
                            "[Other]\r\n"
                            "anything, at all\r\n"
                            "[Dirs]\r\n"
                            "1=.\r\n"
                            "2=BIN\r\n"
                            "3=bin\\sub\r\n"
                            "2=LIB\r\n"
                            "[Files]\r\n"
                            "Scheduler, tarvex, 2, 1, no\r\n"
                            "Help page,index.html,1,2,yes\r\n"
                            "Sample,extra.txt,3,1,Y,ignored field\r\n"
                            "[PM Info]\r\n"
                            "tarvex, Tarvex Plus\r\n"
                            "tarvex, Tarvex Icon, tarvex.png, 3\r\n"
                            "[End]\r\n"
                            "[Files]\r\n"
                            "After end, late.txt, 1, 1, n\r\n";

TEST(SetupInfo, ReadsEveryTableOfASample) {
    Result<SetupInfo> parsed = parseSetupInfo(kSample);
    ASSERT_TRUE(parsed) << parsed.error().message;
    const SetupInfo& info = *parsed;
    EXPECT_EQ(info.application.appName, "Tarvex Plus");
    EXPECT_EQ(info.application.defDir, "~/tarvex");
    EXPECT_EQ(info.application.spaceNeeded, 500);
    EXPECT_EQ(info.application.groupFile, "tools.grp");
    EXPECT_EQ(info.application.groupName, "My Tools");
    ASSERT_EQ(info.disks.size(), 2u);
    EXPECT_EQ(info.findDisk(2)->label, "Tarvex Plus Disk 2");
    ASSERT_EQ(info.directories.size(), 4u);
    EXPECT_EQ(info.directories[2].path, "bin/sub");
    // Two entries with the same number: the later one is used.
    EXPECT_EQ(info.findDirectory(2)->path, "LIB");
    EXPECT_EQ(info.findDirectory(9), nullptr);
    ASSERT_EQ(info.files.size(), 3u);
    EXPECT_EQ(info.files[0].description, "Scheduler");
    EXPECT_EQ(info.files[0].fileName, "tarvex");
    EXPECT_EQ(info.files[0].directory, 2);
    EXPECT_EQ(info.files[0].disk, 1);
    EXPECT_FALSE(info.files[0].skip);
    EXPECT_TRUE(info.files[1].skip);
    EXPECT_TRUE(info.files[2].skip);
    // The lookup ignores case. Comparing addresses shows that it returns the entry inside
    // info.files and not a copy, so the pointer is good only while parsed lives.
    EXPECT_EQ(info.findFile("INDEX.HTML"), &info.files[1]);
    ASSERT_EQ(info.items.size(), 2u);
    EXPECT_EQ(info.items[0].iconFile, "");
    EXPECT_EQ(info.items[0].iconIndex, 0);
    EXPECT_EQ(info.items[1].title, "Tarvex Icon");
    EXPECT_EQ(info.items[1].iconFile, "tarvex.png");
    EXPECT_EQ(info.items[1].iconIndex, 3);
}

struct Case {
    const char* name;
    std::string text;
    bool ok;
    const char* errorPart; // when !ok
};

// Lists directory 1 first, because a file line naming an unlisted directory is refused. These
// three lines make the first file line number 4, as the expected messages say.
std::string files(const std::string& lines) {
    return "[Dirs]\n1=.\n[Files]\n" + lines;
}

TEST(SetupInfo, GrammarCases) {
    const Case cases[] = {
        {"no [End] is read to its end", "[Application]\nAppName=A\n[Disks]\n1=x", true, nullptr},
        {"[end] in lower case ends it", "[Dirs]\n1=.\n[end]\n[Files]\nbroken\n", true, nullptr},
        {"LF alone ends lines too", "[Application]\nAppName=A\n", true, nullptr},
        {"application line without =", "[Application]\nAppName\n", false,
         "line 2: a line of the form key=value"},
        {"disk line without =", "[Disks]\n1 Disk\n", false, "line 2"},
        {"dirs line without =", "[Dirs]\n1 BIN\n", false, "line 2"},
        {"four file fields", files("A, a.txt, 1, 1\n"), false, "line 4: a file line needs five fields"},
        {"five file fields", files("A, a.txt, 1, 1, n\n"), true, nullptr},
        {"one item field", "[PM Info]\nprog\n", false, "line 2: an item line needs two fields"},
        {"icon file without index", "[PM Info]\nprog, Title, icon.png\n", false, "an item line needs"},
        {"icon index with empty icon file", "[PM Info]\nprog, Title, , 2\n", true, nullptr},
        {"file in an unlisted directory", files("A, a.txt, 7, 1, n\n"), false, "names directory 7"},
        {"unknown section is skipped", "[Mine]\nno grammar here\n", true, nullptr},
        {"number 65535", "[Application]\nSpaceNeeded=65535\n", true, nullptr},
        {"number 65536", "[Application]\nSpaceNeeded=65536\n", false, "larger than 65535"},
        {"disk number 65536", "[Disks]\n65536=x\n", false, "larger than 65535"},
    };
    for (const Case& c : cases) {
        Result<SetupInfo> parsed = parseSetupInfo(c.text);
        EXPECT_EQ(parsed.ok(), c.ok) << c.name << (parsed ? "" : ": " + parsed.error().message);
        // errorPart is null for cases that should parse, and find must not be given a null
        // pointer. The message is searched only when a failure was both expected and returned.
        if (!c.ok && !parsed.ok()) {
            EXPECT_NE(parsed.error().message.find(c.errorPart), std::string::npos)
                << c.name << ": " << parsed.error().message;
        }
    }
}

TEST(SetupInfo, ValuesAndNumbers) {
    struct ValueCase {
        const char* line;
        std::uint16_t space;
        const char* groupFile;
        const char* groupName;
    };
    // DefPMGroup splits at its first comma alone, so "a.grp,Name, with comma" gives the file a.grp
    // and a name that keeps its comma. Without a comma the whole value is the name. Numbers use
    // their leading digits: 12abc is 12, and abc is 0 without an error.
    const ValueCase cases[] = {
        {"SpaceNeeded=0", 0, "", ""},
        {"SpaceNeeded=12abc", 12, "", ""},
        {"SpaceNeeded=abc", 0, "", ""},
        {"DefPMGroup= tools.grp , My Tools ", 0, "tools.grp", "My Tools"},
        {"DefPMGroup=,My Tools", 0, "", "My Tools"},
        {"DefPMGroup=Only A Name", 0, "", "Only A Name"},
        {"DefPMGroup=a.grp,Name, with comma", 0, "a.grp", "Name, with comma"},
    };
    for (const ValueCase& c : cases) {
        Result<SetupInfo> parsed = parseSetupInfo(std::string("[Application]\n") + c.line + "\n");
        ASSERT_TRUE(parsed) << c.line;
        EXPECT_EQ(parsed->application.spaceNeeded, c.space) << c.line;
        EXPECT_EQ(parsed->application.groupFile, c.groupFile) << c.line;
        EXPECT_EQ(parsed->application.groupName, c.groupName) << c.line;
    }
}

TEST(SetupInfo, SkipFlagIsTheFirstLetter) {
    const std::pair<const char*, bool> cases[] = {{"yes", true}, {"Y", true},  {"y2", true}, {"no", false},
                                                  {"", false},   {"x", false}, {"1", false}};
    for (const auto& [flag, skip] : cases) {
        Result<SetupInfo> parsed = parseSetupInfo(files(std::string("A, a.txt, 1, 1, ") + flag + "\n"));
        ASSERT_TRUE(parsed) << flag;
        EXPECT_EQ(parsed->files.at(0).skip, skip) << flag;
    }
}

TEST(SetupInfo, LineLengthBound) {
    for (std::size_t length : {kMaxLineLength, kMaxLineLength + 1}) {
        // A comment line of exactly the length, with spaces around it that count as well.
        std::string line = "  ;" + std::string(length - 3, 'x');
        // The line ending is added outside the measured length, so a line of exactly
        // kMaxLineLength passes although a carriage return follows it. Comments are not exempt
        // from the bound.
        Result<SetupInfo> parsed = parseSetupInfo("[Application]\r\n" + line + "\r\nAppName=A\r\n");
        EXPECT_EQ(parsed.ok(), length <= kMaxLineLength) << length;
    }
}

// The text up to the limit is read; beyond it only a reached [End] makes the rest harmless.
TEST(SetupInfo, ReadLimitBound) {
    // Builds a text of exactly total bytes ending in tail, filled with comment lines of at most
    // 100 bytes, newline included, so that no single huge line meets the line bound first. The
    // head has 24 bytes: a total of 125 without a tail leaves 101, filled by chunks of 100 and 1.
    auto padded = [](std::size_t total, const std::string& tail) {
        std::string head = "[Application]\nAppName=A\n";
        std::string text = head;
        while (text.size() + tail.size() < total) {
            std::size_t room = total - tail.size() - text.size();
            std::size_t comment = std::min<std::size_t>(room, 100);
            // A chunk of 1 cannot hold both semicolon and newline, and comment - 2 would wrap to a
            // huge unsigned count, so it becomes a bare newline.
            text += comment == 1 ? std::string("\n") : ";" + std::string(comment - 2, 'c') + "\n";
        }
        return text + tail;
    };
    struct LimitCase {
        std::size_t size;
        std::string tail;
        bool ok;
    };
    // In the last case the 6 bytes of the tail start 2 bytes before the limit, so just "[E" lies
    // inside and nothing ends the text in time.
    const LimitCase cases[] = {
        {kSetupInfoLimit, "", true},
        {kSetupInfoLimit + 1, "", false},
        {kSetupInfoLimit + 4, "[End]\n", false}, // its "[End]" lies across the limit
    };
    for (const LimitCase& c : cases) {
        std::string text = padded(c.size, c.tail);
        ASSERT_EQ(text.size(), c.size);
        EXPECT_EQ(parseSetupInfo(text).ok(), c.ok) << c.size;
    }
    // [End] is complete near the start, so the kSetupInfoLimit characters behind it, all one line,
    // break neither the size limit nor the line bound.
    std::string ended = "[Application]\nAppName=A\n[End]\n" + std::string(kSetupInfoLimit, 'x');
    EXPECT_TRUE(parseSetupInfo(ended));
    // A [Files] line beyond the limit is never read.
    std::string late = padded(kSetupInfoLimit - 6, "[End]\n") + "[Files]\nbroken\n";
    // [End] finishes 6 bytes before the limit and "[Files]" takes 7, so that header crosses it. If
    // read, "broken" would fail for having too few fields.
    Result<SetupInfo> parsed = parseSetupInfo(late);
    ASSERT_TRUE(parsed) << parsed.error().message;
}

TEST(SetupInfo, TableCapacities) {
    struct Table {
        const char* name;
        std::size_t capacity;
        std::string (*line)(std::size_t);
        std::string header;
    };
    // The files header lists directory 1, since otherwise its lines would be refused for their
    // directory and not for their number. The line makers capture nothing, which lets them convert
    // to plain function pointers.
    const Table tables[] = {
        {"disks", kMaxDisks, [](std::size_t i) { return std::to_string(i) + "=Disk\n"; }, "[Disks]\n"},
        {"dirs", kMaxDirectories,
         [](std::size_t i) { return std::to_string(i) + "=D" + std::to_string(i) + "\n"; }, "[Dirs]\n"},
        {"files", kMaxFiles, [](std::size_t i) { return "F,f" + std::to_string(i) + ",1,1,n\n"; },
         "[Dirs]\n1=.\n[Files]\n"},
        {"items", kMaxItems, [](std::size_t i) { return "p" + std::to_string(i) + ",Title\n"; },
         "[PM Info]\n"},
    };
    for (const Table& table : tables) {
        // One line too many must fail the whole text, not just be dropped. The text at capacity
        // must itself fit within kSetupInfoLimit, or it would fail for its size.
        for (std::size_t count : {table.capacity, table.capacity + 1}) {
            std::string text = table.header;
            for (std::size_t i = 1; i <= count; ++i)
                text += table.line(i);
            Result<SetupInfo> parsed = parseSetupInfo(text);
            EXPECT_EQ(parsed.ok(), count <= table.capacity) << table.name << " " << count;
        }
    }
}

TEST(SetupInfo, FieldWidths) {
    auto of = [](std::size_t n) { return std::string(n, 'a'); };
    // Shown texts are cut to their field; names are refused, since a cut name is another file.
    struct WidthCase {
        std::string text;
        bool ok;
    };
    const WidthCase cases[] = {
        {"[Dirs]\n1=" + of(29) + "\n", true},
        {"[Dirs]\n1=" + of(30) + "\n", false},
        // Names are bounded by the line alone.
        {files("A," + of(100) + ",1,1,n\n"), true},
        {"[PM Info]\n" + of(100) + ",T\n", true},
        {"[Application]\nDefDir=" + of(65) + "\n", true},
        {"[Application]\nDefDir=" + of(66) + "\n", false},
        {"[Application]\nDefPMGroup=" + of(13) + ",G\n", true},
        {"[Application]\nDefPMGroup=" + of(14) + ",G\n", false},

    };
    for (const WidthCase& c : cases)
        EXPECT_EQ(parseSetupInfo(c.text).ok(), c.ok) << c.text;

    Result<SetupInfo> cut = parseSetupInfo("[Application]\nAppName=" + of(40) + "\nDefPMGroup=g," + of(30) +
                                           "\n[Disks]\n1=" + of(50) + "\n[PM Info]\np," + of(30) + "\n" +
                                           files("D" + of(49) + ",f,1,1,n\n"));
    ASSERT_TRUE(cut) << cut.error().message;
    EXPECT_EQ(cut->application.appName.size(), kAppNameWidth);
    EXPECT_EQ(cut->application.groupName.size(), kGroupNameWidth);
    EXPECT_EQ(cut->disks[0].label.size(), kDiskLabelWidth);
    EXPECT_EQ(cut->items[0].title.size(), kItemTitleWidth);
    EXPECT_EQ(cut->files[0].description.size(), kDescriptionWidth);
    // A cut never leaves half of a character.
    Result<SetupInfo> wide = parseSetupInfo("[Application]\nAppName=" + of(38) + "\xC3\xA9\n");
    ASSERT_TRUE(wide);
    // The value is 38 letters and the two bytes C3 A9 of one UTF-8 character, 40 bytes in all.
    // Both bytes go, so no lone C3 is left.
    EXPECT_EQ(wide->application.appName, of(38));
}

TEST(SetupInfo, PathsThatLeaveTheirDirectoryAreRefused) {
    // "a\..\b" would resolve to b inside the directory, yet it is refused: a ".." component is
    // rejected, not resolved. Backslashes count as separators, and a drive letter is refused even
    // without one, as in "c:x".
    const char* refusedDirs[] = {"..", "../x", "a/../..", "a\\..\\b", "/etc", "\\etc", "C:\\TOOLS", "c:x"};
    for (const char* path : refusedDirs) {
        Result<SetupInfo> parsed = parseSetupInfo(std::string("[Dirs]\n1=") + path + "\n");
        ASSERT_FALSE(parsed) << path;
        EXPECT_NE(parsed.error().message.find("must lie inside the destination directory"), std::string::npos)
            << parsed.error().message;
    }
    // A file name may hold no separator, so a/b fails here though it is valid as a directory. The
    // loop tries each name as file, program and icon file.
    const char* refusedNames[] = {"../x", "a/b", "a\\b", "..", ".", "/abs"};
    for (const char* name : refusedNames) {
        EXPECT_FALSE(parseSetupInfo(files(std::string("A,") + name + ",1,1,n\n"))) << name;
        EXPECT_FALSE(parseSetupInfo(std::string("[PM Info]\n") + name + ",T\n")) << name;
        EXPECT_FALSE(parseSetupInfo(std::string("[PM Info]\np,T,") + name + ",0\n")) << name;
    }
    // Empty and "." components are dropped, and if nothing remains the result is a single dot.
    // "..a" passes because the rule is about a whole component, not its first two characters.
    const std::pair<const char*, const char*> kept[] = {
        {".", "."}, {"", "."}, {"./BIN", "BIN"}, {"BIN\\SUB", "BIN/SUB"}, {"a//b/", "a/b"}, {"..a", "..a"}};
    for (const auto& [path, normal] : kept) {
        Result<std::string> result = normaliseRelativePath(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(*result, normal) << path;
    }
}

} // namespace
} // namespace tarv::test
