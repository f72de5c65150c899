// The JSON decoder over the documents the till reads from outside: the
// preferences and configuration files and the server's answers. Besides not
// crashing, a failed decoding must not quote the document: no error may hold a
// run of ten or more letters and digits (with both in it, like a password or a
// token) taken from the input.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "core/cfg/config.h"
#include "core/cfg/preferences.h"
#include "core/client/tarif.h"
#include "core/client/tarif_json.h"
#include "core/metier/records.h"
#include "core/metier/records_json.h"
#include "support/json.h"

namespace {

bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

void CheckNoDocumentText(std::string_view input, const support::Error& err) {
    if (!err) {
        return;
    }
    const std::string& msg = err.message();
    size_t i = 0;
    while (i < input.size()) {
        if (!IsAlnum(input[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        bool letter = false;
        bool digit = false;
        while (j < input.size() && IsAlnum(input[j])) {
            letter = letter || std::isalpha(static_cast<unsigned char>(input[j])) != 0;
            digit = digit || std::isdigit(static_cast<unsigned char>(input[j])) != 0;
            ++j;
        }
        if (j - i >= 10 && letter && digit) {
            FUZZ_CHECK(msg.find(input.substr(i, j - i)) == std::string::npos);
        }
        i = j;
    }
}

template <class T>
void DecodeAs(std::string_view input) {
    T out{};
    CheckNoDocumentText(input, support::json::DecodeInto(input, out));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    DecodeAs<cfg::Preferences>(input);
    DecodeAs<cfg::Config>(input);
    DecodeAs<metier::User>(input);
    DecodeAs<metier::Pdv>(input);
    DecodeAs<std::vector<metier::Categorie>>(input);
    DecodeAs<std::vector<metier::Code>>(input);
    DecodeAs<std::vector<metier::TensionInfo>>(input);
    DecodeAs<std::vector<client::Tarif>>(input);
    // A tariff decoded holds a percentage of the real price from 0 to 100.
    std::vector<client::Tarif> tarifs;
    if (!support::json::DecodeInto(input, tarifs)) {
        for (const auto& t : tarifs) {
            FUZZ_CHECK(t.Reduc >= 0 && t.Reduc <= 100);
        }
    }
    return 0;
}
