#include "platform/gtk/message_box.hpp"

#include "platform/app_identity.hpp"

namespace tolvarium::gtk {
namespace {

void add_button(GtkWidget* box, const std::string& word, int response) {
    GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(box), word.c_str(), response);
    // A word is shown as it is written: an underscore in it is no mnemonic mark.
    gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
}

}  // namespace

TopLevelWidget build_message_box(const MessageDialog& dialog) {
    const GtkMessageType type = dialog.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                                : dialog.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                                      : GTK_MESSAGE_INFO;
    TopLevelWidget box(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", dialog.message.c_str()));
    gtk_window_set_title(GTK_WINDOW(box.get()), dialog.title.empty() ? kProductName : dialog.title.c_str());
    // GTK's own order: the refusing button first, the accepting one last.
    if (dialog.buttons != MessageButtons::Ok) add_button(box.get(), reject_word(dialog), GTK_RESPONSE_REJECT);
    add_button(box.get(), accept_word(dialog), GTK_RESPONSE_ACCEPT);
    return box;
}

}  // namespace tolvarium::gtk
