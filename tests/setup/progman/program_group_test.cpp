/*
 * Checks the command texts for a program group and the order in which sendGroupCommands sends
 * them. A RecordingConversation takes the place of the real receiver: it keeps what it is sent and
 * refuses chosen commands, so a test can compare the whole exchange or see where it stops. The
 * program group and the Startup group are two separate parts, switched on by the two flags of the
 * answer.
 */
#include "setup/progman/program_group.h"

#include <gtest/gtest.h>

#include <set>

namespace tarv::test {

using namespace tarv::setup;
namespace {

class RecordingConversation final : public ProgmanConversation {
  public:
    std::vector<std::string> sent;
    // Numbers (1-based) of AddItem commands answered negatively; any other command is
    // answered by what its name maps to, positively by default.
    std::set<int> refusedAddItems;
    std::set<std::string> refusedCommands;
    // Records the command before deciding on the answer, so refused commands appear in sent too.
    // AddItem is answered by its number alone and returns early, which means an AddItem prefix in
    // refusedCommands would have no effect.
    bool execute(std::string_view command) override {
        sent.emplace_back(command);
        if (command.starts_with("[AddItem(")) {
            ++m_addItems;
            return !refusedAddItems.count(m_addItems);
        }
        // Entries are compared as prefixes, so "[CreateGroup(My" refuses the program group while
        // "[CreateGroup(Startup" refuses the other.
        for (const std::string& refused : refusedCommands) {
            if (command.starts_with(refused))
                return false;
        }
        return true;
    }

  private:
    // Runs on through both parts of a conversation, so the Startup item takes the number after the
    // last AddItem of the program group.
    int m_addItems = 0;
};

SetupInfo sampleInfo(int items) {
    SetupInfo info;
    info.application.groupName = "My Tools";
    info.application.groupFile = "tools.grp";
    info.directories = {{1, "."}, {2, "BIN"}};
    info.files = {
        {"App", "app.exe", 1, 1, false}, {"Bin", "bin.exe", 2, 1, false}, {"Icon", "app.png", 2, 1, false}};
    for (int i = 1; i <= items; ++i)
        info.items.push_back({"app.exe", "Item " + std::to_string(i), "", 0});
    return info;
}

TEST(ProgramGroup, CommandTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {createGroupCommand("My Tools", "tools.grp"), "[CreateGroup(My Tools,tools.grp)]"},
        {createGroupCommand("My Tools", ""), "[CreateGroup(My Tools)]"},
        {showGroupCommand("My Tools"), "[ShowGroup(My Tools,1)]"},
        {replaceItemCommand("Tarvex Plus"), "[ReplaceItem(Tarvex Plus)]"},
        {addItemCommand("/opt/t/bin/tarvex", "Tarvex Plus", "/opt/t/bin/tarvex", 0),
         "[AddItem(/opt/t/bin/tarvex,Tarvex Plus,/opt/t/bin/tarvex,0)]"},
        // Texts that would end or split an argument are quoted.
        {addItemCommand("/opt/a,b/x", "T (1)", "i", 7), "[AddItem(\"/opt/a,b/x\",\"T (1)\",i,7)]"},
        {replaceItemCommand("say \"hi\""), "[ReplaceItem(\"say \"\"hi\"\"\")]"},
    };
    for (const auto& [made, expected] : cases)
        EXPECT_EQ(made, expected);
}

TEST(ProgramGroup, InstalledPaths) {
    SetupInfo info = sampleInfo(0);
    // BIN.EXE finds the entry bin.exe without regard to case and so lands in BIN, but the path
    // keeps the spelling that was asked for. A name without an entry is placed directly in the
    // destination, and a destination ending in a slash gets no second one.
    const struct {
        const char* destination;
        const char* file;
        const char* path;
    } cases[] = {
        {"/tools", "app.exe", "/tools/app.exe"},
        {"/tools/", "app.exe", "/tools/app.exe"},
        {"/tools", "BIN.EXE", "/tools/BIN/BIN.EXE"},
        {"/tools", "unknown.exe", "/tools/unknown.exe"},
        {"/", "app.exe", "/app.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installedPath(c.destination, info, c.file), c.path) << c.destination << " " << c.file;
}

TEST(ProgramGroup, OrderOfCommands) {
    SetupInfo info = sampleInfo(2);
    // Gives the second item its own icon, whose path is looked up like the program's: app.png is
    // listed in directory 2, hence /tools/BIN/app.png.
    info.items[1] = {"bin.exe", "Bin", "app.png", 3};
    RecordingConversation conversation;
    WelcomeAnswer answer{"/tools", true, true, "", ""};
    EXPECT_TRUE(sendGroupCommands(conversation, info, answer));
    EXPECT_EQ(conversation.sent, (std::vector<std::string>{
                                     "[CreateGroup(My Tools,tools.grp)]",
                                     "[ShowGroup(My Tools,1)]",
                                     "[ReplaceItem(Item 1)]",
                                     "[AddItem(/tools/app.exe,Item 1,/tools/app.exe,0)]",
                                     "[ReplaceItem(Bin)]",
                                     "[AddItem(/tools/BIN/bin.exe,Bin,/tools/BIN/app.png,3)]",
                                     "[CreateGroup(Startup)]",
                                     "[ReplaceItem(Item 1)]",
                                     "[AddItem(/tools/app.exe,Item 1,/tools/app.exe,0)]",
                                 }));
}

TEST(ProgramGroup, OnlyStartupAddsTheFirstItemOnly) {
    SetupInfo info = sampleInfo(3);
    RecordingConversation conversation;
    // With three items available the Startup part still sends one, and it needs neither the
    // program group nor a ShowGroup.
    EXPECT_TRUE(sendGroupCommands(conversation, info, {"/t", false, true, "", ""}));
    EXPECT_EQ(conversation.sent, (std::vector<std::string>{"[CreateGroup(Startup)]", "[ReplaceItem(Item 1)]",
                                                           "[AddItem(/t/app.exe,Item 1,/t/app.exe,0)]"}));
}

TEST(ProgramGroup, NegativeAnswersStopTheirPart) {
    struct Case {
        const char* name;
        std::set<int> refusedAddItems;
        std::set<std::string> refusedCommands;
        bool programGroup, startupGroup;
        bool result;
        std::size_t addItemsSent;
    };
    // The last number counts AddItem commands sent, the refused one included: with five items and
    // the third refused, it is 3. In the last case the group stops after 2 and Startup adds 1,
    // which makes 3 again, and the result is true although the group is incomplete.
    const Case cases[] = {
        {"third AddItem refused", {3}, {}, true, false, false, 3},
        {"ShowGroup refused", {}, {"[ShowGroup("}, true, false, false, 0},
        {"CreateGroup's answer is not looked at", {}, {"[CreateGroup(My"}, true, false, true, 5},
        {"ReplaceItem's answer is not looked at", {}, {"[ReplaceItem("}, true, false, true, 5},
        {"Startup CreateGroup refused", {}, {"[CreateGroup(Startup"}, false, true, false, 0},
        // The Startup part runs after a failed group; its answer becomes the result.
        {"group fails, Startup succeeds", {2}, {}, true, true, true, 3},
    };
    for (const Case& c : cases) {
        RecordingConversation conversation;
        conversation.refusedAddItems = c.refusedAddItems;
        conversation.refusedCommands = c.refusedCommands;
        bool result =
            sendGroupCommands(conversation, sampleInfo(5), {"/t", c.programGroup, c.startupGroup, "", ""});
        EXPECT_EQ(result, c.result) << c.name;
        std::size_t addItems = 0;
        for (const std::string& command : conversation.sent)
            addItems += command.starts_with("[AddItem(") ? 1 : 0;
        EXPECT_EQ(addItems, c.addItemsSent) << c.name;
    }
}

TEST(ProgramGroup, AGroupNameGivenReplacesTheFilesOne) {
    RecordingConversation conversation;
    // Only the name is replaced; the group file still comes from the setup information. Without
    // items, creating and showing the group is enough for success.
    EXPECT_TRUE(sendGroupCommands(conversation, sampleInfo(0), {"/t", true, false, "", "Other"}));
    EXPECT_EQ(conversation.sent,
              (std::vector<std::string>{"[CreateGroup(Other,tools.grp)]", "[ShowGroup(Other,1)]"}));
}

} // namespace
} // namespace tarv::test
