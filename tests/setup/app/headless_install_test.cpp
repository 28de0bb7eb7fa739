// The installer's dialogs, headless: the flow with the real dialog classes on an offscreen
// display, the user's answers scripted.
#include "platform/ui/control_class.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "setup/app/dialog_front_end.h"
#include "setup/app/meter_loader.h"
#include "setup/app/setup_dialogs.h"
#include "setup/app/setup_resources.h"
#include "setup/flow/initial_password.h"
#include "setup/flow/install_flow.h"
#include "setup/flow/setup_strings.h"
#include "setup/meter/meter.h"
#include "tests/platform/ui/qt_test_app.h"
#include "tests/setup/app/distribution_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>

namespace tarv::test {

using namespace tarv::setup;
namespace {

using test::TwoDiskDistribution;

// Free space as the test says, then the real answer.
class SeamedSystem final : public InstallSystem {
  public:
    // Used up from the front, one for each question; once empty, the real system is asked.
    std::deque<std::uint64_t> freeAnswers;
    std::vector<std::string> freeAsked;
    // Copies to a name ending so fail this many times with the given result.
    std::string failing;
    // Returned in place of a copy for as long as failures is above zero.
    CopyResult failure = CopyResult::DestinationFailed;
    int failures = 0;
    CopyResult copyFile(const std::string& from, const std::string& to) override {
        // The slash in front makes the whole last name match, so "tool" fits bin/tool but not a
        // file called mytool. A failing call returns before copying and lowers the count, so with
        // failures at 1 the second attempt is a real copy.
        if (!failing.empty() && to.ends_with("/" + failing) && failures > 0) {
            --failures;
            return failure;
        }
        return InstallSystem::copyFile(from, to);
    }
    Result<std::uint64_t> freeKilobytes(const std::string& path) override {
        // Noted before the answer is chosen, so questions passed on to the real system are listed
        // as well.
        freeAsked.push_back(path);
        if (freeAnswers.empty())
            return InstallSystem::freeKilobytes(path);
        std::uint64_t answer = freeAnswers.front();
        freeAnswers.pop_front();
        return answer;
    }
};

// Creates nothing and counts the requests, so a test can check that cleared group boxes lead to
// none.
class NoGroups final : public ProgramGroupCreator {
  public:
    int calls = 0;
    bool createGroups(const SetupInfo&, const WelcomeAnswer&, Manifest&) override {
        ++calls;
        return false;
    }
};

// Sets up the real install flow with its outer edges replaced. The flow talks to a DialogFrontEnd,
// which shows its dialogs through the scripted layer on top of Qt, and a test queues the answers
// to dialogs and boxes before it starts the flow.
class HeadlessInstall : public ::testing::Test {
  protected:
    // The Qt layer is given the same class registry the meter library works with, so the progress
    // dialog can contain a meter control.
    HeadlessInstall() : meter(classes), passwords(dist.path("data")) {
        offscreenApp();
        qt.setControlClasses(&classes);
    }

    // Runs one installation from the fixture's own distribution. The dialog and box answers must
    // be queued beforehand, as the call returns when the flow is over.
    FlowOutcome run(bool showMissingSource = false) {
        DialogFrontEnd frontEnd(scripted, "/work", "/home/user");
        // Lets an event callback reach the progress window while the flow runs. It is cleared
        // again before the front end goes out of scope, so that callbacks do not follow a dangling
        // pointer.
        frontEndSeen = &frontEnd;
        FlowSettings settings{dist.disk1(), dist.path("system"), showMissingSource,
                              dist.path("data/tarvex-setup.installations")};
        InstallFlow flow(frontEnd, system, meter, groups, passwords, settings);
        FlowOutcome outcome = flow.run();
        frontEndSeen = nullptr;
        return outcome;
    }

    // The welcome dialog answered with a destination and both group boxes cleared.
    std::function<int(ui::DialogWindow&)> welcomeWith(std::string destination) {
        // The destination is captured by value because the handler runs after this function has
        // returned. The -1 leaves the dialog's result to the click: a dialog clicked OK this way
        // ends with IDOK.
        return [destination](ui::DialogWindow& window) {
            window.setText(IDC_DESTINATION, destination);
            window.setChecked(IDC_PROGRAM_GROUP, false);
            window.setChecked(IDC_STARTUP_GROUP, false);
            // The password field is left empty, so this click brings up a confirmation box that
            // the test has to allow for.
            window.click(ui::IDOK);
            return -1;
        };
    }

    // The order of these members matters: the meter is built from classes, passwords from dist and
    // scripted from qt, so those three must come first.
    TwoDiskDistribution dist;
    ui::ControlClasses classes;
    ui::QtUi qt;
    ui::ScriptedUi scripted{&qt};
    SeamedSystem system;
    DlopenMeterLibrary meter;
    NoGroups groups;
    InitialPasswordStore passwords;
    DialogFrontEnd* frontEndSeen = nullptr;
};

// The first free space answer is below the 500K needed, which sends the user back to the welcome
// dialog. The second round goes through, copies from disk 1 and then asks for disk 2.
TEST_F(HeadlessInstall, InstallsTwoDisksAfterTooLittleSpace) {
    // A single answer: the check after the second welcome finds the queue empty and gets the real
    // free space.
    system.freeAnswers = {400};
    std::vector<std::string> welcomeDirectories;
    std::string insertDiskLabel, insertDiskSource;
    // The count is compared as a difference, so beeps from before the run do not matter.
    int beepsBefore = scripted.beeps();
    scripted.answerModal([&](ui::DialogWindow& window) {
        EXPECT_EQ(window.caption(), "Tarvex Plus");
        EXPECT_TRUE(window.isChecked(IDC_PROGRAM_GROUP));
        EXPECT_TRUE(window.isChecked(IDC_STARTUP_GROUP));
        welcomeDirectories.push_back(window.text(IDC_DESTINATION));
        EXPECT_TRUE(window.isEnabled(ui::IDOK));
        // OK follows the destination field as it changes, being disabled just while the field is
        // empty.
        window.setText(IDC_DESTINATION, "");
        EXPECT_FALSE(window.isEnabled(ui::IDOK));
        window.setText(IDC_DESTINATION, "x");
        EXPECT_TRUE(window.isEnabled(ui::IDOK));
        window.setText(IDC_DESTINATION, dist.destination());
        window.click(ui::IDOK);
        return -1;
    });
    scripted.answerModal([&](ui::DialogWindow& window) {
        welcomeDirectories.push_back(window.text(IDC_DESTINATION));
        return welcomeWith(dist.destination())(window);
    });
    // Third dialog of the run, asking for disk 2. Its fields are copied out here because the
    // window is gone by the time they are checked.
    scripted.answerModal([&](ui::DialogWindow& window) {
        insertDiskLabel = window.text(IDC_DISK_LABEL);
        insertDiskSource = window.text(IDC_SOURCE);
        window.setText(IDC_SOURCE, dist.disk2());
        window.click(ui::IDOK);
        return -1;
    });
    EXPECT_EQ(run(), FlowOutcome::Installed);

    std::vector<std::string> texts = scripted.boxTexts();
    // In order: the password confirmation, the lack of space, the confirmation for the second
    // welcome, and the success message.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1], "Drive /: contains 400K of free disk space.\nSetup requires a minimum of 500K.\n"
                        "Please select another drive.");
    EXPECT_EQ(texts[3], "Setup has installed Tarvex Plus successfully.");
    EXPECT_EQ(scripted.boxes()[3].caption, "Setup");
    EXPECT_EQ(scripted.boxes()[0].caption, "Tarvex Plus For Windows");
    // The welcome dialog starts afresh: the directory field shows DefDir again.
    EXPECT_EQ(welcomeDirectories, (std::vector<std::string>{dist.destination(), dist.destination()}));
    EXPECT_EQ(insertDiskLabel, "Tarvex Plus Disk 2");
    // The dialog offers the directory in use so far, with a slash at its end.
    EXPECT_EQ(insertDiskSource, dist.disk1() + "/");
    EXPECT_EQ(scripted.beeps(), beepsBefore + 1);
    // The first welcome left both group boxes ticked, but the flow started over after it; the
    // second answer, with both cleared, is the one that counts.
    EXPECT_EQ(groups.calls, 0);

    for (const char* name : {"readme.txt", "bin/tool", "share/help/help.html"}) {
        struct stat info {};
        ASSERT_EQ(::stat((dist.destination() + "/" + name).c_str(), &info), 0) << name;
        // Installed files carry the time of their source, not the time of copying.
        EXPECT_EQ(info.st_mtim.tv_sec, test::kSourceTime) << name;
    }
    struct stat tool {};
    ASSERT_EQ(::stat((dist.destination() + "/bin/tool").c_str(), &tool), 0);
    EXPECT_EQ(tool.st_mode & 0777, 0755u);
    EXPECT_FALSE(std::filesystem::exists(dist.destination() + "/missing.txt"));
    EXPECT_EQ(tarv::test::readText(dist.destination() + "/share/help/help.html"), "<p>help</p>\n");
    // No password typed: no password file.
    EXPECT_FALSE(std::filesystem::exists(dist.path("data/tarvex.ud1")));
    EXPECT_TRUE(std::filesystem::exists(dist.destination() + "/tarvex-setup.manifest"));
    // The meter is released once copying is over.
    EXPECT_FALSE(classes.isRegistered("meter"));
}

// Answering No to the cancel question lets copying go on from where it was, and answering Yes ends
// it before the next item without removing what was copied.
TEST_F(HeadlessInstall, CancelAnsweredNoGoesOnAndYesStops) {
    scripted.answerModal(welcomeWith(dist.destination()));
    // Confirmation OK, then the cancel question No, then Yes, then 1006.
    scripted.answerBoxes({ui::IDOK, ui::IDNO, ui::IDYES, ui::IDOK});
    std::vector<unsigned> positions;
    int presses = 0;
    // The callback also runs at times when nothing is being copied, so it first checks that a
    // progress window exists and shows the copying status.
    scripted.onProcessEvents([&] {
        ui::DialogWindow* progress = frontEndSeen ? frontEndSeen->progressWindow() : nullptr;
        if (!progress || progress->text(IDC_STATUS_FIRST) != "Copying files...")
            return;
        // The meter is read before Cancel is pressed, so each value is the number of items done so
        // far: 0, 1 and then 2.
        positions.push_back(
            static_cast<unsigned>(progress->sendControlMessage(IDC_METER, meter::MTM_GETPOS, 0, 0)));
        // Cancel before the first file (answered No) and before the skipped one (Yes).
        if (positions.size() == 1 || positions.size() == 3) {
            ++presses;
            progress->click(ui::IDCANCEL);
        }
    });
    // A cancel during copying gives Failed, since files are already in place. A cancel while the
    // directory tree is being made gives Cancelled instead.
    EXPECT_EQ(run(), FlowOutcome::Failed);
    EXPECT_EQ(presses, 2);
    std::vector<std::string> texts = scripted.boxTexts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1], "Setup has not completed installing Tarvex Plus.\nAre you sure you want to cancel?");
    EXPECT_EQ(texts[2], texts[1]);
    EXPECT_EQ(texts[3],
              "Tarvex Plus has not been successfully installed.\nYou must run Setup again before using "
              "Tarvex Plus.");
    // The question has an owner window rather than standing alone.
    EXPECT_NE(scripted.boxes()[1].owner, 0);
    // Yes stops at the next item: the two files before it stay.
    EXPECT_EQ(positions, (std::vector<unsigned>{0, 1, 2}));
    EXPECT_TRUE(std::filesystem::exists(dist.destination() + "/readme.txt"));
    EXPECT_TRUE(std::filesystem::exists(dist.destination() + "/bin/tool"));
    EXPECT_FALSE(std::filesystem::exists(dist.destination() + "/share/help/help.html"));
}

// With showMissingSource on, a box names the missing file before the dialog asks for its disk.
// Cancelling that dialog leads to the same cancel question as on the progress window, and Yes ends
// the run as failed.
TEST_F(HeadlessInstall, MissingSourceAsksForItsDiskAfterTheMessage) {
    scripted.answerModal(welcomeWith(dist.destination()));
    scripted.answerModal([](ui::DialogWindow& window) {
        // An empty source disables OK, as an empty destination does in the welcome dialog.
        window.setText(IDC_SOURCE, "");
        EXPECT_FALSE(window.isEnabled(ui::IDOK));
        window.click(ui::IDCANCEL);
        return -1;
    });
    // Confirmation, the -msg box, then cancel Yes and 1006.
    scripted.answerBoxes({ui::IDOK, ui::IDOK, ui::IDYES, ui::IDOK});
    EXPECT_EQ(run(/*showMissingSource=*/true), FlowOutcome::Failed);
    ASSERT_EQ(scripted.boxes().size(), 4u);
    // The caption holds the message and the text holds just the path.
    EXPECT_EQ(scripted.boxes()[1].caption, "Cannot find source file: ");
    EXPECT_EQ(scripted.boxes()[1].text, dist.disk1() + "/share/help/help.html");
    EXPECT_EQ(scripted.boxes()[1].modality(), ui::BoxModality::System);
}

// Both ways out of a copy error that do not end the installation lead to another attempt: Retry
// directly, and Cancel once the question after it is answered No.
TEST_F(HeadlessInstall, RetryCopiesAgainAndCancelAnsweredNoToo) {
    struct Case {
        CopyResult failure;
        std::initializer_list<int> answers; // after the password confirmation
        const char* firstText;
    };
    const Case cases[] = {
        {CopyResult::DestinationFailed,
         {ui::IDRETRY},
         "Cannot create destination file.\nTry again or cancel Setup."},
        {CopyResult::NoMemory,
         {ui::IDCANCEL, ui::IDNO},
         "Insufficient memory to copy file.\nClose another application or cancel Setup."},
    };
    for (const Case& c : cases) {
        // A new distribution for each case, so a bin/tool installed by the case before cannot
        // satisfy the check at the end.
        TwoDiskDistribution fresh;
        system.failing = "tool";
        system.failure = c.failure;
        // Just the first attempt fails, so the installation can finish only if the file is tried a
        // second time.
        system.failures = 1;
        // Empties the list of shown boxes, so that index 1 is the copy error in each round.
        scripted.clearBoxes();
        scripted.answerModal(welcomeWith(fresh.destination()));
        scripted.answerModal([&](ui::DialogWindow& window) {
            window.setText(IDC_SOURCE, fresh.disk2());
            window.click(ui::IDOK);
            return -1;
        });
        // Answers are used in the order they are queued, so the password confirmation has to come
        // before those for the copy error.
        scripted.answerBox(ui::IDOK);
        for (int answer : c.answers)
            scripted.answerBox(answer);
        // The flow is put together here because run() is tied to the fixture's own distribution.
        DialogFrontEnd frontEnd(scripted, "/work", "/home/user");
        FlowSettings settings{fresh.disk1(), fresh.path("system"), false,
                              fresh.path("data/tarvex-setup.installations")};
        InstallFlow flow(frontEnd, system, meter, groups, passwords, settings);
        EXPECT_EQ(flow.run(), FlowOutcome::Installed);
        // A lower bound, because the Cancel case shows one box more than the Retry case.
        ASSERT_GE(scripted.boxes().size(), 2u);
        EXPECT_EQ(scripted.boxes()[1].text, c.firstText);
        EXPECT_EQ(scripted.boxes()[1].buttons(), ui::BoxButtons::RetryCancel);
        EXPECT_TRUE(std::filesystem::exists(fresh.destination() + "/bin/tool"));
    }
}

// A tree that is not made sends the user back to the welcome dialog, also when the file asks
// for no space at all, and nothing is copied into it.
TEST_F(HeadlessInstall, ATreeNotMadeReturnsToTheWelcomeDialog) {
    // The tree can fail to be made because the user cancels, or because a file stands where a
    // directory is needed.
    enum class Stop { Cancelled, DirectoryInTheWay };
    struct Case {
        const char* name;
        Stop stop;
        const char* spaceNeeded;
    };
    const Case cases[] = {
        {"cancelled", Stop::Cancelled, "500"},
        {"cancelled, no space needed", Stop::Cancelled, "0"},
        {"1004", Stop::DirectoryInTheWay, "500"},
        {"1004, no space needed", Stop::DirectoryInTheWay, "0"},
    };
    for (const Case& c : cases) {
        TwoDiskDistribution fresh;
        std::string inf = tarv::test::readText(fresh.disk1() + "/SETUP.INF");
        // The 15 characters replaced are exactly "SpaceNeeded=500"; with "0" the line becomes
        // "SpaceNeeded=0".
        inf.replace(inf.find("SpaceNeeded=500"), 15, std::string("SpaceNeeded=") + c.spaceNeeded);
        test::writeWithTime(fresh.disk1() + "/SETUP.INF", inf);
        if (c.stop == Stop::DirectoryInTheWay)
            test::writeWithTime(fresh.destination() + "/bin", "a file where a directory goes");
        scripted.clearBoxes();
        int welcomes = 0;
        // Counts the welcome dialogs: the first is answered OK, and the second is cancelled to end
        // the flow. A count of 2 therefore proves the return to the start.
        scripted.answerModal([&](ui::DialogWindow& window) {
            ++welcomes;
            return welcomeWith(fresh.destination())(window);
        });
        scripted.answerModal([&](ui::DialogWindow& window) {
            ++welcomes;
            window.click(ui::IDCANCEL);
            return -1;
        });
        // The password confirmation, then the cancel question or 1004.
        scripted.answerBoxes({ui::IDOK, c.stop == Stop::Cancelled ? ui::IDYES : ui::IDOK});
        // Any box beyond them gives up, so that a flow that goes on copying ends too.
        scripted.onBox([](const ui::MessageBox& box) {
            // A Yes/No box has no Cancel button, so giving up there takes a Yes. The mask leaves
            // just the button type from the style bits.
            return (box.style & ui::MB_TYPEMASK) == ui::MB_YESNO ? ui::IDYES : ui::IDCANCEL;
        });
        // Keeps the callback from pressing Cancel again on later calls while the same status is
        // still showing.
        bool pressed = false;
        // Declared ahead of the callback, which refers to it directly; frontEndSeen is set by
        // run() alone and stays null here.
        DialogFrontEnd frontEnd(scripted, "/work", "/home/user");
        scripted.onProcessEvents([&] {
            ui::DialogWindow* progress = frontEnd.progressWindow();
            if (c.stop != Stop::Cancelled || pressed || !progress ||
                progress->text(IDC_STATUS_FIRST) != "Creating destination directory tree...")
                return;
            pressed = true;
            progress->click(ui::IDCANCEL);
        });
        FlowSettings settings{fresh.disk1(), fresh.path("system"), false,
                              fresh.path("data/tarvex-setup.installations")};
        InstallFlow flow(frontEnd, system, meter, groups, passwords, settings);
        // The outcome comes from cancelling the second welcome dialog, so it is the same for both
        // kinds of stop.
        EXPECT_EQ(flow.run(), FlowOutcome::Cancelled) << c.name;
        // The callbacks refer to variables of this round, so they are removed before those go out
        // of scope.
        scripted.onProcessEvents({});
        scripted.onBox({});
        EXPECT_EQ(welcomes, 2) << c.name;
        // Exactly the confirmation and the box for the stop. A third would mean that the flow had
        // gone on to copying.
        ASSERT_EQ(scripted.boxes().size(), 2u) << c.name;
        const ui::MessageBox& stop = scripted.boxes()[1];
        if (c.stop == Stop::Cancelled) {
            EXPECT_EQ(stop.text, setupString(IDS_CONFIRM_CANCEL)) << c.name;
        } else {
            EXPECT_EQ(stop.text, "The " + fresh.destination() +
                                     "/bin directory cannot be created.\nEnter another directory or try "
                                     "another drive.")
                << c.name;
        }
        EXPECT_EQ(stop.caption, "Setup") << c.name;
        EXPECT_NE(stop.owner, 0) << c.name << ": owned by the progress dialog";
        EXPECT_FALSE(std::filesystem::exists(fresh.destination() + "/readme.txt")) << c.name;
    }
}

// Cancel in the password confirmation returns to the same open dialog with its fields as typed, so
// the user can add a password and press OK again.
TEST_F(HeadlessInstall, PasswordConfirmationCancelKeepsTheDialog) {
    std::vector<std::string> seen;
    scripted.answerModal([&](ui::DialogWindow& window) {
        window.setText(IDC_NAME, "Ada");
        // The field keeps this text unchanged. It is resolved later, when "sub/.." drops out and
        // /work goes in front, giving /work/tarvex for the free space check.
        window.setText(IDC_DESTINATION, "sub/../tarvex");
        window.click(ui::IDOK); // empty password: Cancel in the confirmation
        EXPECT_FALSE(window.isEnabled(ui::IDOK) && window.isEnded());
        seen.push_back(window.text(IDC_NAME));
        seen.push_back(window.text(IDC_DESTINATION));
        window.setText(IDC_PASSWORD, "secret");
        window.click(ui::IDOK); // OK
        return -1;
    });
    scripted.answerBoxes({ui::IDCANCEL, ui::IDOK});
    system.freeAnswers = {0};
    // SpaceNeeded is 500; the 0K answer sends the flow back, and the next welcome is cancelled.
    EXPECT_EQ(run(), FlowOutcome::Cancelled);
    EXPECT_EQ(seen, (std::vector<std::string>{"Ada", "sub/../tarvex"}));
    ASSERT_GE(scripted.boxes().size(), 3u);
    // The confirmation has a Stop icon for an empty password and an Information icon once one has
    // been typed.
    EXPECT_EQ(scripted.boxes()[0].icon(), ui::BoxIcon::Stop);
    EXPECT_EQ(scripted.boxes()[1].icon(), ui::BoxIcon::Information);
    // Typed without a leading slash: qualified with the current directory.
    EXPECT_EQ(system.freeAsked, (std::vector<std::string>{"/work/tarvex"}));
    // Searching backwards from position 0 can match just at the start, so this checks the
    // beginning of the text.
    EXPECT_EQ(scripted.boxes()[2].text.rfind("Drive /: contains 0K", 0), 0u);
}

// A directory is typed in full up to the longest path Linux has, and cut beyond it.
TEST_F(HeadlessInstall, DirectoryFieldsTakeAPathAsLongAsLinuxAllows) {
    // The path is one slash and length - 1 letters, so it has exactly the given length. At the
    // limit it must come back whole, and at one more it must lose its last letter.
    for (std::size_t length : {kDirectoryLength, kDirectoryLength + 1}) {
        std::string path = "/" + std::string(length - 1, 'd');
        std::string expected = path.substr(0, kDirectoryLength);

        // The dialogs are created and run directly, without the flow, so what they return can be
        // read from the objects behind them.
        WELCOMEDLGPROC welcome(scripted, {"T", "", "/work", "/home/user"});
        std::unique_ptr<ui::DialogWindow> welcomeWindow =
            scripted.createDialog(welcomeTemplate(), welcome, 0);
        ASSERT_TRUE(welcomeWindow);
        scripted.answerModal([&](ui::DialogWindow& window) {
            window.setText(IDC_DESTINATION, path);
            window.click(ui::IDOK);
            return -1;
        });
        // For the confirmation that follows the empty password.
        scripted.answerBox(ui::IDOK);
        EXPECT_EQ(scripted.runModal(*welcomeWindow), ui::IDOK) << length;
        EXPECT_EQ(welcome.answer().destination, expected) << length;

        // Here the long path is passed in as the starting source rather than typed, so the cut has
        // to happen when the field is filled.
        INSERTDISKDLGPROC insertDisk(scripted, "T", "Disk 2", path);
        std::unique_ptr<ui::DialogWindow> diskWindow =
            scripted.createDialog(insertDiskTemplate(), insertDisk, 0);
        ASSERT_TRUE(diskWindow);
        std::string shown;
        scripted.answerModal([&](ui::DialogWindow& window) {
            shown = window.text(IDC_SOURCE);
            window.click(ui::IDOK);
            return -1;
        });
        EXPECT_EQ(scripted.runModal(*diskWindow), ui::IDOK) << length;
        EXPECT_EQ(shown, expected) << length;
        // The shortened path is also what the dialog hands back, in agreement with what the field
        // showed.
        EXPECT_EQ(insertDisk.sourceDirectory(), expected) << length;
    }
}

} // namespace
} // namespace tarv::test
