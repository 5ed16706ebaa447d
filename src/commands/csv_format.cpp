#include "commands/csv_format.hpp"

#include <optional>

#include "commands/unicode_space.hpp"

namespace tolvarium {

std::string csv_escape(std::string_view field) {
    if (field.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(field);
    std::string out;
    out.reserve(field.size() + 2);
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// Answers, for a position inside quotes, whether a closing quote follows anywhere in the text.
// Inside quotes a run of double quotes closes exactly when its length is odd (pairs stand for one
// quote each), so the question reduces to "does an odd run start at or after here", which one
// backward pass answers for every position.
class QuoteCloser {
public:
    explicit QuoteCloser(std::string_view text) : text_(text), odd_run_from_(text.size() + 1, false) {
        std::size_t i = text.size();
        while (i > 0) {
            --i;
            if (text[i] != '"') {
                odd_run_from_[i] = odd_run_from_[i + 1];
                continue;
            }
            std::size_t start = i;
            while (start > 0 && text[start - 1] == '"') --start;
            const bool odd = (i + 1 - start) % 2 == 1;
            const bool later = odd_run_from_[i + 1];
            for (std::size_t k = start; k <= i; ++k) odd_run_from_[k] = odd || later;
            i = start;
        }
    }

    bool closes_after(std::size_t pos) const {
        std::size_t run = 0;
        while (pos + run < text_.size() && text_[pos + run] == '"') ++run;
        if (run % 2 == 1) return true;
        return odd_run_from_[pos + run];
    }

private:
    std::string_view text_;
    // odd_run_from_[i]: a maximal run of quotes of odd length starts at or after i.
    std::vector<bool> odd_run_from_;
};

bool is_blank(std::string_view text) { return is_unicode_white_space_only(text); }

// The length of the stretch from `pos` of characters that the reader adds to the field as they
// are: inside quotes everything but a quote and a line feed, outside also but a comma.
std::size_t plain_run(std::string_view content, std::size_t pos, bool inside) {
    const char* p = content.data() + pos;
    const char* const end = content.data() + content.size();
    if (inside) {
        while (p != end && *p != '"' && *p != '\n') ++p;
    } else {
        while (p != end && *p != '"' && *p != '\n' && *p != ',') ++p;
    }
    return static_cast<std::size_t>(p - (content.data() + pos));
}

}  // namespace

std::vector<CsvRow> read_csv_data_rows(std::string_view content) {
    // Only a line break inside an open quote asks whether a closing quote follows, and most files
    // have none: the look-ahead over the whole text is made the first time one does.
    std::optional<QuoteCloser> closer;
    std::vector<CsvRow> rows;
    bool first = true;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t start = pos;
        CsvRow fields;
        std::string field;
        bool at_field_start = true;
        bool quoted_field = false;   // the field opened with a quote
        bool inside = false;
        bool may_cross_lines = false;  // the open stretch is the one that opened the field
        std::size_t end = content.size();
        while (pos < content.size()) {
            // Ordinary characters go in a stretch at a time.
            if (const std::size_t run = plain_run(content, pos, inside); run > 0) {
                field.append(content.substr(pos, run));
                pos += run;
                at_field_start = false;
                continue;
            }
            const char c = content[pos];
            if (c == '\n' && inside && may_cross_lines) {
                if (!closer) closer.emplace(content);
                if (closer->closes_after(pos + 1)) {
                    field += c;
                    ++pos;
                    continue;
                }
            }
            if (c == '\n') {
                end = pos;
                if (pos > start && content[pos - 1] == '\r') {
                    field.pop_back();
                    --end;
                }
                ++pos;
                break;
            }
            const bool opened_field = at_field_start;
            at_field_start = false;
            if (c == '"' && (quoted_field || opened_field)) {
                if (!inside) {
                    inside = true;
                    quoted_field = true;
                    may_cross_lines = opened_field;
                } else if (pos + 1 < content.size() && content[pos + 1] == '"') {
                    field += '"';
                    ++pos;
                } else {
                    inside = false;
                }
            } else if (c == ',' && !inside) {
                fields.push_back(std::move(field));
                field.clear();
                at_field_start = true;
                quoted_field = false;
            } else {
                field += c;
            }
            ++pos;
        }
        fields.push_back(std::move(field));
        if (first) {
            first = false;
            continue;
        }
        if (is_blank(content.substr(start, end - start))) continue;
        rows.push_back(std::move(fields));
    }
    return rows;
}

}  // namespace tolvarium
