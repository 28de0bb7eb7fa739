// The one result type below the dialogs: a value, or an error that carries its message.
// Only the application layer turns an error into a message box; code below it returns one.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarv {

struct Error {
    // An errno value when the failure came from the system, else 0.
    int code = 0;
    // A sentence a user can act on, without a final period or line break.
    std::string message;

    // "<what>: <strerror(code)>".
    static Error fromErrno(int code, std::string_view what);
    static Error withMessage(std::string message, int code = 0) { return Error{code, std::move(message)}; }
};

template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const {
        assert(!ok());
        return std::get<1>(m_state);
    }

  private:
    std::variant<T, Error> m_state;
};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        assert(m_failed);
        return m_error;
    }

  private:
    Error m_error;
    bool m_failed = false;
};

using Status = Result<void>;

} // namespace tarv
