/*
 * Drives one printed document on a device context, page by page, and works out positions on it.
 * Initialize opens the context, starts the document and its first page, then sets the font and
 * reads the page size; the alignment methods depend on that size, which is 0 until then. NewPage
 * numbers and ends the current page before starting the next, and Close ends the page, the
 * document and the context in that order. docStarted_ tells Abort whether there is a document to
 * abandon, and the destructor calls Abort to release whatever is still open.
 */
#include "printing/pagedevice/windows_printer.h"

#include <algorithm>
#include <limits>

#include "printing/layout/layout.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace pagedevice {

namespace {

// Device positions are signed on the device side; larger values stop at its limit.
int32_t Coord(uint32_t v) {
    return static_cast<int32_t>(std::min<uint32_t>(v, std::numeric_limits<int32_t>::max()));
}

// Clamps signed intermediate results: a negative one becomes 0 instead of wrapping to a huge
// position, and one that is too large stops at 4294967295.
uint32_t Unsigned(int64_t v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

std::unique_ptr<Printer> NewPrinter() {
    return std::make_unique<WindowsPrinter>();
}

// A printer dropped without Close has its document abandoned. After Close, dc is null and Abort
// does nothing. A destructor cannot return the error, so it is logged.
WindowsPrinter::~WindowsPrinter() {
    if (auto err = Abort()) {
        support::log::Printf("abandon de l'impression A4 : %v", err);
    }
}

uint32_t WindowsPrinter::AlignFrom(float ratio) {
    const float x = static_cast<float>(pageWidth) * ratio;
    // Written as a negated comparison so that a NaN ratio also gives 0.
    if (!(x > 0)) {
        return 0;
    }
    // As a float the constant rounds to 2^32. Converting a value that large to uint32_t is
    // undefined, so it is caught before the cast.
    return x >= 4294967295.0F ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(x);
}

// The margin is subtracted in 64 bits, so a position smaller than kMargin gives 0 instead of
// wrapping.
uint32_t WindowsPrinter::AlignRight(uint32_t width) {
    return Unsigned(int64_t{layout::AlignRight(pageWidth, width)} - kMargin);
}

uint32_t WindowsPrinter::Center(uint32_t width) {
    return layout::CenterElement(pageWidth, width);
}

// When a step after the opening fails, the context stays in place, and a further Initialize is
// refused until Abort or Close has released it.
support::Error WindowsPrinter::Initialize(const std::string& printerName) {
    if (dc) {
        return support::Errorf("%s : %s", "Erreur lors de la création du document", "device already open");
    }
    auto opened = open_(printerName);
    if (!opened) {
        return support::Errorf("%s : %v", "Erreur lors de la création du document", opened.error());
    }
    dc = std::move(*opened);
    pageNumber = 1;
    if (auto err = win32::StartDCPrinter(dc.get(), "gdiDoc")) {
        return support::Errorf("%s : %v", "Erreur lors de l'ouverture de l'imprimante", err);
    }
    // Set as soon as the document exists, because Abort relies on it to abandon the document if a
    // later step fails.
    docStarted_ = true;
    if (auto err = win32::StartPage(dc.get())) {
        return support::Errorf("%s : %v", "Erreur lors de la création de la page", err);
    }
    pageOpen_ = true;
    if (auto err = win32::SetFont(dc.get(), "Courier New")) {
        return support::Errorf("%s, %v", "Erreur lors du changement de police", err);
    }
    auto width = win32::GetDeviceCaps(dc.get(), win32::HORZRES);
    if (!width) {
        return support::Errorf("%s : %v", "Erreur lors de la récupération de la largeur de la page", width.error());
    }
    pageWidth = *width;
    auto height = win32::GetDeviceCaps(dc.get(), win32::VERTRES);
    if (!height) {
        return support::Errorf("%s : %v", "Erreur lors de la récupération de la hauteur de la page", height.error());
    }
    pageHeight = *height;
    if (auto color = win32::SetTextColor(dc.get(), 0); !color) {
        return support::Errorf("%s : %v", "Erreur lors du changement de couleur du texte", color.error());
    }
    // The size is edited into the selected font, so the face chosen above is kept; 80 gives Height
    // -80 and Width 40.
    if (auto size = win32::SetTextSize(dc.get(), 80); !size) {
        return support::Errorf("%s : %v", "Erreur lors du changement de taille du texte", size.error());
    }
    return {};
}

support::Error WindowsPrinter::Write(uint32_t x, uint32_t y, std::string_view text) {
    if (auto err = win32::TextOut(dc.get(), Coord(x), Coord(y), text)) {
        return support::Errorf("%s, %v", "Erreur lors de l'écriture du texte", err);
    }
    return {};
}

support::Result<TextSize> WindowsPrinter::GetTextSize(std::string_view text) {
    auto size = win32::GetTextExtentPoint32(dc.get(), text);
    if (!size) {
        return support::Fail(
            support::Errorf("%s, %v", "Erreur lors de la récupération des dimensions du texte", size.error()));
    }
    return TextSize{Unsigned(size->cx), Unsigned(size->cy)};
}

support::Result<int32_t> WindowsPrinter::SetTextSize(int32_t size) {
    return win32::SetTextSize(dc.get(), size);
}

support::Error WindowsPrinter::Bold(bool on) {
    if (auto err = win32::SetBoldFont(dc.get(), on)) {
        return support::Errorf("%s, %v", "Erreur lors du changement de style de police", err);
    }
    return {};
}

support::Error WindowsPrinter::DrawPageNumber() {
    const std::string text = support::Sprintf("Page %d", pageNumber);
    auto size = win32::GetTextExtentPoint32(dc.get(), text);
    if (!size) {
        return support::Errorf("erreur dimensions texte : %v", size.error());
    }
    const uint32_t w = Unsigned(size->cx);
    const uint32_t h = Unsigned(size->cy);
    // The text ends 10 units above the bottom edge: on a page 7000 units high with text 80 high, y
    // is 7000 - 80 - 10 = 6910. On a page too short for that, y is 0.
    return win32::TextOut(dc.get(), Coord(Center(w)), Coord(Unsigned(int64_t{pageHeight} - h - 10)), text);
}

support::Error WindowsPrinter::NewPage() {
    // The number belongs to the page being finished, so it must be drawn before EndPage.
    // pageNumber rises only once the next page has started.
    if (auto err = DrawPageNumber()) {
        return support::Errorf("%s : %v", "Erreur d'impression du numéro de page", err);
    }
    if (auto err = win32::EndPage(dc.get())) {
        return support::Errorf("%s : %v", "Erreur lors de la fermeture de la page", err);
    }
    pageOpen_ = false;
    if (auto err = win32::StartPage(dc.get())) {
        return support::Errorf("%s : %v", "Erreur lors de la création de la page", err);
    }
    pageOpen_ = true;
    ++pageNumber;
    return {};
}

NextY WindowsPrinter::DrawSeparator(uint32_t y) {
    // As on the device: the rule's own outcome is not examined.
    (void)win32::MoveTo(dc.get(), Coord(kMargin), Coord(y));
    (void)win32::LineTo(dc.get(), Coord(Unsigned(int64_t{pageWidth} - kMargin)), Coord(y));
    // The next content goes 80 units below the rule: y = 500 gives 580. The sum is made in 64
    // bits, so near the top of the range it stops at the limit.
    return NextY{Unsigned(int64_t{y} + 80), {}};
}

// Draws no page number, so a caller that wants one on the last page calls DrawPageNumber first.
// Each step runs only if the one before it succeeded. Whichever way it ends, the context is
// released and Initialize may be called again.
support::Error WindowsPrinter::Close() {
    support::Error err;
    if (auto e = win32::EndPage(dc.get())) {
        err = support::Errorf("%s : %v", "Erreur lors de la fermeture de la page", e);
    } else {
        pageOpen_ = false;
        if (auto e2 = win32::EndDoc(dc.get())) {
            err = support::Errorf("%s : %v", "Erreur lors de la fermeture du document", e2);
        } else {
            docStarted_ = false;
            if (auto e3 = win32::DeleteDC(dc)) {
                return support::Errorf("%s : %v", "Erreur lors de la suppression du document", e3);
            }
            return {};
        }
    }
    // A step failed: release what is still open, keep the first error.
    if (auto abortErr = Abort()) {
        support::log::Printf("abandon de l'impression A4 : %v", abortErr);
    }
    return err;
}

// Does nothing without a context, so it may follow Close or another Abort.
support::Error WindowsPrinter::Abort() {
    if (!dc) {
        return {};
    }
    support::Error first;
    if (docStarted_) {
        // The flags are cleared before AbortDoc, and the context is freed whatever that returns,
        // so a failed abort is not tried again.
        docStarted_ = false;
        pageOpen_ = false;
        first = dc->AbortDoc();
    }
    dc.reset();
    return first;
}

}  // namespace pagedevice
