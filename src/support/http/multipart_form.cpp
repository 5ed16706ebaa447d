#include "support/http/multipart_form.hpp"

#include <algorithm>
#include <array>

#include "support/crypto/secure_random.hpp"

namespace tolvarium {
namespace {

// RFC 9110 token characters.
bool is_boundary_token_char(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Reads a token at `at`; answers its length (0 for none).
std::size_t token_length(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_boundary_token_char(static_cast<unsigned char>(text[end]))) ++end;
    return end - at;
}

void skip_spaces(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// A quoted string at `at` (which holds '"'): moves past it, or false when it does not close or
// holds a character a header cannot carry.
bool skip_quoted(std::string_view text, std::size_t& at) {
    for (++at; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '"') {
            ++at;
            return true;
        }
        if (c == '\\') {
            if (++at == text.size()) return false;
            continue;
        }
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return false;
}

std::string random_boundary() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::array<std::uint8_t, 16> bytes{};
    fill_random(bytes);
    std::string boundary = "----tolvarium";
    for (std::uint8_t b : bytes) {
        boundary.push_back(kHex[b >> 4]);
        boundary.push_back(kHex[b & 0x0f]);
    }
    return boundary;
}

std::string form_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out.push_back(c);
    }
    return out;
}

}  // namespace

std::expected<void, std::string> check_mime_type(std::string_view mime_type) {
    std::size_t at = 0;
    const std::size_t type = token_length(mime_type, at);
    if (type == 0) return std::unexpected(std::string("falta el tipo"));
    at += type;
    if (at == mime_type.size() || mime_type[at] != '/') return std::unexpected(std::string("falta \"/\" tras el tipo"));
    const std::size_t subtype = token_length(mime_type, ++at);
    if (subtype == 0) return std::unexpected(std::string("falta el subtipo"));
    at += subtype;
    for (;;) {
        skip_spaces(mime_type, at);
        if (at == mime_type.size()) return {};
        if (mime_type[at] != ';') return std::unexpected("carácter no válido en la posición " + std::to_string(at));
        ++at;
        skip_spaces(mime_type, at);
        const std::size_t name = token_length(mime_type, at);
        if (name == 0) return std::unexpected("parámetro sin nombre en la posición " + std::to_string(at));
        at += name;
        if (at == mime_type.size() || mime_type[at] != '=') return std::unexpected(std::string("parámetro sin \"=\""));
        ++at;
        if (at < mime_type.size() && mime_type[at] == '"') {
            if (!skip_quoted(mime_type, at)) return std::unexpected(std::string("valor entre comillas no válido"));
        } else {
            const std::size_t value = token_length(mime_type, at);
            if (value == 0) return std::unexpected(std::string("parámetro sin valor"));
            at += value;
        }
    }
}

MultipartForm::MultipartForm() : boundary_(random_boundary()) {}

void MultipartForm::add_part(Part part) {
    parts_.push_back(std::move(part));
    while (std::ranges::any_of(parts_, [&](const Part& p) { return p.content.find(boundary_) != std::string::npos; })) {
        boundary_ = random_boundary();
    }
}

void MultipartForm::add_text(std::string_view name, std::string_view value) {
    add_part({"Content-Disposition: form-data; name=\"" + form_escaped(name) + "\"\r\n", std::string(value)});
}

void MultipartForm::add_file(std::string_view name, std::string_view file_name, std::string_view mime_type,
                             std::span<const std::uint8_t> content) {
    add_part({"Content-Disposition: form-data; name=\"" + form_escaped(name) + "\"; filename=\"" +
                  form_escaped(file_name) + "\"\r\nContent-Type: " + std::string(mime_type) + "\r\n",
              std::string(content.begin(), content.end())});
}

std::string MultipartForm::content_type() const { return "multipart/form-data; boundary=" + boundary_; }

std::string MultipartForm::body() const {
    std::string out;
    for (const Part& part : parts_) {
        out += "--" + boundary_ + "\r\n" + part.head + "\r\n" + part.content + "\r\n";
    }
    out += "--" + boundary_ + "--\r\n";
    return out;
}

}  // namespace tolvarium
