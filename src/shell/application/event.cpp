/*
 * Turns events into text for the debug trace, in a plain and a developer form. Both forms share
 * PayloadText, which prints the value of a few known payload types and only the type name of the
 * others.
 */
#include "shell/application/event.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "support/gofmt.h"

namespace application {

namespace {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as deleter; when demangling
    // fails the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The payload in a developer's notation; quoted when it is a text.
std::string PayloadText(const std::any& payload, bool sharp) {
    if (!payload.has_value()) {
        return "<nil>";
    }
    const char* verb = sharp ? "%#v" : "%v";
    // The pointer form of any_cast gives null on a mismatch instead of throwing. Types must match
    // exactly: a float is not taken as a double and comes out as "(float)".
    if (const auto* s = std::any_cast<std::string>(&payload)) {
        return support::Sprintf(verb, *s);
    }
    if (const auto* s = std::any_cast<std::string_view>(&payload)) {
        return support::Sprintf(verb, *s);
    }
    if (const auto* s = std::any_cast<const char*>(&payload)) {
        return support::Sprintf(verb, *s);
    }
    if (const auto* i = std::any_cast<int>(&payload)) {
        return support::Sprintf(verb, *i);
    }
    if (const auto* i = std::any_cast<int64_t>(&payload)) {
        return support::Sprintf(verb, *i);
    }
    if (const auto* d = std::any_cast<double>(&payload)) {
        return support::Sprintf(verb, *d);
    }
    if (const auto* b = std::any_cast<bool>(&payload)) {
        return support::Sprintf(verb, *b);
    }
    return "(" + TypeName(payload.type()) + ")";
}

}  // namespace

std::string Event::String() const {
    return support::Sprintf("{%v %s}", Kind, PayloadText(Payload, false));
}

std::string Event::GoString() const {
    // The payload goes in with %s because it is already formatted; %#v would quote it a second
    // time.
    return support::Sprintf("application.Event{Kind:%#v, Payload:%s}", Kind, PayloadText(Payload, true));
}

}  // namespace application
