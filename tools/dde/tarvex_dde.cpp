// tarvex-dde: one transaction with a data-exchange server, for scripts. The answer goes to
// standard output; a failure is reported on standard error with exit status 1, usage errors
// with 2. Every wait is bounded by the time-out, so the program never hangs.
#include "platform/dde/dbus/session_bus_client.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: tarvex-dde [--timeout MS] request SERVICE TOPIC ITEM\n"
    "       tarvex-dde [--timeout MS] poke SERVICE TOPIC ITEM DATA\n"
    "       tarvex-dde [--timeout MS] execute SERVICE TOPIC COMMAND [ITEM]\n"
    "\n"
    "Talks to a server of SERVICE about TOPIC on the D-Bus session bus: request prints the\n"
    "item's text, poke gives the item DATA, execute sends COMMAND.\n"
    "A SERVICE with a dot is a bus name of any session-bus program: TOPIC is then an object\n"
    "path, ITEM interface.property (request reads it, poke sets it) and, for execute,\n"
    "interface.method, called with COMMAND as its one string argument.\n"
    "\n"
    "  --timeout MS  wait at most MS milliseconds for each answer (default 10000)\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 done (a request's answer on standard output), 1 no server answered or the\n"
    "transaction failed, 2 wrong usage.\n";

// Prints the whole usage text after the message, on standard error, so a script that captures
// standard output does not take it for an answer.
int usageError(const std::string& message) {
    std::fprintf(stderr, "tarvex-dde: %s\n%s", message.c_str(), kUsage);
    return 2;
}

int failed(const tarv::Error& error) {
    std::fprintf(stderr, "tarvex-dde: %s\n", error.message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The views point into argv, which outlives them, so nothing is copied.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    tarv::dde::Timeout timeout = tarv::dde::kTransactionTimeout;
    // Options are taken from the front until the first word without "--". Later words are operands
    // whatever they look like, so poke can send DATA such as "--x".
    while (!args.empty() && args.front().starts_with("--")) {
        const std::string_view option = args.front();
        args.erase(args.begin());
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("tarvex-dde (Tarvex Plus) %s\n", TARVEX_VERSION);
            return 0;
        }
        if (option != "--timeout" || args.empty())
            return usageError("unknown option " + std::string(option));
        unsigned ms = 0;
        const std::string_view value = args.front();
        // from_chars accepts no spaces and no sign for an unsigned number. Comparing end with the
        // end of the word refuses "10s", where it would stop after 10, and ec refuses a number too
        // large for unsigned.
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
        if (ec != std::errc() || end != value.data() + value.size() || ms == 0)
            return usageError("the time-out must be a number of milliseconds above 0");
        timeout = tarv::dde::Timeout(ms);
        args.erase(args.begin());
    }
    if (args.empty())
        return usageError("no transaction given");
    const std::string_view kind = args.front();
    // args is not empty here, so the subtraction can't wrap around.
    const std::size_t operands = args.size() - 1;
    // The count is checked before any bus traffic, and the indexes used below rely on it: args[3]
    // exists for all three kinds and args[4] when there are four operands.
    const bool fits = (kind == "request" && operands == 3) || (kind == "poke" && operands == 4) ||
                      (kind == "execute" && (operands == 3 || operands == 4));
    if (!fits)
        return usageError(kind == "request" || kind == "poke" || kind == "execute"
                              ? "wrong number of arguments for " + std::string(kind)
                              : "unknown transaction " + std::string(kind));

    // Declared before the client and the conversation, so it is destroyed after them. The same
    // time-out is handed to each step, which bounds the single waits; a whole run can take longer
    // than one time-out.
    tarv::dde::dbus::SessionBusClients clients(timeout);
    auto client = clients.initialize();
    if (!client)
        return failed(client.error());
    auto conversation = (*client)->connect(args[1], args[2], timeout);
    if (!conversation)
        return failed(conversation.error());
    if (kind == "request") {
        auto text = (*conversation)->request(args[3], timeout);
        if (!text)
            return failed(text.error());
        std::printf("%s\n", text->c_str());
        return 0;
    }
    // execute takes the item first and the command second, the reverse of the command line.
    // "execute S T Run Path" has Run in args[3] and Path in args[4] and so calls execute("Path",
    // "Run"); without ITEM the first argument is empty.
    tarv::Status done = kind == "poke"
                            ? (*conversation)->poke(args[3], args[4], timeout)
                            : (*conversation)->execute(operands == 4 ? args[4] : "", args[3], timeout);
    if (!done)
        return failed(done.error());
    return 0;
}
