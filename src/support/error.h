#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// An error as a value. A default-constructed Error means success; converting an
// Error to bool asks "is there an error?", so the usual form reads
//   if (auto err = DoSomething()) return err;
// Errors made with New are fixed errors: each has an identity of its own, which
// copies share and which Is finds through any wrapping or joining.
class Error {
public:
    Error() = default;

    // A fixed error with its own identity.
    static Error New(std::string text);
    // An error whose text is already formatted and which wraps the given causes.
    static Error Wrap(std::string text, std::vector<Error> causes);

    explicit operator bool() const noexcept { return rep_ != nullptr; }
    bool ok() const noexcept { return rep_ == nullptr; }

    // The error's text; empty for success.
    const std::string& message() const noexcept;
    // The errors this one was made from (empty for a fixed error).
    const std::vector<Error>& causes() const noexcept;

    // True when this error is target or wraps it, at any depth.
    bool Is(const Error& target) const;
    // True when both are the very same error value (identity, not text).
    bool SameAs(const Error& other) const noexcept { return rep_ == other.rep_; }

private:
    struct Rep {
        std::string text;
        std::vector<Error> causes;
    };
    explicit Error(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
    std::shared_ptr<const Rep> rep_;
};

inline bool Is(const Error& err, const Error& target) {
    return err.Is(target);
}

// Joins the errors that are set, one text per line. Gives success when none is set.
Error Join(const std::vector<Error>& errs);

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning an error from a function that gives a Result.
inline std::unexpected<Error> Fail(Error err) {
    return std::unexpected<Error>(std::move(err));
}

}  // namespace support
