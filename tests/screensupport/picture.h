#pragma once

#include <filesystem>
#include <string>

class QWidget;

namespace screensupport {

// The folder (under the build folder) where test pictures are saved.
std::filesystem::path PicturesDir();

// Saves the widget's picture as <PicturesDir>/<name>.png (name may hold
// sub-folders) for a person to look at; gives the file, empty on failure.
std::filesystem::path SavePicture(QWidget* widget, const std::string& name);

}  // namespace screensupport
