// A value or one user-facing sentence. Errors travel as values, never as exceptions.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

#include "base/error_kind.hpp"

namespace tickwell {

// The sentence is for people; callers that act on a failure read the kind.
struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::failed;
    bool operator==(const Error&) const = default;
};

template <class T>
class [[nodiscard]] Result {
public:
    // The constructors are implicit, so a function can return either a T or an Error as it stands;
    // in_place_index chooses the variant alternative by position.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Each accessor only asserts; without assertions, std::get on a failed result throws
    // std::bad_variant_access.
    T& value() & { assert(ok()); return std::get<0>(state_); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    // Called on an rvalue Result, this moves the value out instead of copying it.
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // error() is meaningful only on a failed result, which the assertion checks.
    const Error& error() const { assert(!ok()); return std::get<1>(state_); }
    const std::string& message() const { return error().message; }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    // A default-constructed Result<void> is a success and holds an empty Error; only this
    // constructor makes ok_ false.
    Result(Error error) : error_(std::move(error)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const Error& error() const { assert(!ok_); return error_; }
    const std::string& message() const { return error().message; }

private:
    Error error_;
    bool ok_ = true;
};

// This is the successful value that functions returning Result<void> return.
inline Result<void> success() { return {}; }

}  // namespace tickwell
