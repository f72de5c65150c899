#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/client/tarif.h"
#include "support/error.h"
#include "support/gofmt.h"
#include "support/timeutil.h"
#include "support/utf8.h"

// Streaming decoding of the server's reference answers straight into rows, with
// the server's JSON rules: keys match without regard to letter case (an exact
// match first), unknown keys and their values are skipped, a missing key or a
// null leaves the field as it is, and a value of the wrong type fails the whole
// answer. No document tree is built.
namespace store::jsonrows {

// One scalar value of the document.
struct Scalar {
    enum class Kind { Null, Bool, Int, Uint, Float, Text } kind = Kind::Null;
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    std::string* s = nullptr;  // the parser's text, which a setter may move from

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
    out = std::move(*v.s);
    return {};
}
inline support::Error Get(const Scalar& v, support::Time& out, const Loc& where) {
    if (v.kind != Scalar::Kind::Text) {
        return TypeError(v.TypeName(), where.str(), "time");
    }
    auto t = support::ParseRFC3339(*v.s);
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

// Decodes an array of records (or one record) through a Spec:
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
class Sax {
public:
    using Row = typename Spec::Row;
    using json = nlohmann::json;

    // single: the document is one object (a missing or null one leaves `one` as is).
    Sax(std::vector<Row>* rows, Row* one) : rows_(rows), one_(one) {}

    bool null() { return OnScalar(Scalar{}); }
    bool boolean(bool v) {
        Scalar s;
        s.kind = Scalar::Kind::Bool;
        s.b = v;
        return OnScalar(s);
    }
    bool number_integer(json::number_integer_t v) {
        Scalar s;
        s.kind = Scalar::Kind::Int;
        s.i = v;
        return OnScalar(s);
    }
    bool number_unsigned(json::number_unsigned_t v) {
        Scalar s;
        s.kind = Scalar::Kind::Uint;
        s.u = v;
        return OnScalar(s);
    }
    bool number_float(json::number_float_t v, const json::string_t&) {
        Scalar s;
        s.kind = Scalar::Kind::Float;
        s.f = v;
        return OnScalar(s);
    }
    bool string(json::string_t& v) {
        Scalar s;
        s.kind = Scalar::Kind::Text;
        s.s = &v;
        return OnScalar(s);
    }
    bool binary(json::binary_t&) { return Fail(support::Error::New("json: binary value")); }

    bool start_object(std::size_t) {
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        switch (level_) {
            case Level::Top:
                if (one_ == nullptr) {
                    return Fail(TopError("object"));
                }
                BeginRow(one_);
                return true;
            case Level::Array:
                rows_->emplace_back();
                BeginRow(&rows_->back());
                return true;
            case Level::Row:
                if (field_ < 0) {
                    skip_ = 1;
                    return true;
                }
                if (!Spec::Nested(field_)) {
                    return Fail(TypeError("object", Where(), "value"));
                }
                level_ = Level::Nested;
                sub_ = -1;
                return true;
            case Level::Nested:
                if (sub_ < 0) {
                    skip_ = 1;
                    return true;
                }
                return Fail(TypeError("object", Where(), "value"));
            case Level::Done: return true;
        }
        return true;
    }
    bool end_object() {
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        if (level_ == Level::Nested) {
            level_ = Level::Row;
            return true;
        }
        if (level_ == Level::Row) {
            Spec::Finish(*row_, state_);
            level_ = one_ != nullptr ? Level::Done : Level::Array;
            ++index_;
        }
        return true;
    }
    bool start_array(std::size_t) {
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        switch (level_) {
            case Level::Top:
                if (one_ != nullptr) {
                    return Fail(TopError("array"));
                }
                level_ = Level::Array;
                return true;
            case Level::Array: return Fail(TypeError("array", support::Sprintf("[%d]", index_), Spec::kType));
            case Level::Row:
            case Level::Nested:
                if ((level_ == Level::Row ? field_ : sub_) < 0) {
                    skip_ = 1;
                    return true;
                }
                return Fail(TypeError("array", Where(), "value"));
            case Level::Done: return true;
        }
        return true;
    }
    bool end_array() {
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        if (level_ == Level::Array) {
            level_ = Level::Done;
        }
        return true;
    }
    bool key(json::string_t& k) {
        if (skip_ > 0) {
            return true;
        }
        if (level_ == Level::Row) {
            field_ = FindKey(Spec::kKeys, k);
        } else if (level_ == Level::Nested) {
            sub_ = Spec::NestedKey(field_, k);
            subKey_ = k;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        // The parser quotes the text it last read: keep only the position and reason.
        std::string_view what = ex.what();
        if (const auto cut = what.find("; last read:"); cut != std::string_view::npos) {
            what = what.substr(0, cut);
        }
        return Fail(support::Error::New(support::Sprintf("json: %s", what)));
    }

    const support::Error& error() const { return err_; }

private:
    enum class Level { Top, Array, Row, Nested, Done };

    bool Fail(support::Error e) {
        if (!err_) {
            err_ = std::move(e);
        }
        return false;
    }
    support::Error TopError(std::string_view got) const {
        return support::Error::New(
            support::Sprintf("json: cannot unmarshal %s into value of type %s", got,
                             one_ != nullptr ? std::string(Spec::kType) : "[]" + std::string(Spec::kType)));
    }
    Loc Here() const {
        return Loc(one_ != nullptr ? nullptr : &index_, field_ >= 0 ? Spec::kKeys[field_] : std::string_view(),
                   level_ == Level::Nested ? std::string_view(subKey_) : std::string_view());
    }
    std::string Where() const { return Here().str(); }
    void BeginRow(Row* row) {
        row_ = row;
        state_ = typename Spec::State{};
        level_ = Level::Row;
        field_ = -1;
    }
    bool OnScalar(const Scalar& v) {
        if (skip_ > 0) {
            return true;
        }
        switch (level_) {
            case Level::Top:
                if (v.kind == Scalar::Kind::Null) {
                    level_ = Level::Done;
                    return true;
                }
                return Fail(TopError(v.kind == Scalar::Kind::Text ? "string" : v.TypeName()));
            case Level::Array:
                if (v.kind == Scalar::Kind::Null) {
                    rows_->emplace_back();
                    ++index_;
                    return true;
                }
                return Fail(TypeError(v.TypeName(), support::Sprintf("[%d]", index_), Spec::kType));
            case Level::Row:
                if (field_ < 0 || v.kind == Scalar::Kind::Null) {
                    return true;
                }
                if (Spec::Nested(field_)) {
                    return Fail(TypeError(v.TypeName(), Where(), "object"));
                }
                if (auto e = Spec::Set(*row_, state_, field_, v, Here())) {
                    return Fail(std::move(e));
                }
                return true;
            case Level::Nested:
                if (sub_ < 0 || v.kind == Scalar::Kind::Null) {
                    return true;
                }
                if (auto e = Spec::SetNested(*row_, state_, field_, sub_, v, Here())) {
                    return Fail(std::move(e));
                }
                return true;
            case Level::Done: return true;
        }
        return true;
    }

    std::vector<Row>* rows_;
    Row* one_;
    Row* row_ = nullptr;
    typename Spec::State state_{};
    Level level_ = Level::Top;
    int field_ = -1;
    int sub_ = -1;
    std::string subKey_;
    int skip_ = 0;
    int64_t index_ = 0;
    support::Error err_;
};

// Decodes a whole answer into rows (an array) or into one record (an object).
template <class Spec>
support::Error DecodeRows(std::string_view body, std::vector<typename Spec::Row>& rows) {
    Sax<Spec> sax(&rows, nullptr);
    const bool ok = nlohmann::json::sax_parse(body.data(), body.data() + body.size(), &sax);
    if (!ok || sax.error()) {
        return sax.error() ? sax.error() : support::Error::New("json: invalid document");
    }
    return {};
}

template <class Spec>
support::Error DecodeOne(std::string_view body, typename Spec::Row& row) {
    Sax<Spec> sax(nullptr, &row);
    const bool ok = nlohmann::json::sax_parse(body.data(), body.data() + body.size(), &sax);
    if (!ok || sax.error()) {
        return sax.error() ? sax.error() : support::Error::New("json: invalid document");
    }
    return {};
}

}  // namespace store::jsonrows
