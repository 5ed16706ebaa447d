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
};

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
