// The validation tags and the values they check. Input: the tag, a line feed,
// then the value, checked as a text and, when it has eight bytes or more, as
// numbers made of its first eight bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/validate/validate.h"

namespace {

void Check(const std::string& tag, validate::rules::Value value) {
    const std::vector<validate::Field> fields = {{"F", tag, std::move(value)}};
    const validate::RunError err = validate::RunFields(fields);
    if (err) {
        (void)err.message();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    if (nl == std::string_view::npos) {
        return 0;
    }
    const std::string tag(input.substr(0, nl));
    const std::string_view rest = input.substr(nl + 1);
    Check(tag, std::string(rest));
    if (rest.size() >= 8) {
        int64_t i = 0;
        double d = 0;
        std::memcpy(&i, rest.data(), 8);
        std::memcpy(&d, rest.data(), 8);
        Check(tag, i);
        Check(tag, static_cast<uint64_t>(i));
        Check(tag, d);
        Check(tag, static_cast<float>(d));
        Check(tag, static_cast<int8_t>(i));
    }
    return 0;
}
