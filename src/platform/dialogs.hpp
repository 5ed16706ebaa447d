#pragma once
// Native message and file dialogs. They block the caller until the user answers.

#include <optional>
#include <string>
#include <vector>

namespace tolvarium {

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageDialog {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::Info;
    MessageButtons buttons = MessageButtons::Ok;
    // The words on the buttons, given by the page in the interface's language, so that a box never
    // mixes it with the system's. Empty: the Spanish word of the native messages ("Aceptar" or
    // "Sí"; "Cancelar" or "No").
    std::string accept_label;  // Ok or Yes
    std::string reject_label;  // Cancel or No
};

// The word on the accepting and on the refusing button of `dialog`.
std::string accept_word(const MessageDialog& dialog);
std::string reject_word(const MessageDialog& dialog);

struct FileDialog {
    std::string title;
    bool directory = false;  // pick a folder instead of a file
    bool multiple = false;
    std::optional<std::string> default_path;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // True for Ok or Yes, false for Cancel, No or a dismissed dialog.
    virtual bool message(const MessageDialog& dialog) = 0;
    // The chosen paths; empty when the user cancelled.
    virtual std::vector<std::string> open(const FileDialog& dialog) = 0;
};

}  // namespace tolvarium
