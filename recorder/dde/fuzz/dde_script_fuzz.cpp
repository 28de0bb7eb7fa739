// Feeds arbitrary texts to the DDE script scanner and menu item texts to the Paste match. The
// text lives in a block of exactly its length, so any read past its end is caught.
#include "recorder/dde/dde_script.h"
#include "recorder/dde/paste_command.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tarv::rec;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void checkArgument(const std::string& argument) {
    check(argument.size() <= kDdeArgumentLimit);
    check(argument.find_first_of(" \t\r\n") == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> bytes(new char[size]);
    if (size)
        std::memcpy(bytes.get(), data, size);
    const std::string_view text(bytes.get(), size);

    const DdeScript script = scanDdeScript(text);
    check(script.commands.size() <= size / 4);
    for (const DdeCommand& command : script.commands) {
        const bool takesArguments = command.keyword == DdeKeyword::Request ||
                                    command.keyword == DdeKeyword::Poke ||
                                    command.keyword == DdeKeyword::Execute;
        if (!takesArguments)
            check(command.service.empty() && command.topic.empty() && command.item.empty());
        checkArgument(command.service);
        checkArgument(command.topic);
        checkArgument(command.item);
    }

    for (std::size_t limit : {std::size_t{0}, std::size_t{3}, size / 2}) {
        const std::string_view cut = cutText(text, limit);
        check(cut.size() <= limit || cut.size() == text.size());
        check(text.substr(0, cut.size()) == cut);
        check(text.size() <= limit || cut.size() + 3 >= limit);
    }
    isPasteItemText(text);
    return 0;
}
