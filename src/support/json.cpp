#include "support/json.h"

#include "support/gofmt.h"
#include "support/utf8.h"

namespace support::json {

Result<Json> Parse(std::string_view text) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!j.is_discarded()) {
        return j;
    }
    // Parse again with exceptions on to learn why. The parser's messages quote
    // what it last read or the number it could not hold, which may be anything
    // the document holds (a password typed into a file, a token): keep only the
    // position and the reason, never the document's own text.
    try {
        Json ignored = Json::parse(text.begin(), text.end());
        (void)ignored;
    } catch (const Json::parse_error& e) {
        std::string_view what = e.what();
        if (const auto cut = what.find("; last read:"); cut != std::string_view::npos) {
            what = what.substr(0, cut);
        }
        return Fail(Error::New(Sprintf("json: %s", what)));
    } catch (const Json::out_of_range& e) {
        if (e.id == 406) {
            return Fail(Error::New("json: number out of range"));
        }
        return Fail(Error::New(Sprintf("json: value out of range (error %d)", e.id)));
    } catch (const Json::exception& e) {
        return Fail(Error::New(Sprintf("json: invalid document (error %d)", e.id)));
    }
    return Fail(Error::New("json: invalid document"));
}

std::string Dump(const Ordered& j, int indent) {
    return j.dump(indent, ' ', false, Ordered::error_handler_t::replace);
}

std::string Dump(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

const Json* FindKey(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto exact = object.find(std::string(key));
    if (exact != object.end()) {
        return &*exact;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (utf8::EqualFold(it.key(), key)) {
            return &*it;
        }
    }
    return nullptr;
}

Error TypeError(const Json& value, std::string_view where, std::string_view want) {
    // The kind of value only: its text is the document's.
    const std::string got = value.type_name();
    if (where.empty()) {
        return Error::New(Sprintf("json: cannot unmarshal %s into value of type %s", got, want));
    }
    return Error::New(Sprintf("json: cannot unmarshal %s into field %s of type %s", got, where, want));
}

Error TimeError(std::string_view where) {
    if (where.empty()) {
        return Error::New("json: cannot parse string as an RFC 3339 time");
    }
    return Error::New(Sprintf("json: cannot parse field %s as an RFC 3339 time", where));
}

}  // namespace support::json
