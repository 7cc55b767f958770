#pragma once
// How an operation that can fail says so. Nothing throws across a layer, and nothing prints its own
// errors: it hands back what happened and why, and the caller decides what to tell the user.
//
//   MaybeError    an operation that yields nothing: no value on success, else the reason.
//   Result<T>     an operation that yields a value: the value, or the reason there is none.
//   Result<T, E>  the same with a reason of another type, where the caller must tell reasons apart
//                 by more than their sentence.
//
// Result has the shape of C++23's std::expected (has_value, value, error, *, ->), so that it can
// take its place; reading the value of a failure, or the error of a success, is a mistake of the
// caller and throws std::bad_variant_access.
//
// Both are [[nodiscard]]: an error dropped unread is a compile error. A caller that goes on whatever
// happened says so with (void) and a comment why.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kiboro::core {

struct Error {
    std::string reason;  // one plain sentence
};

// An std::optional<Error> that cannot be dropped: nullopt on success, else the reason.
class [[nodiscard]] MaybeError : public std::optional<Error> {
  public:
    using std::optional<Error>::optional;
};

template <typename T, typename E = Error>
class [[nodiscard]] Result {
  public:
    // Not explicit: a function returns its value or its reason as it stands, as into std::expected.
    Result(T value) : State_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : State_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return State_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(State_); }
    const T& value() const& { return std::get<0>(State_); }
    // Moved out of a temporary, so that no reference to a result that is gone can be kept.
    T value() && { return std::get<0>(std::move(State_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const { return std::get<1>(State_); }

  private:
    std::variant<T, E> State_;
};

}  // namespace kiboro::core
