/*
 * Runs the external pdftotext tool on a PDF, reads back the text file it leaves beside the PDF,
 * and cuts that text into pages at the form feeds.
 */
#include "pdf_text.h"

#include <chrono>
#include <stdexcept>

#include "receipt_case.h"
#include "testsupport/process.h"

namespace printtest {

std::vector<std::string> PdfPages(const std::filesystem::path& pdf) {
    const std::filesystem::path txt = pdf.string() + ".txt";
    testsupport::Process p("/usr/bin/pdftotext", {"-layout", "-enc", "UTF-8", pdf.string(), txt.string()});
    const auto code = p.Wait(std::chrono::seconds(30));
    if (code != 0) {
        throw std::runtime_error("pdftotext failed on " + pdf.string());
    }
    const std::string text = ReadText(txt);
    std::vector<std::string> pages;
    size_t start = 0;
    // Each form feed closes a page, so "A\fB\f" gives "A" and "B"; a blank page keeps its entry
    // and later indices stay right.
    for (size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', start)) {
        pages.push_back(text.substr(start, ff - start));
        start = ff + 1;
    }
    if (start < text.size() && text.find_first_not_of("\n ", start) != std::string::npos) {
        pages.push_back(text.substr(start));
    }
    return pages;
}

}  // namespace printtest
