/*
 * Finds message texts by number in a fixed table and puts arguments into them. The public text
 * functions fetch their format through setupString and pass it to fill with the arguments in the
 * order of the conversions. Nothing compares the two, so a changed table text and its argument
 * list have to be kept in step by hand.
 */
#include "setup/flow/setup_strings.h"

#include <initializer_list>

namespace tarv::setup {

namespace {

struct SetupString {
    int number;
    std::string_view text;
};

// Searched from the top, so the order of entries is free, but a number listed twice would yield
// its first text. The texts are literals, so the views handed out stay valid while the program
// runs.
constexpr SetupString kStrings[] = {
    {IDS_NO_METER, "Setup cannot find the METER.DLL file.\nPlease verify the distribution diskette."},
    {IDS_NO_MEMORY, "Insufficient memory to run Setup.\nClose some applications and try again."},
    {IDS_NO_SETUP_INFO, "The %s file cannot be found.\nPlease verify the distribution diskette."},
    {IDS_LOW_DISK_SPACE, "Drive %c: contains %ldK of free disk space.\nSetup requires a minimum of "
                         "%ldK.\nPlease select another drive."},
    {IDS_NO_DIRECTORY, "The %s directory cannot be created.\nEnter another directory or try another drive."},
    {IDS_CONFIRM_CANCEL, "Setup has not completed installing Tarvex Plus.\nAre you sure you want to cancel?"},
    {IDS_NOT_INSTALLED, "Tarvex Plus has not been successfully installed.\nYou must run Setup again before "
                        "using Tarvex Plus."},
    {IDS_INSTALLED_WITH_GROUP, "Setup has installed Tarvex Plus successfully\nand added the application(s) "
                               "to the Program Manager."},
    {IDS_INSTALLED_WITHOUT_GROUP, "Setup has installed Tarvex Plus successfully\nbut could not add the "
                                  "application(s) to the Program Manager."},
    {IDS_COPY_NO_MEMORY, "Insufficient memory to copy file.\nClose another application or cancel Setup."},
    {IDS_NO_DESTINATION_FILE, "Cannot create destination file.\nTry again or cancel Setup."},
    {IDS_INSTALLED, "Setup has installed Tarvex Plus successfully."},
};

// Fills the conversions of a table text (%s, %c, %ld) in order with ready-made texts.
std::string fill(std::string_view format, std::initializer_list<std::string> arguments) {
    std::string text;
    auto argument = arguments.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Once the arguments are used up, a '%' is copied like any other character.
        if (format[i] != '%' || argument == arguments.end()) {
            text += format[i];
            continue;
        }
        std::string_view rest = format.substr(i + 1);
        std::size_t length = rest.starts_with("ld") ? 2 : 1;
        // The inserted text is not scanned again, so a '%' in a path stays as it is.
        text += *argument++;
        // Lands on the last character of the conversion, and the loop steps past it: "%ldK" with
        // "500" becomes "500K".
        i += length;
    }
    return text;
}

} // namespace

std::string_view setupString(int number) {
    for (const SetupString& entry : kStrings) {
        if (entry.number == number)
            return entry.text;
    }
    return {};
}

std::string setupInfoNotFoundText(std::string_view path) {
    return fill(setupString(IDS_NO_SETUP_INFO), {std::string(path)});
}

std::string directoryNotCreatedText(std::string_view directory) {
    return fill(setupString(IDS_NO_DIRECTORY), {std::string(directory)});
}

std::string lowDiskSpaceText(char drive, std::uint64_t freeKilobytes, std::uint64_t neededKilobytes) {
    // Free space comes before needed space, as in the table text; swapped arguments would still
    // compile and give a wrong message.
    return fill(setupString(IDS_LOW_DISK_SPACE),
                {std::string(1, drive), std::to_string(freeKilobytes), std::to_string(neededKilobytes)});
}

} // namespace tarv::setup
