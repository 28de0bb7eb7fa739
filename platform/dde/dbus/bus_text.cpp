/*
 * Converts between D-Bus values and plain text with sd-bus. Reading walks one value of a message
 * recursively: appendValue handles the basic types and passes containers to appendContainer, which
 * calls it back for each element. Writing goes the other way for single basic values only, wrapped
 * in a variant. Errors stop the work at once and leave the message partly read or partly built.
 */
#include "platform/dde/dbus/bus_text.h"

#include "platform/core/ascii.h"
#include "platform/dde/dbus/sd_bus_call.h"

#include <charconv>
#include <cstdint>

namespace tarv::dde::dbus {

namespace {

Error unreadable(int r) {
    return busError(r, "cannot read the value");
}

// T must have the width of the D-Bus type, because sd-bus writes the value through an untyped
// pointer. A byte comes out as a number, so 65 gives "65" and not "A".
template <typename T> Status appendNumber(sd_bus_message* m, char type, std::string& out) {
    T value{};
    if (int r = sd_bus_message_read_basic(m, type, &value); r < 0)
        return unreadable(r);
    char digits[64];
    // The text does not depend on the locale, and a double gets the shortest form that reads back
    // as the same value. The buffer is longer than any of these types needs.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
    return {};
}

Status appendValue(sd_bus_message* m, std::string& out);

// Joins the elements with a separator chosen by the container: a line break in arrays, "=" in
// dictionary entries, a space in structs. A dictionary with a = 1 and b = true gives "a=1", a line
// break and "b=true". A variant adds nothing around its value, and an empty array gives no text.
Status appendContainer(sd_bus_message* m, char type, const char* contents, std::string& out) {
    if (int r = sd_bus_message_enter_container(m, type, contents); r < 0)
        return unreadable(r);
    const char separator = type == SD_BUS_TYPE_ARRAY ? '\n' : type == SD_BUS_TYPE_DICT_ENTRY ? '=' : ' ';
    bool first = true;
    int r = 0;
    while ((r = sd_bus_message_at_end(m, 0)) == 0) {
        // A flag is needed because the text cannot show whether this is the first element: it may
        // already hold outer values, and an element may itself be empty.
        if (!first && type != SD_BUS_TYPE_VARIANT)
            out += separator;
        first = false;
        if (Status s = appendValue(m, out); !s)
            return s;
    }
    if (r < 0)
        return unreadable(r);
    // sd-bus lets a container be left only once all of it has been read, which the loop has
    // ensured.
    if ((r = sd_bus_message_exit_container(m)) < 0)
        return unreadable(r);
    return {};
}

Status appendValue(sd_bus_message* m, std::string& out) {
    char type = 0;
    const char* contents = nullptr;
    // Peeking does not move the read position, so the branches below still read or enter this same
    // value.
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r < 0)
        return unreadable(r);
    if (r == 0)
        return Error::withMessage("the reply holds no value");
    switch (type) {
    case SD_BUS_TYPE_BYTE:
        return appendNumber<std::uint8_t>(m, type, out);
    case SD_BUS_TYPE_INT16:
        return appendNumber<std::int16_t>(m, type, out);
    case SD_BUS_TYPE_UINT16:
        return appendNumber<std::uint16_t>(m, type, out);
    case SD_BUS_TYPE_INT32:
        return appendNumber<std::int32_t>(m, type, out);
    case SD_BUS_TYPE_UINT32:
        return appendNumber<std::uint32_t>(m, type, out);
    case SD_BUS_TYPE_INT64:
        return appendNumber<std::int64_t>(m, type, out);
    case SD_BUS_TYPE_UINT64:
        return appendNumber<std::uint64_t>(m, type, out);
    case SD_BUS_TYPE_DOUBLE:
        return appendNumber<double>(m, type, out);
    case SD_BUS_TYPE_BOOLEAN: {
        // sd-bus stores a boolean as an int, so a bool here would be too small.
        int value = 0;
        if ((r = sd_bus_message_read_basic(m, type, &value)) < 0)
            return unreadable(r);
        out += value ? "true" : "false";
        return {};
    }
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH:
    case SD_BUS_TYPE_SIGNATURE: {
        const char* value = nullptr;
        if ((r = sd_bus_message_read_basic(m, type, &value)) < 0)
            return unreadable(r);
        // The pointer refers to memory of the message, so the text is copied while the message is
        // alive.
        out += value;
        return {};
    }
    case SD_BUS_TYPE_VARIANT:
    case SD_BUS_TYPE_ARRAY:
    case SD_BUS_TYPE_STRUCT:
    case SD_BUS_TYPE_DICT_ENTRY:
        return appendContainer(m, type, contents, out);
    default:
        return Error::withMessage(std::string("a value of type ") + type + " has no text");
    }
}

template <typename T> Result<T> parseNumber(std::string_view text, char type) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number that fits T. For a byte, "12x" fails on the rest, "300" on
    // the range and "-1" on the sign; leading spaces and an empty text fail as well.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return Error::withMessage("\"" + std::string(text) + "\" is not a value of type " + type);
    return value;
}

template <typename T> Status appendParsed(sd_bus_message* m, char type, std::string_view text) {
    auto value = parseNumber<T>(text, type);
    if (!value)
        return value.error();
    if (int r = sd_bus_message_append_basic(m, type, &*value); r < 0)
        return busError(r, "cannot send the value");
    return {};
}

Status appendBasic(sd_bus_message* m, char type, std::string_view text) {
    switch (type) {
    case SD_BUS_TYPE_BYTE:
        return appendParsed<std::uint8_t>(m, type, text);
    case SD_BUS_TYPE_INT16:
        return appendParsed<std::int16_t>(m, type, text);
    case SD_BUS_TYPE_UINT16:
        return appendParsed<std::uint16_t>(m, type, text);
    case SD_BUS_TYPE_INT32:
        return appendParsed<std::int32_t>(m, type, text);
    case SD_BUS_TYPE_UINT32:
        return appendParsed<std::uint32_t>(m, type, text);
    case SD_BUS_TYPE_INT64:
        return appendParsed<std::int64_t>(m, type, text);
    case SD_BUS_TYPE_UINT64:
        return appendParsed<std::uint64_t>(m, type, text);
    case SD_BUS_TYPE_DOUBLE:
        return appendParsed<double>(m, type, text);
    case SD_BUS_TYPE_BOOLEAN: {
        // An int, as sd-bus reads a boolean from one. The words match in either case, so "TRUE"
        // and "1" both give 1.
        int value = 0;
        if (equalsIgnoringCase(text, "true") || text == "1")
            value = 1;
        else if (!equalsIgnoringCase(text, "false") && text != "0")
            return Error::withMessage("\"" + std::string(text) + "\" is not true or false");
        if (int r = sd_bus_message_append_basic(m, type, &value); r < 0)
            return busError(r, "cannot send the value");
        return {};
    }
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH:
    case SD_BUS_TYPE_SIGNATURE: {
        // The copy supplies the terminating zero that a string_view need not have. For these types
        // sd-bus takes the character pointer itself, not the address of a variable.
        const std::string value(text);
        if (int r = sd_bus_message_append_basic(m, type, value.c_str()); r < 0)
            return busError(r, "cannot send \"" + value + "\"");
        return {};
    }
    default:
        return Error::withMessage(std::string("a value of type ") + type + " cannot be set from text");
    }
}

} // namespace

// Reads only the value at the message's current position and moves past it; later values stay
// unread. On failure the partial text is discarded.
Result<std::string> readValueText(sd_bus_message* message) {
    std::string text;
    if (Status s = appendValue(message, text); !s)
        return s.error();
    return text;
}

Status appendVariantFromText(sd_bus_message* message, std::string_view signature, std::string_view text) {
    // One character is enough for every basic type, so "as" or an empty signature is refused
    // before the message is touched. A single "v" passes here but is refused by appendBasic.
    if (signature.size() != 1)
        return Error::withMessage("a value of type " + std::string(signature) + " cannot be set from text");
    const std::string contents(signature);
    if (int r = sd_bus_message_open_container(message, SD_BUS_TYPE_VARIANT, contents.c_str()); r < 0)
        return busError(r, "cannot send the value");
    // A failure here leaves the variant open, so the caller must drop the message and not send it.
    if (Status s = appendBasic(message, signature[0], text); !s)
        return s;
    if (int r = sd_bus_message_close_container(message); r < 0)
        return busError(r, "cannot send the value");
    return {};
}

} // namespace tarv::dde::dbus
