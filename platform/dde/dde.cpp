/*
 * Answers a transaction by finding its topic and running the handler for that kind. Service keeps
 * its topics in a vector where addTopic lets no name occur twice, so the first match in find is
 * the only one. The methods request, poke and execute take the same path: look the topic up, turn
 * down a missing topic or handler with an error, then run the handler through guarded, which turns
 * an exception into an error result.
 */
#include "platform/dde/dde.h"

#include "platform/core/ascii.h"

#include <algorithm>
#include <exception>

namespace tarv::dde {

Conversation::~Conversation() = default;
Client::~Client() = default;
ClientFactory::~ClientFactory() = default;

namespace {

Error noTopic(std::string_view service, std::string_view topic) {
    return Error::withMessage("service \"" + std::string(service) + "\" has no topic \"" +
                              std::string(topic) + "\"");
}

Error refused(std::string_view what, std::string_view topic) {
    return Error::withMessage("topic \"" + std::string(topic) + "\" takes no " + std::string(what));
}

// A handler is the server program's own code: what it throws fails its transaction and goes no
// further, where it would unwind through the bus library's frames.
template <typename Call> auto guarded(std::string_view topic, Call call) -> decltype(call()) {
    try {
        // The result type is that of the call, so it must be one an Error converts to, as Result
        // and Status are. The handler is copied inside the call as well, so a copy that throws is
        // caught here too.
        return call();
    } catch (const std::exception& e) {
        return Error::withMessage("the handler of topic \"" + std::string(topic) + "\" failed: " + e.what());
    } catch (...) {
        return Error::withMessage("the handler of topic \"" + std::string(topic) + "\" failed");
    }
}

} // namespace

bool sameName(std::string_view a, std::string_view b) {
    return equalsIgnoringCase(a, b);
}

Service::Service(std::string name) : m_name(std::move(name)) {}

void Service::addTopic(std::string topic, TopicHandlers handlers) {
    // Dropping the old entry first keeps names unique; a replaced topic moves to the end.
    removeTopic(topic);
    m_topics.push_back(Topic{std::move(topic), std::move(handlers)});
}

void Service::removeTopic(std::string_view topic) {
    std::erase_if(m_topics, [&](const Topic& t) { return sameName(t.name, topic); });
}

bool Service::hasTopic(std::string_view topic) const {
    return find(topic) != nullptr;
}

const Service::Topic* Service::find(std::string_view topic) const {
    auto it = std::find_if(m_topics.begin(), m_topics.end(),
                           [&](const Topic& t) { return sameName(t.name, topic); });
    return it == m_topics.end() ? nullptr : &*it;
}

// Each handler runs from a copy: it may remove or replace its own topic while it runs.
Result<std::string> Service::request(std::string_view topic, std::string_view item) const {
    const Topic* found = find(topic);
    if (!found)
        return noTopic(m_name, topic);
    // Calling an empty std::function would throw, and guarded would then report a failed handler
    // instead of a missing one.
    if (!found->handlers.request)
        return refused("requests", topic);
    return guarded(topic, [&] {
        // A handler that adds or removes topics can leave found dangling, as it points into
        // m_topics; from here on only the copy is used.
        auto handler = found->handlers.request;
        return handler(item);
    });
}

Status Service::poke(std::string_view topic, std::string_view item, std::string_view data) const {
    const Topic* found = find(topic);
    if (!found)
        return noTopic(m_name, topic);
    if (!found->handlers.poke)
        return refused("pokes", topic);
    return guarded(topic, [&] {
        auto handler = found->handlers.poke;
        return handler(item, data);
    });
}

Status Service::execute(std::string_view topic, std::string_view command) const {
    const Topic* found = find(topic);
    if (!found)
        return noTopic(m_name, topic);
    if (!found->handlers.execute)
        return refused("commands", topic);
    return guarded(topic, [&] {
        auto handler = found->handlers.execute;
        return handler(command);
    });
}

} // namespace tarv::dde
