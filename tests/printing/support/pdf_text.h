#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace printtest {

// The text of a PDF file as `pdftotext -layout` reads it, one entry per page.
std::vector<std::string> PdfPages(const std::filesystem::path& pdf);

}  // namespace printtest
