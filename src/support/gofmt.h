#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/error.h"

namespace support {

// One argument of Sprintf, captured by value or by reference for the duration of
// the call. Types with a `std::string String() const` member print through it for
// %v and %s; types with `std::string GoString() const` print through it for %#v.
class FmtArg {
public:
    enum class Kind { Int, Uint, Float, Bool, Text, Err, Custom };

    template <class T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
        FmtArg(T v)
        : kind_(Kind::Int), i_(v) {}  // NOLINT(google-explicit-constructor)

    template <class T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>) FmtArg(T v)
        : kind_(Kind::Uint), u_(v) {}  // NOLINT(google-explicit-constructor)

    template <class T>
    requires std::is_floating_point_v<T> FmtArg(T v)
        : kind_(Kind::Float), f_(static_cast<double>(v)) {}  // NOLINT(google-explicit-constructor)

    FmtArg(bool v) : kind_(Kind::Bool), b_(v) {}                // NOLINT(google-explicit-constructor)
    FmtArg(std::string_view v) : kind_(Kind::Text), s_(v) {}    // NOLINT(google-explicit-constructor)
    FmtArg(const std::string& v) : kind_(Kind::Text), s_(v) {}  // NOLINT(google-explicit-constructor)
    FmtArg(const char* v) : kind_(Kind::Text), s_(v) {}         // NOLINT(google-explicit-constructor)
    FmtArg(const Error& v) : kind_(Kind::Err), err_(&v) {}      // NOLINT(google-explicit-constructor)

    template <class T>
    requires(requires(const T& t) {
        { t.String() } -> std::convertible_to<std::string>;
    } && !std::is_convertible_v<const T&, std::string_view> &&
             !std::is_same_v<T, Error>) FmtArg(const T& v)  // NOLINT(google-explicit-constructor)
        : kind_(Kind::Custom), owned_(v.String()), owned_go_(GoStringOf(v)) {}

    Kind kind() const { return kind_; }
    int64_t i() const { return i_; }
    uint64_t u() const { return u_; }
    double f() const { return f_; }
    bool b() const { return b_; }
    std::string_view text() const { return kind_ == Kind::Custom ? std::string_view(owned_) : s_; }
    std::string_view go_text() const { return owned_go_; }
    const Error* err() const { return err_; }

private:
    template <class T>
    static std::string GoStringOf(const T& v) {
        if constexpr (requires { v.GoString(); }) {
            return v.GoString();
        } else {
            return v.String();
        }
    }

    Kind kind_;
    int64_t i_ = 0;
    uint64_t u_ = 0;
    double f_ = 0;
    bool b_ = false;
    std::string_view s_;
    const Error* err_ = nullptr;
    std::string owned_;
    std::string owned_go_;
};

// Formats like Go's fmt.Sprintf for the verbs this program uses: %s %d %v %q %w %f
// %x %X %c %t %% with flags (- + # 0 blank), width and precision (%.10s counts
// characters, %.2f decimals). %v of a floating-point number is its shortest form
// (12.5, 10000, 1e+06). Mismatches print Go's %!verb(...) markers rather than failing.
std::string VSprintf(std::string_view format, const std::vector<FmtArg>& args, std::vector<Error>* wrapped = nullptr);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
    return VSprintf(format, std::vector<FmtArg>{FmtArg(args)...});
}

// Builds an error from a format: every error given to a %w stays testable by
// identity through the result.
template <class... Args>
Error Errorf(std::string_view format, const Args&... args) {
    std::vector<Error> wrapped;
    std::string text = VSprintf(format, std::vector<FmtArg>{FmtArg(args)...}, &wrapped);
    return Error::Wrap(std::move(text), std::move(wrapped));
}

// The shortest decimal form of a floating-point number, as %v writes it.
std::string FormatFloatShortest(double v);

// A text between double quotes with backslash escapes, as %q writes it.
std::string Quote(std::string_view s);

}  // namespace support
