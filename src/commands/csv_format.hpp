#pragma once
// The CSV text of the entry export and import: UTF-8, "," between fields, LF after every line.
//
// Quoting, both ways: a field holding a comma, a double quote, a line feed or a carriage return is
// written inside double quotes with each inner double quote doubled. Reading: a field that opens
// with a double quote is quoted, and its quoted stretch may hold commas and line breaks, so a
// multi-line note reads back as one field; text after the closing quote joins the field, and a
// further quote there opens a stretch that ends with its line. In a field that does not open with
// a quote, a quote is an ordinary character (`55" screen`). A quote that never closes before the
// end of the text runs only to the end of its line.

#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

// The field as written into the CSV text.
std::string csv_escape(std::string_view field);

using CsvRow = std::vector<std::string>;

// The records of `content` after the first one (the header, whatever it holds), leaving out
// records that hold nothing but white space. Records end at a LF outside quotes; a CR right before
// that LF is dropped, any other CR is kept. Text after the last LF makes one more record; nothing
// after a final LF makes none.
std::vector<CsvRow> read_csv_data_rows(std::string_view content);

}  // namespace tolvarium
