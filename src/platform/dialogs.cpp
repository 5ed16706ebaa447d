#include "platform/dialogs.hpp"

namespace tolvarium {

std::string accept_word(const MessageDialog& dialog) {
    if (!dialog.accept_label.empty()) return dialog.accept_label;
    return dialog.buttons == MessageButtons::YesNo ? "Sí" : "Aceptar";
}

std::string reject_word(const MessageDialog& dialog) {
    if (!dialog.reject_label.empty()) return dialog.reject_label;
    return dialog.buttons == MessageButtons::YesNo ? "No" : "Cancelar";
}

}  // namespace tolvarium
