/*
 * Exercises the page device at two levels: the win32 drawing context with its font state, and
 * WindowsPrinter built on top of it. A printer receives a function that opens a context, calls it
 * in Initialize, then draws, and finishes with Close or Abort. The same drawing code therefore
 * ends in a PDF file or in a recorded spooler document, depending on the opener. Finished PDFs are
 * read back as text to see what reached the pages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "printing/pagedevice/win32.h"
#include "printing/pagedevice/windows_printer.h"
#include "support/gofmt.h"
#include "support/pdf_text.h"
#include "support/recording_spooler.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class PageDeviceTest : public ::testing::Test {
protected:
    // The printer name is ignored and the path is read through the fixture, so every device opened
    // this way writes to the same file. A test therefore opens one at a time.
    pagedevice::DcOpener PdfOpener() {
        return [this](const std::string&) { return win32::CreatePdfDC(pdf_); };
    }

    testsupport::TempDir tmp_;
    // Built from tmp_, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path pdf_ = tmp_ / "page.pdf";
};

TEST_F(PageDeviceTest, FontEditsKeepTheOtherFields) {
    auto dc = win32::CreatePdfDC(pdf_);
    ASSERT_TRUE(dc) << dc.error().message();
    ASSERT_FALSE(win32::SetFont(dc->get(), "Courier New"));
    auto previous = win32::SetTextSize(dc->get(), 80);
    ASSERT_TRUE(previous);

    previous = win32::SetTextSize(dc->get(), 133);
    ASSERT_TRUE(previous);
    // The size handed back is the positive one given earlier, although the font stores it negated,
    // so a caller can pass it straight back to restore the font.
    EXPECT_EQ(*previous, 80);
    auto font = (*dc)->GetCurrentFont();
    // In GDI a negative height asks for the height of the characters rather than of the whole
    // cell. The width is half the size in whole numbers: 133 gives 66.
    EXPECT_EQ(font->Height, -133);
    EXPECT_EQ(font->Width, 66);
    ASSERT_TRUE(win32::SetTextSize(dc->get(), *previous));
    font = (*dc)->GetCurrentFont();
    EXPECT_EQ(font->Height, -80);
    EXPECT_EQ(font->Width, 40);

    ASSERT_FALSE(win32::SetBoldFont(dc->get(), true));
    EXPECT_EQ((*dc)->GetCurrentFont()->Weight, 700);
    ASSERT_FALSE(win32::SetBoldFont(dc->get(), false));
    font = (*dc)->GetCurrentFont();
    // Dropping bold must bring back the normal weight without resetting the face or the size.
    EXPECT_EQ(font->Weight, 400);
    EXPECT_EQ(font->FaceName, u"Courier New");
    EXPECT_EQ(font->Height, -80);

    // A face name keeps at most 31 units before its terminating NUL.
    ASSERT_FALSE(win32::SetFont(dc->get(), std::string(40, 'F')));
    EXPECT_EQ((*dc)->GetCurrentFont()->FaceName.size(), 31u);
}

TEST_F(PageDeviceTest, TextMeasuresInDeviceUnitsWithTheFontsWidth) {
    pagedevice::WindowsPrinter p(PdfOpener());
    ASSERT_FALSE(p.Initialize("pdf"));
    // A4 at 600 dots per inch.
    EXPECT_EQ(p.PageWidth(), 4958u);
    EXPECT_EQ(p.GetPageHeight(), 7017u);
    auto one = p.GetTextSize("0");
    auto accented = p.GetTextSize("Prix Réel");
    ASSERT_TRUE(one);
    ASSERT_TRUE(accented);
    // Courier New (or its stand-in) at size 80: 40 units a character.
    EXPECT_NEAR(one->width, 40, 1);
    // Nine characters but ten bytes in UTF-8; measuring bytes would give a tenth character's width
    // and break right alignment of accented text.
    EXPECT_NEAR(accented->width, 9 * one->width, 2);
    // A range, because the line height depends on which font is installed.
    EXPECT_GE(one->height, 80u);
    EXPECT_LE(one->height, 110u);
    auto empty = p.GetTextSize("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->width, 0u);

    EXPECT_FALSE(p.Write(350, 350, ""));
    // The explicit length keeps the NUL inside the string; built from the literal alone, it would
    // end at "a". Such text is refused both for writing and for measuring.
    EXPECT_EQ(p.Write(350, 350, std::string("a\0b", 3)).message(),
              "Erreur lors de l'écriture du texte, invalid argument");
    EXPECT_EQ(p.GetTextSize(std::string("a\0b", 3)).error().message(),
              "Erreur lors de la récupération des dimensions du texte, invalid argument");
    const auto next = p.DrawSeparator(1000);
    EXPECT_FALSE(next.err);
    // The returned position is where the next line may start, 80 units below the separator.
    EXPECT_EQ(next.y, 1080u);
    EXPECT_FALSE(p.Close());
}

TEST_F(PageDeviceTest, PlacementNeverGoesNegative) {
    pagedevice::WindowsPrinter p(PdfOpener());
    ASSERT_FALSE(p.Initialize("pdf"));
    // The right margin is 350 units, so the text starts at 4508.
    EXPECT_EQ(p.AlignRight(100), 4958u - 100 - 350);
    // 4958 - 4700 leaves 258, less than the margin. Positions are unsigned, so the result is held
    // at 0 instead of wrapping round to a huge number.
    EXPECT_EQ(p.AlignRight(4700), 0u);
    EXPECT_EQ(p.AlignRight(9000), 0u);
    EXPECT_EQ(p.Center(1000), (4958u - 1000) / 2);
    EXPECT_EQ(p.Center(9000), 0u);
    EXPECT_EQ(p.AlignFrom(0.5F), 2479u);
    EXPECT_EQ(p.AlignFrom(-1.0F), 0u);
    EXPECT_FALSE(p.Close());
}

TEST_F(PageDeviceTest, PagesAreNumberedAndEachShowsItsNumber) {
    pagedevice::WindowsPrinter p(PdfOpener());
    ASSERT_FALSE(p.Initialize("pdf"));
    EXPECT_EQ(p.PageNumber(), 1u);
    ASSERT_FALSE(p.Write(350, 350, "Première page"));
    ASSERT_FALSE(p.NewPage());
    ASSERT_FALSE(p.NewPage());
    EXPECT_EQ(p.PageNumber(), 3u);
    // Only the last page is numbered by hand here. The numbers expected on the first two pages
    // have to come from NewPage, so a caller draws the number itself just before closing.
    ASSERT_FALSE(p.DrawPageNumber());
    ASSERT_FALSE(p.Close());

    const auto pages = printtest::PdfPages(pdf_);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NE(pages[0].find("Première page"), std::string::npos);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_NE(pages[i].find("Page " + std::to_string(i + 1)), std::string::npos) << pages[i];
    }
}

TEST_F(PageDeviceTest, AbandonedDocumentLeavesNoFile) {
    {
        pagedevice::WindowsPrinter p(PdfOpener());
        ASSERT_FALSE(p.Initialize("pdf"));
        ASSERT_FALSE(p.Write(350, 350, "x"));
        EXPECT_FALSE(p.Abort());
        // A second Abort succeeds without doing anything, which lets cleanup code call it freely.
        EXPECT_FALSE(p.Abort()) << "nothing left to abandon";
    }
    EXPECT_FALSE(fs::exists(pdf_));
}

TEST_F(PageDeviceTest, UnknownPrinterFailsWhenTheContextIsCreated) {
    auto sp = std::make_shared<printtest::RecordingSpooler>();
    pagedevice::WindowsPrinter p([sp](const std::string& name) { return win32::CreateSpoolerDC(sp, name); });
    const support::Error err = p.Initialize("Aucune imprimante détectée");
    EXPECT_EQ(err.message(),
              "Erreur lors de la création du document : imprimante \"Aucune imprimante détectée\" introuvable");
    // Abort is also accepted after a failed Initialize, when no document was ever started.
    EXPECT_FALSE(p.Abort());
    EXPECT_TRUE(sp->Docs().empty());
}

// On a printer of the spooler the pages go as one PDF document, handed over
// when the device is closed; a document the spooler does not take is abandoned
// and the failure says so.
TEST_F(PageDeviceTest, PagesGoToTheSpoolerAsOnePdfDocument) {
    auto sp = std::make_shared<printtest::RecordingSpooler>();
    // Keeps its own pointer to this spooler. Reassigning sp later does not change it, which is why
    // the loop below builds a new opener.
    const auto open = [sp](const std::string& name) { return win32::CreateSpoolerDC(sp, name); };
    {
        pagedevice::WindowsPrinter p(open);
        ASSERT_FALSE(p.Initialize("Caisse"));
        EXPECT_EQ(p.PageWidth(), 4958u) << "a printer that tells nothing: A4 at 600 dots per inch";
        ASSERT_FALSE(p.Write(350, 350, "Première page"));
        ASSERT_FALSE(p.NewPage());
        EXPECT_TRUE(sp->Docs().at(0).bytes.empty()) << "nothing is handed over before the end";
        ASSERT_FALSE(p.Close());
    }
    auto docs = sp->Docs();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].name, "gdiDoc");
    EXPECT_EQ(docs[0].dataType, spooler::kDataTypePdf);
    EXPECT_TRUE(docs[0].ended);
    EXPECT_FALSE(docs[0].aborted);
    EXPECT_EQ(docs[0].bytes.substr(0, 5), "%PDF-");
    EXPECT_EQ(sp->OpenHandles(), 0);
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read.
        std::ofstream(pdf_, std::ios::binary) << docs[0].bytes;
        const auto pages = printtest::PdfPages(pdf_);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_NE(pages[0].find("Première page"), std::string::npos);
    }

    // Drawing succeeds in both cases, since the bytes leave only on closing. Close is thus the
    // first call that can report a refusal, and its result must be checked.
    for (const bool failWrite : {false, true}) {
        SCOPED_TRACE(failWrite ? "the write is refused" : "the end is refused");
        sp = std::make_shared<printtest::RecordingSpooler>();
        if (failWrite) {
            sp->failWrite = 1;
        } else {
            sp->endDocError = support::Errorf("le spouleur refuse");
        }
        pagedevice::WindowsPrinter p([sp](const std::string& name) { return win32::CreateSpoolerDC(sp, name); });
        ASSERT_FALSE(p.Initialize("Caisse"));
        ASSERT_FALSE(p.Write(350, 350, "x"));
        EXPECT_EQ(p.Close().message(), std::string("Erreur lors de la fermeture du document : ") +
                                           (failWrite ? "écriture refusée" : "le spouleur refuse"));
        docs = sp->Docs();
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_TRUE(docs[0].aborted);
        // The printer object is still alive here, so it is Close itself that releases the handle,
        // even when it fails.
        EXPECT_EQ(sp->OpenHandles(), 0);
    }
}

}  // namespace
