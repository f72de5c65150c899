#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/metier/records.h"
#include "printing/printconf/printconf.h"
#include "support/timeutil.h"

namespace printtest {

// One receipt case of a folder: case.json (settings, the clock's time and the
// ticket), expected.txt (the documents, see FormatDocs) and, for a failing
// print, error.txt (the exact message).
struct ReceiptCase {
    std::string name;
    printconf::Settings settings;
    support::Time now;
    metier::Ticket ticket;
    std::string expectedDocs;
    std::optional<std::string> expectedError;
};

ReceiptCase LoadCase(const std::filesystem::path& folder);
std::vector<std::string> CaseNames(const std::filesystem::path& root);
std::string ReadText(const std::filesystem::path& file);
void WriteText(const std::filesystem::path& file, const std::string& text);

}  // namespace printtest
