// The device context of this system: Qt's QPrinter (a printer of the print
// system, or a PDF file) painted with QPainter. Coordinates are the printer's
// device pixels; text is placed by its top-left corner.
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>
#include <QThread>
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

class QtDeviceContext final : public DeviceContext {
public:
    explicit QtDeviceContext(std::unique_ptr<QPrinter> printer, std::filesystem::path file = {})
        : printer_(std::move(printer)), file_(std::move(file)) {
        // A fresh context's font: the system face at 12 points.
        font_.Height = -printer_->resolution() / 6;
        RebuildFont();
    }

    ~QtDeviceContext() override {
        if (painter_ && painter_->isActive()) {
            (void)AbortDoc();
        }
    }

    support::Error StartDoc(const std::string& docName) override {
        if (painter_) {
            return support::Errorf("document already started");
        }
        printer_->setDocName(QString::fromStdString(docName));
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(printer_.get())) {
            painter_.reset();
            return support::Errorf("the print job could not be started");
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
        if (!firstPage_ && !printer_->newPage()) {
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
            return support::Errorf("the print job could not be ended");
        }
        return {};
    }

    support::Error AbortDoc() override {
        if (!Active()) {
            return NotStarted();
        }
        pageOpen_ = false;
        // Qt's print engines may not abandon a job; ending the painter then
        // sends what was drawn, which is what ending the document means.
        (void)printer_->abort();
        painter_->end();
        painter_.reset();
        if (!file_.empty()) {
            std::error_code ec;
            std::filesystem::remove(file_, ec);  // an abandoned file is not a document
        }
        return {};
    }

    support::Result<uint32_t> GetDeviceCaps(int index) override {
        int v = 0;
        if (index == HORZRES) {
            v = printer_->width();
        } else if (index == VERTRES) {
            v = printer_->height();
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
        const QFontMetrics fm(qfont_, printer_.get());
        painter_->setFont(qfont_);
        painter_->setPen(QPen(TextColor()));
        painter_->drawText(QPointF(x, static_cast<double>(y) + fm.ascent()), FromUtf16(text));
        return {};
    }

    support::Result<SIZE> GetTextExtentPoint32(std::u16string_view text) override {
        const QFontMetrics fm(qfont_, printer_.get());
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
            const QFontMetrics natural(f, printer_.get());
            const int avg = natural.horizontalAdvance(QLatin1Char('0'));
            if (avg > 0) {
                const long stretch = std::lround(100.0 * font_.Width / avg);
                f.setStretch(static_cast<int>(std::clamp(stretch, 1L, 4000L)));
            }
        }
        qfont_ = f;
    }

    std::unique_ptr<QPrinter> printer_;
    std::filesystem::path file_;  // the PDF written, empty for a printer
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
    if (!HasGuiApplication()) {
        return support::Fail(NoGui());
    }
    if (printerName.empty() || printerName.find('\0') != std::string::npos) {
        return support::Fail(support::Errorf("invalid printer name: %q", printerName));
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printerName));
    if (info.isNull()) {
        return support::Fail(support::Errorf("the printer name is invalid: %q", printerName));
    }
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setFullPage(false);
    return HDC(std::make_unique<QtDeviceContext>(std::move(printer)));
}

support::Result<HDC> CreatePdfDC(const std::filesystem::path& file, int dotsPerInch) {
    if (!HasGuiApplication()) {
        return support::Fail(NoGui());
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(file.string()));
    printer->setResolution(dotsPerInch);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    printer->setFullPage(true);
    return HDC(std::make_unique<QtDeviceContext>(std::move(printer), file));
}

}  // namespace win32
