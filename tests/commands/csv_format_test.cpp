#include "commands/csv_format.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

using Rows = std::vector<CsvRow>;

TEST(CsvEscape, QuotesOnlyFieldsThatNeedIt) {
    struct Case {
        std::string field;
        std::string written;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"  leading spaces", "  leading spaces"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"ñandú €", "ñandú €"},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_escape(c.field), c.written) << c.field;
}

TEST(CsvRead, SkipsHeaderAndBlankRecordsAndSplitsLines) {
    struct Case {
        const char* name;
        std::string content;
        Rows rows;
    };
    const Case cases[] = {
        {"no line feed: only a header", "a,b,c", {}},
        {"header is skipped whatever it holds", "anything\nx,y\n", {{"x", "y"}}},
        {"last line without LF counts", "h\nx,y", {{"x", "y"}}},
        {"nothing after final LF", "h\nx\n", {{"x"}}},
        {"CR LF ends like LF", "h\r\na,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"CR elsewhere stays", "h\na\rb,c\n", {{"a\rb", "c"}}},
        {"blank and white-space lines skipped", "h\n\n   \n\t \xC2\xA0\nx\n", {{"x"}}},
        {"blank first line is the header", "\nx,y\n", {{"x", "y"}}},
        {"empty fields kept", "h\n,,\n", {{"", "", ""}}},
        {"fields not trimmed", "h\n a , b \n", {{" a ", " b "}}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_csv_data_rows(c.content), c.rows) << c.name;
}

TEST(CsvRead, QuotingRules) {
    struct Case {
        const char* name;
        std::string line;
        CsvRow fields;
    };
    const Case cases[] = {
        {"comma inside quotes", "\"a,b\",c", {"a,b", "c"}},
        {"doubled quote inside quotes", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"quote inside an unquoted field is a character", "ab\"c,d\"ef,g", {"ab\"c", "d\"ef", "g"}},
        {"inch mark in an unquoted field", "TV 55\" screen,x", {"TV 55\" screen", "x"}},
        {"quote after leading space is a character", " \"a,b\"", {" \"a", "b\""}},
        {"text after the closing quote joins", "\"ab\"cd,e", {"abcd", "e"}},
        {"empty quoted field", "\"\",x", {"", "x"}},
        {"unclosed quote runs to end of line", "a,\"b,c", {"a", "b,c"}},
        {"quote at very end closes", "a,\"b\"", {"a", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_csv_data_rows("h\n" + c.line + "\n"), Rows{c.fields}) << c.name;
    }
}

TEST(CsvRead, QuotedLineBreaksStayInOneField) {
    EXPECT_EQ(read_csv_data_rows("h\nt,\"line one\nline two\",z\nnext,row\n"),
              (Rows{{"t", "line one\nline two", "z"}, {"next", "row"}}));
    // A CR LF inside quotes is content; the CR LF ending the record is not.
    EXPECT_EQ(read_csv_data_rows("h\r\n\"a\r\nb\",c\r\n"), (Rows{{"a\r\nb", "c"}}));
    // Doubled quotes across the break do not close the field early.
    EXPECT_EQ(read_csv_data_rows("h\n\"x\"\"\ny\"\"\",end\n"), (Rows{{"x\"\ny\"", "end"}}));
    // An escaped quote pair is no closing quote: the first line's quote never closes.
    EXPECT_EQ(read_csv_data_rows("h\n\"open\nb,\"\"c\n"), (Rows{{"open"}, {"b", "c"}}));
}

TEST(CsvRead, OnlyAQuoteOpeningTheFieldCrossesALineEnd) {
    // The inch marks are characters, so every line stays its own record.
    EXPECT_EQ(read_csv_data_rows("h\nTV,55\" screen\nb,c\nd,\"e\"\nf,2\" pipe\n"),
              (Rows{{"TV", "55\" screen"}, {"b", "c"}, {"d", "e"}, {"f", "2\" pipe"}}));
    // A stretch reopened after the closing quote ends with its line.
    EXPECT_EQ(read_csv_data_rows("h\n\"a\"b\"c\nd,\"e\"\n"), (Rows{{"abc"}, {"d", "e"}}));
}

TEST(CsvRead, QuoteThatNeverClosesFallsBackToItsLine) {
    EXPECT_EQ(read_csv_data_rows("h\na,\"never closed\nb,c\nd,e\n"),
              (Rows{{"a", "never closed"}, {"b", "c"}, {"d", "e"}}));
}

TEST(CsvRoundTrip, EscapedFieldsReadBackUnchanged) {
    const CsvRow fields = {"Título, con coma", "user \"q\"", "", "multi\nline\nnote", "  spaced", "a,b,c",
                           "日本語", "tail\r\nwith crlf"};
    std::string line;
    for (const auto& f : fields) {
        if (!line.empty()) line += ',';
        line += csv_escape(f);
    }
    EXPECT_EQ(read_csv_data_rows("header\n" + line + "\n" + line + "\n"), (Rows{fields, fields}));
}

}  // namespace
}  // namespace tolvarium
