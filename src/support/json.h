#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/error.h"
#include "support/timeutil.h"

// JSON reading with the server's rules: keys match without regard to letter case
// (an exact match wins), unknown keys are ignored, missing keys and null leave the
// field as it was, and a value of the wrong type fails the whole decoding. Nothing
// here throws: every failure is an Error.
namespace support::json {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

Result<Json> Parse(std::string_view text);

// Writes with four-space indentation (or another indent), keys in insertion
// order; invalid UTF-8 is replaced rather than failing.
std::string Dump(const Ordered& j, int indent = 4);
std::string Dump(const Json& j, int indent = 4);

// Finds a key: exact match first, then a case-insensitive match. Null when absent.
const Json* FindKey(const Json& object, std::string_view key);

// Decoding errors name the field and the kinds of value, never the document's
// text: a file or an answer may hold secrets, and these errors are logged.
Error TypeError(const Json& value, std::string_view where, std::string_view want);
Error TimeError(std::string_view where);

class Decoder;

// A record type T is decodable when it has a member `void DecodeJson(Decoder&)`,
// or when a free `void DecodeJson(Decoder&, T&)` is found beside T (the form that
// keeps this header out of the record's own header).
template <class T>
concept DecodableMember = requires(T& t, Decoder& d) {
    t.DecodeJson(d);
};
template <class T>
concept DecodableFree = requires(T& t, Decoder& d) {
    DecodeJson(d, t);
};
template <class T>
concept DecodableRecord = DecodableMember<T> || DecodableFree<T>;

template <class T>
Error DecodeValue(const Json& j, T& out, std::string_view where);

// Walks one JSON object and fills fields by key.
class Decoder {
public:
    Decoder(const Json& object, std::string where) : obj_(object), where_(std::move(where)) {}

    template <class T>
    Decoder& Field(std::string_view key, T& out) {
        if (err_) {
            return *this;
        }
        if (const Json* v = FindKey(obj_, key)) {
            err_ = DecodeValue(*v, out, where_.empty() ? std::string(key) : where_ + "." + std::string(key));
        }
        return *this;
    }

    // Records a failure of a custom field conversion.
    void Fail(Error err) {
        if (!err_) {
            err_ = std::move(err);
        }
    }

    const Json& object() const { return obj_; }
    const std::string& where() const { return where_; }
    const Error& error() const { return err_; }

private:
    const Json& obj_;
    std::string where_;
    Error err_;
};

template <class T>
Error DecodeValue(const Json& j, T& out, std::string_view where) {
    if (j.is_null()) {
        if constexpr (requires { out.reset(); }) {
            out.reset();
        }
        return {};
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) {
            return TypeError(j, where, "bool");
        }
        out = j.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (j.is_number_integer() && !j.is_number_unsigned()) {
            const auto v = j.get<int64_t>();
            if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()))) {
                return TypeError(j, where, "integer in range");
            }
            out = static_cast<T>(v);
        } else if (j.is_number_unsigned()) {
            const auto v = j.get<uint64_t>();
            if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
                return TypeError(j, where, "integer in range");
            }
            out = static_cast<T>(v);
        } else {
            return TypeError(j, where, std::is_signed_v<T> ? "int64" : "uint64");
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) {
            return TypeError(j, where, std::is_same_v<T, float> ? "float32" : "float64");
        }
        const auto v = j.get<double>();
        if (std::abs(v) > static_cast<double>(std::numeric_limits<T>::max())) {
            return TypeError(j, where, std::is_same_v<T, float> ? "float32" : "float64");
        }
        out = static_cast<T>(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) {
            return TypeError(j, where, "string");
        }
        out = j.get<std::string>();
    } else if constexpr (std::is_same_v<T, Time>) {
        if (!j.is_string()) {
            return TypeError(j, where, "time");
        }
        auto t = ParseRFC3339(j.get_ref<const std::string&>());
        if (!t) {
            return TimeError(where);  // the parser's own error quotes the text
        }
        out = *t;
    } else if constexpr (requires {
                             typename T::value_type;
                             out.emplace();
                             out.reset();
                         }) {
        // std::optional<U>
        typename T::value_type v{};
        if (Error e = DecodeValue(j, v, where)) {
            return e;
        }
        out = std::move(v);
    } else if constexpr (requires {
                             typename T::value_type;
                             out.push_back(typename T::value_type{});
                         }) {
        if (!j.is_array()) {
            return TypeError(j, where, "array");
        }
        T items;
        for (size_t i = 0; i < j.size(); ++i) {
            typename T::value_type item{};
            if (Error e = DecodeValue(j[i], item, std::string(where) + "[" + std::to_string(i) + "]")) {
                return e;
            }
            items.push_back(std::move(item));
        }
        out = std::move(items);
    } else if constexpr (DecodableRecord<T>) {
        if (!j.is_object()) {
            return TypeError(j, where, "object");
        }
        Decoder d(j, std::string(where));
        if constexpr (DecodableMember<T>) {
            out.DecodeJson(d);
        } else {
            DecodeJson(d, out);
        }
        return d.error();
    } else {
        static_assert(sizeof(T) == 0, "no JSON decoding for this type");
    }
    return {};
}

// Parses a whole text and decodes it into a fresh value.
template <class T>
Result<T> Decode(std::string_view text) {
    auto j = Parse(text);
    if (!j) {
        return Fail(j.error());
    }
    T out{};
    if (Error e = DecodeValue(*j, out, "")) {
        return Fail(e);
    }
    return out;
}

// Decodes a whole text over an existing value (keys present replace fields).
template <class T>
Error DecodeInto(std::string_view text, T& out) {
    auto j = Parse(text);
    if (!j) {
        return j.error();
    }
    return DecodeValue(*j, out, "");
}

}  // namespace support::json
