#pragma once

#include <functional>
#include <memory>

#include <QApplication>

#include "screens/widgets/window.h"

class QCloseEvent;

namespace natif {

// The window's title.
inline constexpr const char* WindowTitle = "Quembrasol Caisse";
// The window's size (width by height) once the application is built.
inline constexpr int WindowWidth = 1270;
inline constexpr int WindowHeight = 700;

// The main window. Keys that no focused widget takes reach the key handler that
// the current screen installed; the close button runs the close hook instead of
// closing, until Quit allows it.
class MainWindow : public ecran::widgets::Window {
public:
    MainWindow();

    // Runs instead of closing when the close button is pressed.
    void SetCloseIntercept(std::function<void()> hook) { onClose_ = std::move(hook); }
    // Lets the next close go through (Quit).
    void AllowClose() { closing_ = true; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> onClose_;
    bool closing_ = false;
};

// The toolkit application and its one main window, titled, centred and with its
// icon, not yet shown.
struct Window {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<MainWindow> win;
};

// The window set-up. argc must outlive the application (Qt keeps a reference).
Window SetupWindow(int& argc, char** argv);

// The window's icon ("App Icon").
QIcon AppIcon();

}  // namespace natif
