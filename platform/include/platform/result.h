#pragma once

// The one error convention outside the protocol's fixed result codes: an
// operation gives back either its value or a message for the operator,
// already translated. Modelled on std::expected, which this compiler's
// standard library does not have yet.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lv {

// Why an operation failed, in words the operator can act on.
struct Error {
    std::string message;
};

// Returned as `return lv::fail(text);` from any function giving a Result.
inline Error fail(std::string message) { return Error{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() &
    {
        assert(ok());
        return std::get<0>(m_state);
    }
    const T& value() const&
    {
        assert(ok());
        return std::get<0>(m_state);
    }
    T&& value() &&
    {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // The message; empty when the operation succeeded.
    const std::string& error() const
    {
        static const std::string none;
        return ok() ? none : std::get<1>(m_state).message;
    }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error.message)) {}

    // An empty message means success: the form the older save functions
    // return, so that they can be wrapped without a second convention.
    static Result fromMessage(std::string message)
    {
        if (message.empty())
            return {};
        return Error{std::move(message)};
    }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const
    {
        static const std::string none;
        return m_error ? *m_error : none;
    }

private:
    std::optional<std::string> m_error;
};

using Status = Result<void>;

} // namespace lv
