/*
 * Scans the whole script before running any of it, then takes the commands in order with one Run
 * on the stack, so neither the data nor the report setting carries over to the next script.
 * Request, poke and execute go through transact, which returns after a failure so that the loop
 * can go on with the next command.
 */
#include "recorder/dde/dde_script_player.h"

#include "recorder/dde/dde_script.h"
#include "recorder/dde/paste_command.h"

#include <cstdio>
#include <string>

namespace tarv::rec {

struct DdeScriptPlayer::Run {
    Hwnd target = 0;
    std::string currentData;
    // Flipped by each report command, so a second one turns the messages off again.
    bool reporting = false;
};

namespace {

// Replaces the data, never appends. A 600-byte answer without a NUL is cut to min(500, 1023) = 500
// bytes, or a little less where a character would be split; one that starts with a NUL leaves the
// data empty.
void setCurrentData(std::string& currentData, std::string_view text, std::size_t limit) {
    // The data ends at its first NUL, as text does.
    text = text.substr(0, text.find('\0'));
    currentData = std::string(cutText(text, std::min(limit, kDdeCurrentDataLimit)));
}

std::string failure(const char* format, const DdeCommand& command) {
    // Three arguments of 127 bytes and the longest format's own 25 characters make 406, which
    // fits. The connect format takes only two of the arguments; printf ignores the surplus one.
    char message[512];
    std::snprintf(message, sizeof message, format, command.service.c_str(), command.topic.c_str(),
                  command.item.c_str());
    return message;
}

// Other programs run by themselves meanwhile; nothing queued for this program is dispatched
// between attempts, so the script stays a single step of its caller.
template <typename Attempt> bool tryRepeatedly(Attempt attempt) {
    for (int i = 0; i < kDdeAttempts; ++i) {
        if (attempt())
            return true;
    }
    return false;
}

} // namespace

DdeScriptPlayer::DdeScriptPlayer(dde::ClientFactory& dde, ui::Ui& ui) : m_dde(dde), m_ui(ui) {}

void DdeScriptPlayer::report(const Run& run, const std::string& text, const char* caption) {
    if (run.reporting)
        ui::messageBox(m_ui, 0, text, caption, ui::MB_OK);
}

void DdeScriptPlayer::runScript(std::string_view script, Hwnd targetWnd) {
    const DdeScript commands = scanDdeScript(script);
    Run run;
    run.target = targetWnd;
    for (const DdeCommand& command : commands.commands) {
        switch (command.keyword) {
        case DdeKeyword::Debug:
            if (run.currentData.empty())
                ui::messageBox(m_ui, 0, "There is no current data", nullptr, ui::MB_OK);
            else
                ui::messageBox(m_ui, 0, run.currentData, "DDE", ui::MB_OK);
            break;
        case DdeKeyword::Request:
        case DdeKeyword::Poke:
        case DdeKeyword::Execute:
            transact(command, run);
            break;
        case DdeKeyword::Clipboard:
            if (!run.currentData.empty())
                m_ui.setClipboardText(run.currentData);
            break;
        case DdeKeyword::Report:
            run.reporting = !run.reporting;
            break;
        case DdeKeyword::Paste:
            if (!run.currentData.empty()) {
                // The clipboard must be filled first, because the target's Paste takes its text
                // from there.
                m_ui.setClipboardText(run.currentData);
                invokePasteCommand(m_ui, run.target);
            }
            break;
        }
    }
    // Tested after the loop: the commands read before the error have already run, and the box
    // depends on the report setting they left.
    if (commands.parseError)
        report(run, "Error in running DDE macro.");
}

void DdeScriptPlayer::transact(const DdeCommand& command, Run& run) {
    // The client instance and the conversation last for this command only.
    auto client = m_dde.initialize();
    if (!client) {
        report(run, command.service, "DDE Initialize Failed");
        return;
    }
    // Declared after the client, so it is destroyed before the client it came from.
    auto conversation = (*client)->connect(command.service, command.topic, dde::kTransactionTimeout);
    if (!conversation) {
        report(run, failure("DDE Connect Failed for %s %s", command));
        return;
    }
    dde::Conversation& server = **conversation;
    switch (command.keyword) {
    case DdeKeyword::Request: {
        // A failed request leaves the earlier data in place, and a later poke would send that.
        auto text = server.request(command.item, dde::kTransactionTimeout);
        if (text)
            setCurrentData(run.currentData, *text, kDdeRequestLimit);
        else
            report(run, failure("DDE Request Failed for %s %s %s", command));
        break;
    }
    case DdeKeyword::Poke:
        if (run.currentData.empty()) {
            report(run, "No data for _DDEPoke");
            break;
        }
        if (!tryRepeatedly(
                [&] { return server.poke(command.item, run.currentData, dde::kTransactionTimeout).ok(); }))
            report(run, failure("DDE Poke Failed for %s %s %s", command));
        break;
    case DdeKeyword::Execute:
        // Unlike poke, execute also runs with empty data, which it passes along with the item.
        if (!tryRepeatedly(
                [&] { return server.execute(command.item, run.currentData, dde::kTransactionTimeout).ok(); }))
            report(run, failure("DDE Request Failed for %s %s %s", command));
        break;
    default:
        break;
    }
}

} // namespace tarv::rec
