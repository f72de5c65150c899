/*
 * Renders a widget to a PNG file under a folder fixed at build time, and reports each failure as
 * an empty path.
 */
#include "screensupport/picture.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace screensupport {

std::filesystem::path PicturesDir() {
    return std::filesystem::path(CAISSE_SCREEN_PICTURES_DIR);
}

std::filesystem::path SavePicture(QWidget* widget, const std::string& name) {
    if (widget == nullptr) {
        return {};
    }
    const std::filesystem::path file = PicturesDir() / (name + ".png");
    // The error code overload keeps a folder that cannot be made from throwing into the test.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        return {};
    }
    const QPixmap picture = widget->grab();
    if (!picture.save(QString::fromStdString(file.string()), "PNG")) {
        return {};
    }
    return file;
}

}  // namespace screensupport
