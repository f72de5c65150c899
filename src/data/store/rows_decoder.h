#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "core/client/tarif.h"
#include "support/error.h"
#include "support/gofmt.h"
#include "support/timeutil.h"
#include "support/utf8.h"

// Decoding of the server's reference answers straight into rows, with the
// server's JSON rules: keys match without regard to letter case (an exact match
// first), unknown keys and their values are skipped, a missing key or a null
// leaves the field as it is, and a value of the wrong type fails the whole
// answer. The answer is read in place (simdjson's on-demand reader): no document
// tree is built, and each record can be handed on as soon as it is read.
namespace store::jsonrows {

// One scalar value of the document.
struct Scalar {
    enum class Kind { Null, Bool, Int, Uint, Float, Text } kind = Kind::Null;
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    std::string_view text;  // the unescaped text, valid until the next value is read

    std::string TypeName() const {
        switch (kind) {
            case Kind::Null: return "null";
            case Kind::Bool: return "bool";
            case Kind::Int: return support::Sprintf("number %d", i);
            case Kind::Uint: return support::Sprintf("number %d", u);
            case Kind::Float: return support::Sprintf("number %v", f);
            case Kind::Text: return "string";
        }
        return "value";
    }
};

inline support::Error TypeError(std::string_view got, std::string_view where, std::string_view want) {
    return support::Error::New(
        support::Sprintf("json: cannot unmarshal %s into field %s of type %s", got, where, want));
}

// Where a value sits in the answer, spelled out only when an error names it.
class Loc {
public:
    Loc(const int64_t* index, std::string_view key, std::string_view sub) : index_(index), key_(key), sub_(sub) {}
    std::string str() const {
        std::string w = index_ != nullptr ? support::Sprintf("[%d].", *index_) : std::string();
        w += key_;
        if (!sub_.empty()) {
            w += ".";
            w += sub_;
        }
        return w;
    }

private:
    const int64_t* index_;
    std::string_view key_;
    std::string_view sub_;
};

// Conversions of a scalar into a field; `where` names the field in errors.
inline support::Error Get(const Scalar& v, int64_t& out, const Loc& where) {
    if (v.kind == Scalar::Kind::Int) {
        out = v.i;
        return {};
    }
    if (v.kind == Scalar::Kind::Uint && v.u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        out = static_cast<int64_t>(v.u);
        return {};
    }
    return TypeError(v.TypeName(), where.str(), "int64");
}
// A percentage of a real price: a whole number from 0 to 100.
inline support::Error GetPourcent(const Scalar& v, int64_t& out, const Loc& where) {
    int64_t value = 0;
    if (auto err = Get(v, value, where)) {
        return err;
    }
    if (auto err = client::CheckPourcent(where.str(), value)) {
        return err;
    }
    out = value;
    return {};
}
inline support::Error Get(const Scalar& v, double& out, const Loc& where) {
    switch (v.kind) {
        case Scalar::Kind::Int: out = static_cast<double>(v.i); return {};
        case Scalar::Kind::Uint: out = static_cast<double>(v.u); return {};
        case Scalar::Kind::Float: out = v.f; return {};
        default: return TypeError(v.TypeName(), where.str(), "float64");
    }
}
inline support::Error Get(const Scalar& v, bool& out, const Loc& where) {
    if (v.kind != Scalar::Kind::Bool) {
        return TypeError(v.TypeName(), where.str(), "bool");
    }
    out = v.b;
    return {};
}
inline support::Error Get(const Scalar& v, std::string& out, const Loc& where) {
    if (v.kind != Scalar::Kind::Text) {
        return TypeError(v.TypeName(), where.str(), "string");
    }
    out.assign(v.text.data(), v.text.size());
    return {};
}
inline support::Error Get(const Scalar& v, support::Time& out, const Loc& where) {
    if (v.kind != Scalar::Kind::Text) {
        return TypeError(v.TypeName(), where.str(), "time");
    }
    auto t = support::ParseRFC3339(v.text);
    if (!t) {
        return t.error();
    }
    out = *t;
    return {};
}

// The position of a key among a record's keys: an exact match first, then one
// without regard to letter case; -1 when the record does not name it.
template <size_t N>
int FindKey(const std::string_view (&keys)[N], std::string_view key) {
    for (size_t i = 0; i < N; ++i) {
        if (keys[i] == key) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < N; ++i) {
        if (support::utf8::EqualFold(keys[i], key)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The reader's failure to read the document.
inline support::Error SyntaxError(simdjson::error_code e) {
    return support::Error::New(support::Sprintf("json: %s", simdjson::error_message(e)));
}

inline Scalar NumberScalar(simdjson::ondemand::number n) {
    Scalar s;
    switch (n.get_number_type()) {
        case simdjson::ondemand::number_type::signed_integer:
            s.kind = Scalar::Kind::Int;
            s.i = n.get_int64();
            break;
        case simdjson::ondemand::number_type::unsigned_integer:
            s.kind = Scalar::Kind::Uint;
            s.u = n.get_uint64();
            break;
        default:
            s.kind = Scalar::Kind::Float;
            s.f = n.get_double();
            break;
    }
    return s;
}

// Reads a value that is not an object or an array; its kind is t.
inline support::Error ReadScalar(simdjson::ondemand::value& v, simdjson::ondemand::json_type t, Scalar& out) {
    using simdjson::ondemand::json_type;
    out = Scalar{};
    switch (t) {
        case json_type::null: {
            bool null = false;
            if (auto e = v.is_null().get(null); e || !null) {
                return SyntaxError(e ? e : simdjson::N_ATOM_ERROR);
            }
            return {};
        }
        case json_type::boolean:
            out.kind = Scalar::Kind::Bool;
            if (auto e = v.get_bool().get(out.b)) {
                return SyntaxError(e);
            }
            return {};
        case json_type::string:
            out.kind = Scalar::Kind::Text;
            if (auto e = v.get_string().get(out.text)) {
                return SyntaxError(e);
            }
            return {};
        case json_type::number: {
            simdjson::ondemand::number n;
            if (auto e = v.get_number().get(n)) {
                return SyntaxError(e);
            }
            out = NumberScalar(n);
            return {};
        }
        default: return SyntaxError(simdjson::INCORRECT_TYPE);
    }
}

// The kind of a value as errors name it ("number 5", "object", ...).
inline support::Result<std::string> KindName(simdjson::ondemand::value& v, simdjson::ondemand::json_type t) {
    using simdjson::ondemand::json_type;
    if (t == json_type::object) {
        return std::string("object");
    }
    if (t == json_type::array) {
        return std::string("array");
    }
    Scalar s;
    if (auto e = ReadScalar(v, t, s)) {
        return support::Fail(e);
    }
    return s.TypeName();
}

// One reader's working memory kept for every answer read on this thread while
// it lives (a refresh's answers, one after the other): its buffers, sized by
// the largest answer so far, are allocated once instead of once per answer,
// and freed at the end.
class KeptParser {
public:
    KeptParser() : outer_(current_) { current_ = &parser_; }
    ~KeptParser() { current_ = outer_; }
    KeptParser(const KeptParser&) = delete;
    KeptParser& operator=(const KeptParser&) = delete;

    // The kept parser of this thread, or nullptr.
    static simdjson::ondemand::parser* Current() { return current_; }

private:
    simdjson::ondemand::parser parser_;
    simdjson::ondemand::parser* outer_;
    static inline thread_local simdjson::ondemand::parser* current_ = nullptr;
};

// Decodes records through a Spec:
//   using Row = ...;                      the record
//   struct State;                         per-record scratch, reset for each record
//   static constexpr std::string_view kKeys[];
//   static constexpr std::string_view kType;        the record's name in errors
//   static bool Nested(int field);        the field's value is an object
//   static int NestedKey(int field, std::string_view key);
//   static support::Error Set(Row&, State&, int field, const Scalar&, const Loc& where);
//   static support::Error SetNested(Row&, State&, int field, int sub, const Scalar&, const Loc& where);
//   static void Finish(Row&, State&);
template <class Spec>
class Reader {
public:
    using Row = typename Spec::Row;

    // Reads an array of records, handing each to sink(Row&&) as it is read;
    // the sink's error stops the reading. A null document holds no record.
    template <class Sink>
    support::Error Rows(std::string& body, Sink&& sink) {
        simdjson::ondemand::document doc;
        simdjson::ondemand::json_type t{};
        if (auto e = Open(body, doc, t)) {
            return e;
        }
        using simdjson::ondemand::json_type;
        if (t == json_type::null) {
            return AtEnd(doc, true);
        }
        if (t != json_type::array) {
            return TopError(doc, t, "[]" + std::string(Spec::kType));
        }
        simdjson::ondemand::array arr;
        if (auto e = doc.get_array().get(arr)) {
            return SyntaxError(e);
        }
        int64_t index = 0;
        for (auto item : arr) {
            simdjson::ondemand::value v;
            if (auto e = item.get(v)) {
                return SyntaxError(e);
            }
            json_type et{};
            if (auto e = v.type().get(et)) {
                return SyntaxError(e);
            }
            Row row{};
            if (et == json_type::object) {
                if (auto e = Record(v, row, &index)) {
                    return e;
                }
            } else if (et == json_type::null) {
                Scalar ignored;
                if (auto e = ReadScalar(v, et, ignored)) {
                    return e;
                }
            } else {
                auto kind = KindName(v, et);
                if (!kind) {
                    return kind.error();
                }
                return TypeError(*kind, support::Sprintf("[%d]", index), Spec::kType);
            }
            if (auto e = sink(std::move(row))) {
                return e;
            }
            ++index;
        }
        return AtEnd(doc, false);
    }

    // Reads one record (a null document leaves it as it is).
    support::Error One(std::string& body, Row& row) {
        simdjson::ondemand::document doc;
        simdjson::ondemand::json_type t{};
        if (auto e = Open(body, doc, t)) {
            return e;
        }
        using simdjson::ondemand::json_type;
        if (t == json_type::null) {
            return AtEnd(doc, true);
        }
        if (t != json_type::object) {
            return TopError(doc, t, std::string(Spec::kType));
        }
        simdjson::ondemand::value v;
        if (auto e = doc.get_value().get(v)) {
            return SyntaxError(e);
        }
        if (auto e = Record(v, row, nullptr)) {
            return e;
        }
        return AtEnd(doc, false);
    }

private:
    // The reader needs a few readable bytes past the text: the body's own
    // spare room when it has enough, else some added to it.
    support::Error Open(std::string& body, simdjson::ondemand::document& doc, simdjson::ondemand::json_type& t) {
        const size_t size = body.size();
        if (body.capacity() < size + simdjson::SIMDJSON_PADDING) {
            body.reserve(size + simdjson::SIMDJSON_PADDING);
        }
        const simdjson::padded_string_view text(body.data(), size, body.capacity());
        simdjson::ondemand::parser* kept = KeptParser::Current();
        if (auto e = (kept != nullptr ? *kept : parser_).iterate(text).get(doc)) {
            return SyntaxError(e);
        }
        if (auto e = doc.type().get(t)) {
            return SyntaxError(e);
        }
        return {};
    }

    // Checks that nothing follows the document (a null one is read first).
    static support::Error AtEnd(simdjson::ondemand::document& doc, bool null) {
        if (null) {
            bool isNull = false;
            if (auto e = doc.is_null().get(isNull); e || !isNull) {
                return SyntaxError(e ? e : simdjson::N_ATOM_ERROR);
            }
        }
        // Past the document's last value there is no location left.
        if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) {
            return SyntaxError(simdjson::TRAILING_CONTENT);
        }
        return {};
    }

    // A document of the wrong kind (a document that is one scalar is read
    // through the document itself).
    static support::Error TopError(simdjson::ondemand::document& doc, simdjson::ondemand::json_type t,
                                   const std::string& want) {
        using simdjson::ondemand::json_type;
        std::string kind;
        switch (t) {
            case json_type::object: kind = "object"; break;
            case json_type::array: kind = "array"; break;
            case json_type::string: kind = "string"; break;
            case json_type::boolean: {
                bool b = false;
                if (auto e = doc.get_bool().get(b)) {
                    return SyntaxError(e);
                }
                kind = "bool";
                break;
            }
            default: {
                simdjson::ondemand::number n;
                if (auto e = doc.get_number().get(n)) {
                    return SyntaxError(e);
                }
                kind = NumberScalar(n).TypeName();
                break;
            }
        }
        return support::Error::New(support::Sprintf("json: cannot unmarshal %s into value of type %s", kind, want));
    }

    // Reads one record's fields.
    static support::Error Record(simdjson::ondemand::value& v, Row& row, const int64_t* index) {
        using simdjson::ondemand::json_type;
        simdjson::ondemand::object obj;
        if (auto e = v.get_object().get(obj)) {
            return SyntaxError(e);
        }
        typename Spec::State state{};
        for (auto item : obj) {
            simdjson::ondemand::field field;
            if (auto e = std::move(item).get(field)) {
                return SyntaxError(e);
            }
            std::string_view key;
            if (auto e = field.unescaped_key().get(key)) {
                return SyntaxError(e);
            }
            const int f = FindKey(Spec::kKeys, key);
            if (f < 0) {
                continue;  // the value is skipped
            }
            simdjson::ondemand::value fv = field.value();
            json_type t{};
            if (auto e = fv.type().get(t)) {
                return SyntaxError(e);
            }
            const Loc where(index, Spec::kKeys[f], {});
            if (t == json_type::null) {
                Scalar ignored;
                if (auto e = ReadScalar(fv, t, ignored)) {
                    return e;
                }
                continue;
            }
            if (t == json_type::array) {
                return TypeError("array", where.str(), "value");
            }
            if (Spec::Nested(f)) {
                if (t != json_type::object) {
                    auto kind = KindName(fv, t);
                    if (!kind) {
                        return kind.error();
                    }
                    return TypeError(*kind, where.str(), "object");
                }
                if (auto e = Nested(fv, row, state, f, index)) {
                    return e;
                }
                continue;
            }
            if (t == json_type::object) {
                return TypeError("object", where.str(), "value");
            }
            Scalar s;
            if (auto e = ReadScalar(fv, t, s)) {
                return e;
            }
            if (auto e = Spec::Set(row, state, f, s, where)) {
                return e;
            }
        }
        Spec::Finish(row, state);
        return {};
    }

    // Reads the fields of a record's nested object.
    static support::Error Nested(simdjson::ondemand::value& v, Row& row, typename Spec::State& state, int f,
                                 const int64_t* index) {
        using simdjson::ondemand::json_type;
        simdjson::ondemand::object obj;
        if (auto e = v.get_object().get(obj)) {
            return SyntaxError(e);
        }
        for (auto item : obj) {
            simdjson::ondemand::field field;
            if (auto e = std::move(item).get(field)) {
                return SyntaxError(e);
            }
            std::string_view key;
            if (auto e = field.unescaped_key().get(key)) {
                return SyntaxError(e);
            }
            const int sub = Spec::NestedKey(f, key);
            if (sub < 0) {
                continue;
            }
            // The key's text stays until the next document is read.
            const std::string_view subKey = key;
            simdjson::ondemand::value fv = field.value();
            json_type t{};
            if (auto e = fv.type().get(t)) {
                return SyntaxError(e);
            }
            const Loc where(index, Spec::kKeys[f], subKey);
            if (t == json_type::object || t == json_type::array) {
                return TypeError(t == json_type::object ? "object" : "array", where.str(), "value");
            }
            Scalar s;
            if (auto e = ReadScalar(fv, t, s)) {
                return e;
            }
            if (t == json_type::null) {
                continue;
            }
            if (auto e = Spec::SetNested(row, state, f, sub, s, where)) {
                return e;
            }
        }
        return {};
    }

    simdjson::ondemand::parser parser_;  // when no parser is kept
};

// Decodes a whole answer into rows (an array) or into one record (an object).
template <class Spec>
support::Error DecodeRows(std::string& body, std::vector<typename Spec::Row>& rows) {
    Reader<Spec> reader;
    return reader.Rows(body, [&](typename Spec::Row&& row) {
        rows.push_back(std::move(row));
        return support::Error();
    });
}

template <class Spec>
support::Error DecodeOne(std::string& body, typename Spec::Row& row) {
    Reader<Spec> reader;
    return reader.One(body, row);
}

}  // namespace store::jsonrows
