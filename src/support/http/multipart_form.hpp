#pragma once
// A multipart/form-data body (RFC 7578) of text fields and files, and the MIME-type check a
// file part's type must pass before it goes into the part's header.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

// Accepts "type/subtype" with optional "; name=value" parameters (tokens or quoted strings), as
// a Content-Type header carries it; otherwise the reason. Nothing that could end the header line
// (CR, LF, other controls) passes.
std::expected<void, std::string> check_mime_type(std::string_view mime_type);

class MultipartForm {
public:
    // A random boundary of 32 hex digits.
    MultipartForm();

    void add_text(std::string_view name, std::string_view value);
    // `mime_type` must have passed check_mime_type. The file name is written as browsers write it
    // in a form: `"`, CR and LF percent-encoded, so it cannot close its quotes or start a header.
    void add_file(std::string_view name, std::string_view file_name, std::string_view mime_type,
                  std::span<const std::uint8_t> content);

    // "multipart/form-data; boundary=..."
    std::string content_type() const;
    // The whole body, closing delimiter included.
    std::string body() const;

private:
    struct Part {
        std::string head;  // the part's header lines, without the delimiter
        std::string content;
    };
    void add_part(Part part);

    // Never occurs inside any part's content: a part that contains it gets the form a new one,
    // so the body always splits back into the parts that went in.
    std::string boundary_;
    std::vector<Part> parts_;
};

}  // namespace tolvarium
