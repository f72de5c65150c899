// The device context of this system: pages drawn with QPainter on Qt's PDF
// writer. On a printer the finished document is handed to the print spooler as
// one PDF job, at the resolution and within the margins the printer's queue
// gives, so the job's fate is known; on a file it is written there.
// Coordinates are device pixels of the printable area; text is placed by its
// top-left corner.
#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QString>
#include <cmath>
#include <filesystem>
#include <memory>

#include "printing/pagedevice/win32.h"
#include "support/gofmt.h"

namespace win32 {

namespace {

// The face used when the asked one is not installed: the same on every machine
// that has the DejaVu fonts, else the system's monospace font.
constexpr const char* kFallbackFace = "DejaVu Sans Mono";

QString FromUtf16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

bool HasGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

bool HasExactFamily(const QString& face) {
    return QFontDatabase::families().contains(face, Qt::CaseInsensitive);
}

// A4 portrait at the page format's resolution, within its margins.
void SetPage(QPdfWriter& writer, const spooler::PageFormat& page) {
    writer.setResolution(page.dotsPerInch);
    const QMarginsF margins(page.left / 100.0, page.top / 100.0, page.right / 100.0, page.bottom / 100.0);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, margins, QPageLayout::Millimeter));
}

class QtDeviceContext final : public DeviceContext {
public:
    // Pages written to a file.
    QtDeviceContext(const std::filesystem::path& file, const spooler::PageFormat& page)
        : writer_(std::make_unique<QPdfWriter>(QString::fromStdString(file.string()))), file_(file) {
        Setup(page);
    }
    // Pages handed to an opened printer of the spooler.
    QtDeviceContext(std::unique_ptr<spooler::PrinterHandle> printer, const spooler::PageFormat& page)
        : buffer_(std::make_unique<QBuffer>()), printer_(std::move(printer)) {
        buffer_->open(QIODevice::WriteOnly);
        writer_ = std::make_unique<QPdfWriter>(buffer_.get());
        Setup(page);
    }

    ~QtDeviceContext() override {
        if (Active() || jobStarted_) {
            (void)AbortDoc();
        }
    }

    support::Error StartDoc(const std::string& docName) override {
        if (painter_ || jobStarted_) {
            return support::Errorf("document already started");
        }
        writer_->setTitle(QString::fromStdString(docName));
        writer_->setCreator(QStringLiteral("caisse"));
        if (printer_) {
            if (auto err = printer_->StartDoc(docName, spooler::kDataTypePdf)) {
                return err;
            }
            jobStarted_ = true;
        }
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(writer_.get())) {
            painter_.reset();
            (void)AbortDoc();
            return support::Errorf("the page document could not be started");
        }
        firstPage_ = true;
        return {};
    }

    support::Error StartPage() override {
        if (!Active()) {
            return NotStarted();
        }
        if (pageOpen_) {
            return support::Errorf("page already started");
        }
        if (!firstPage_ && !writer_->newPage()) {
            return support::Errorf("the page could not be started");
        }
        firstPage_ = false;
        pageOpen_ = true;
        return {};
    }

    support::Error EndPage() override {
        if (!Active() || !pageOpen_) {
            return support::Errorf("no page started");
        }
        pageOpen_ = false;
        return {};
    }

    support::Error EndDoc() override {
        if (!Active()) {
            return NotStarted();
        }
        pageOpen_ = false;
        const bool ok = painter_->end();
        painter_.reset();
        if (!ok) {
            return support::Errorf("the page document could not be ended");
        }
        if (!printer_) {
            return {};
        }
        // The whole document goes to the printer's job now; the job stays
        // started until the spooler took it, so that a failure abandons it.
        const QByteArray& pdf = buffer_->data();
        auto written = printer_->Write(std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())));
        if (!written) {
            return written.error();
        }
        if (auto err = printer_->EndDoc()) {
            return err;
        }
        jobStarted_ = false;
        return printer_->Close();
    }

    support::Error AbortDoc() override {
        if (!Active() && !jobStarted_) {
            return NotStarted();
        }
        pageOpen_ = false;
        if (painter_) {
            painter_->end();
            painter_.reset();
        }
        if (!file_.empty()) {
            std::error_code ec;
            std::filesystem::remove(file_, ec);  // an abandoned file is not a document
        }
        support::Error first;
        if (jobStarted_) {
            jobStarted_ = false;
            first = printer_->AbortDoc();
            if (auto err = printer_->Close(); err && !first) {
                first = err;
            }
        }
        return first;
    }

    support::Result<uint32_t> GetDeviceCaps(int index) override {
        int v = 0;
        if (index == HORZRES) {
            v = writer_->width();
        } else if (index == VERTRES) {
            v = writer_->height();
        } else {
            return support::Fail(support::Errorf("invalid argument"));
        }
        return static_cast<uint32_t>(v > 0 ? v : 0);
    }

    support::Error TextOut(int32_t x, int32_t y, std::u16string_view text) override {
        if (!Active()) {
            return NotStarted();
        }
        if (text.empty()) {
            return {};
        }
        const QFontMetrics fm(qfont_, writer_.get());
        painter_->setFont(qfont_);
        painter_->setPen(QPen(TextColor()));
        painter_->drawText(QPointF(x, static_cast<double>(y) + fm.ascent()), FromUtf16(text));
        return {};
    }

    support::Result<SIZE> GetTextExtentPoint32(std::u16string_view text) override {
        const QFontMetrics fm(qfont_, writer_.get());
        return SIZE{fm.horizontalAdvance(FromUtf16(text)), fm.height()};
    }

    support::Result<POINT> MoveTo(int32_t x, int32_t y) override {
        const POINT previous = pos_;
        pos_ = POINT{x, y};
        return previous;
    }

    support::Error LineTo(int32_t x, int32_t y) override {
        if (!Active()) {
            return NotStarted();
        }
        QPen pen(Qt::black);
        pen.setWidth(0);  // one device pixel, like the default pen of a printer context
        painter_->setPen(pen);
        painter_->drawLine(QPointF(pos_.x, pos_.y), QPointF(x, y));
        pos_ = POINT{x, y};
        return {};
    }

    support::Result<uint32_t> SetTextColor(uint32_t color) override {
        if (color > 0x00FFFFFF) {
            return CLR_INVALID;
        }
        return std::exchange(textColor_, color);
    }

    support::Result<LOGFONT> GetCurrentFont() override { return font_; }

    support::Error SelectFont(const LOGFONT& font) override {
        font_ = font;
        RebuildFont();
        return {};
    }

private:
    void Setup(const spooler::PageFormat& page) {
        SetPage(*writer_, page);
        // A fresh context's font: the system face at 12 points.
        font_.Height = -writer_->resolution() / 6;
        RebuildFont();
    }

    bool Active() const { return painter_ && painter_->isActive(); }
    static support::Error NotStarted() { return support::Errorf("no document started"); }

    QColor TextColor() const {
        return QColor(static_cast<int>(textColor_ & 0xFF), static_cast<int>((textColor_ >> 8) & 0xFF),
                      static_cast<int>((textColor_ >> 16) & 0xFF));
    }

    // The Qt font for the logical font: the face when it is installed, else the
    // fall-back face; the character height in device pixels; the weight; and the
    // average width through the font's stretch.
    void RebuildFont() {
        QFont f;
        const QString face = QString::fromStdU16String(font_.FaceName);
        if (!face.isEmpty() && HasExactFamily(face)) {
            f.setFamily(face);
        } else if (HasExactFamily(QString::fromLatin1(kFallbackFace))) {
            f.setFamily(QString::fromLatin1(kFallbackFace));
        } else {
            f.setFamily(QStringLiteral("monospace"));
            f.setStyleHint(QFont::TypeWriter);
        }
        const int64_t height = font_.Height < 0 ? -int64_t{font_.Height} : int64_t{font_.Height};
        f.setPixelSize(static_cast<int>(std::clamp<int64_t>(height, 1, 100000)));
        f.setWeight(static_cast<QFont::Weight>(std::clamp(font_.Weight, 100, 900)));
        f.setItalic(font_.Italic != 0);
        f.setUnderline(font_.Underline != 0);
        f.setStrikeOut(font_.StrikeOut != 0);
        if (font_.Width > 0) {
            const QFontMetrics natural(f, writer_.get());
            const int avg = natural.horizontalAdvance(QLatin1Char('0'));
            if (avg > 0) {
                const long stretch = std::lround(100.0 * font_.Width / avg);
                f.setStretch(static_cast<int>(std::clamp(stretch, 1L, 4000L)));
            }
        }
        qfont_ = f;
    }

    std::unique_ptr<QBuffer> buffer_;  // the document for a printer
    std::unique_ptr<QPdfWriter> writer_;
    std::filesystem::path file_;  // the PDF written, empty for a printer
    std::unique_ptr<spooler::PrinterHandle> printer_;
    bool jobStarted_ = false;  // the printer's document is started and not handed over
    std::unique_ptr<QPainter> painter_;
    bool firstPage_ = true;
    bool pageOpen_ = false;
    LOGFONT font_;
    QFont qfont_;
    uint32_t textColor_ = 0;
    POINT pos_;
};

support::Error NoGui() {
    return support::Errorf("no graphical application to print with");
}

}  // namespace

support::Result<HDC> CreateDC(const std::string& printerName) {
    return CreateSpoolerDC(spooler::SystemSpooler(), printerName);
}

support::Result<HDC> CreateSpoolerDC(const std::shared_ptr<spooler::Spooler>& sp, const std::string& printerName) {
    if (!HasGuiApplication()) {
        return support::Fail(NoGui());
    }
    auto printer = sp->Open(printerName);
    if (!printer) {
        return support::Fail(printer.error());
    }
    auto page = (*printer)->Format();
    if (!page) {
        return support::Fail(page.error());
    }
    return HDC(std::make_unique<QtDeviceContext>(std::move(*printer), *page));
}

support::Result<HDC> CreatePdfDC(const std::filesystem::path& file, int dotsPerInch) {
    if (!HasGuiApplication()) {
        return support::Fail(NoGui());
    }
    spooler::PageFormat page;
    page.dotsPerInch = dotsPerInch;
    return HDC(std::make_unique<QtDeviceContext>(file, page));
}

}  // namespace win32
