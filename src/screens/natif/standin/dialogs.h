#pragma once

#include <functional>
#include <string>

#include "support/error.h"

class QWidget;

// Stand-in for the screen toolkit's dialogs until that toolkit is merged: the
// same texts and keys, in the plainest form. Every function runs on the GUI thread.
namespace natif::standin {

// The window that every dialog belongs to.
void SetMainWindow(QWidget* win);
QWidget* MainWindow();

// A modal error dialog with the message (first letter upper-cased) and "OK (O)",
// closed by O or Escape.
void ShowError(const support::Error& err);
// A question: confirm shows " (O)", dismiss " (N)"; O confirms, N or Escape
// dismisses; callback gets exactly one answer.
void ShowConfirm(const std::string& title, const std::string& message, const std::string& dismiss,
                 const std::string& confirm, std::function<void(bool)> callback);
// "Chargement" with the message and an endless bar, until HideLoading.
void ShowLoading(const std::string& message);
void HideLoading();
bool LoadingShown();

}  // namespace natif::standin
