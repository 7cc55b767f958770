#pragma once
// Outcome of an operation that can fail: no value on success, else the reason in one plain sentence.

#include <optional>
#include <string>

namespace kiboro {

struct Error {
    std::string reason;
};

using MaybeError = std::optional<Error>;

}  // namespace kiboro
