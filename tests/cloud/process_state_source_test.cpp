// The cloud layer keeps no state for the whole process outside the account's folder: whatever it
// remembers between calls belongs to one vault state (SharedVault::attached) or to the account,
// so each test builds its own afresh and two vault states in one process never meet. This reads
// the sources and names every mutable variable that would outlive a call: a `static` local, a
// `static` data member, a variable at namespace scope. Constants (const, constexpr) are allowed.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvarium::testing {
namespace {

// The text with comments, string and character literals blanked (newlines kept, so that a finding
// names its line).
std::string code_only(const std::string& text) {
    std::string out = text;
    std::size_t i = 0;
    const auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < out.size(); ++k) {
            if (out[k] != '\n') out[k] = ' ';
        }
    };
    while (i < text.size()) {
        if (text.compare(i, 2, "//") == 0) {
            const std::size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? text.size() : end);
            i = end == std::string::npos ? text.size() : end;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? text.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (text[i] == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            const std::size_t open = text.find('(', i);
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = text.find(close, open);
            const std::size_t stop = end == std::string::npos ? text.size() : end + close.size();
            blank(i + 1, stop);
            i = stop;
        } else if (text[i] == '"' || (text[i] == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
            const char quote = text[i];
            std::size_t k = i + 1;
            while (k < text.size() && text[k] != quote && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else if (text[i] == '#') {  // a preprocessor line
            std::size_t end = i;
            do {
                end = text.find('\n', end + 1);
            } while (end != std::string::npos && text[end - 1] == '\\');
            blank(i, end == std::string::npos ? text.size() : end);
            i = end == std::string::npos ? text.size() : end;
        } else {
            ++i;
        }
    }
    return out;
}

struct Token {
    std::string text;
    int line;
};

std::vector<Token> tokens_of(const std::string& code) {
    std::vector<Token> tokens;
    int line = 1;
    for (std::size_t i = 0; i < code.size();) {
        const unsigned char c = static_cast<unsigned char>(code[i]);
        if (c == '\n') ++line;
        if (std::isspace(c)) {
            ++i;
        } else if (std::isalnum(c) || c == '_') {
            std::size_t k = i;
            while (k < code.size() && (std::isalnum(static_cast<unsigned char>(code[k])) || code[k] == '_')) ++k;
            tokens.push_back({code.substr(i, k - i), line});
            i = k;
        } else if (code.compare(i, 2, "::") == 0 || code.compare(i, 2, "->") == 0) {
            tokens.push_back({code.substr(i, 2), line});
            i += 2;
        } else {
            tokens.push_back({std::string(1, code[i]), line});
            ++i;
        }
    }
    return tokens;
}

bool is_identifier(const std::string& t) {
    return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_');
}

// What a brace opens. Inside a Body or an Initializer (which may hold a lambda's body) every
// `static` declares a local; declarations are read only at namespace and class scope.
enum class Scope { Namespace, Class, Body, Initializer };

// Reads one file's tokens, keeping the kind of every open brace.
class Scanner {
public:
    Scanner(std::string name, std::vector<Token> tokens) : name_(std::move(name)), t_(std::move(tokens)) {}

    std::vector<std::string> findings() {
        // Each open brace with where the declaration around it began.
        std::vector<std::pair<Scope, std::size_t>> scopes{{Scope::Namespace, 0}};
        std::size_t start = 0;  // where the current declaration (at namespace or class scope) began
        for (std::size_t i = 0; i < t_.size(); ++i) {
            const std::string& tok = t_[i].text;
            const Scope here = scopes.back().first;
            const bool declarations = here == Scope::Namespace || here == Scope::Class;
            if (tok == "{") {
                const Scope opened = declarations ? kind_of_brace(start, i) : Scope::Body;
                scopes.emplace_back(opened, start);
                if (declarations && opened != Scope::Initializer) start = i + 1;
                continue;
            }
            if (tok == "}") {
                const auto [closed, began] = scopes.back();
                if (scopes.size() > 1) scopes.pop_back();
                // A body or a namespace ends its declaration; a class or an initializer goes on to `;`.
                start = closed == Scope::Namespace || closed == Scope::Body ? i + 1 : began;
                continue;
            }
            if (!declarations) {
                if ((tok == "static" || tok == "thread_local") && !constant(i, t_.size())) {
                    report(i, "a mutable static local");
                }
                continue;
            }
            if (tok == ";") {
                check_declaration(start, i, here);
                start = i + 1;
            } else if (tok == ":" && here == Scope::Class && i > 0 &&
                       (t_[i - 1].text == "public" || t_[i - 1].text == "private" || t_[i - 1].text == "protected")) {
                start = i + 1;
            }
        }
        return found_;
    }

private:
    // What the brace at `at` opens, from the declaration it ends (tokens [from, at)).
    Scope kind_of_brace(std::size_t from, std::size_t at) const {
        // Nothing before it: the body after a constructor's initializer list.
        if (from == at) return Scope::Body;
        if (t_[from].text == "template") from = after_template_header(from, at);
        for (std::size_t k = from; k < at; ++k) {
            const std::string& tok = t_[k].text;
            if (tok == "=") return Scope::Initializer;
            if (tok == "namespace" || tok == "extern") return Scope::Namespace;
            if ((tok == "class" || tok == "struct" || tok == "union") && (k == from || t_[k - 1].text != "enum")) {
                return Scope::Class;
            }
        }
        // A function's body follows its parameters (and maybe const, noexcept, a return type, an
        // initializer list); a brace after a name alone is an initializer or an enumeration's list.
        for (std::size_t k = from; k < at; ++k) {
            if (t_[k].text == "(") return Scope::Body;
        }
        return Scope::Initializer;
    }

    // True when the declaration from `at` on is of a constant (const or constexpr before its
    // name's end, `;`, `=`, `(` or `{`).
    bool constant(std::size_t at, std::size_t end) const {
        for (std::size_t k = at; k < end; ++k) {
            const std::string& tok = t_[k].text;
            if (tok == "const" || tok == "constexpr") return true;
            if (tok == ";" || tok == "=" || tok == "{" || tok == "(") return false;
        }
        return false;
    }

    // A declaration at namespace or class scope, tokens [from, to).
    void check_declaration(std::size_t from, std::size_t to, Scope scope) {
        while (from < to && t_[from].text == "[" ) {  // attributes
            int depth = 0;
            do {
                depth += t_[from].text == "[" ? 1 : t_[from].text == "]" ? -1 : 0;
                ++from;
            } while (from < to && depth > 0);
        }
        if (from >= to) return;
        if (t_[from].text == "template") from = after_template_header(from, to);
        if (from >= to) return;
        static const char* const kNotVariables[] = {"using", "typedef", "namespace", "friend", "static_assert",
                                                    "class", "struct", "union", "enum", "template", "return",
                                                    "concept", "__extension__"};
        for (const char* keyword : kNotVariables) {
            if (t_[from].text == keyword) return;
        }
        bool is_static = false;
        int angle = 0;
        for (std::size_t k = from; k < to; ++k) {
            const std::string& tok = t_[k].text;
            if (tok == "static" || tok == "thread_local") is_static = true;
            if (tok == "const" || tok == "constexpr") return;
            if (tok == "=" || tok == "{") break;
            if (tok == "<" && k > from && is_identifier(t_[k - 1].text) && t_[k - 1].text != "operator") ++angle;
            if (tok == ">" && angle > 0) --angle;
            if (tok == "(" && angle == 0) {
                // A function, unless it is a pointer to one: `void (*handler)(int)`.
                if (k + 1 < to && t_[k + 1].text == "*") break;
                return;
            }
        }
        if (scope == Scope::Class && !is_static) return;  // an ordinary member belongs to its object
        report(from, scope == Scope::Class ? "a mutable static data member" : "a mutable namespace-scope variable");
    }

    std::size_t after_template_header(std::size_t at, std::size_t to) const {
        int depth = 0;
        for (std::size_t k = at + 1; k < to; ++k) {
            if (t_[k].text == "<") ++depth;
            if (t_[k].text == ">" && --depth == 0) return k + 1;
        }
        return to;
    }

    void report(std::size_t at, const char* what) {
        found_.push_back(name_ + ":" + std::to_string(t_[at].line) + ": " + what);
    }

    std::string name_;
    std::vector<Token> t_;
    std::vector<std::string> found_;
};

std::vector<std::string> process_state_in(const std::string& name, const std::string& text) {
    return Scanner(name, tokens_of(code_only(text))).findings();
}

TEST(ProcessStateScanTest, NamesEveryKindOfMutableProcessStateAndNoConstant) {
    struct Case {
        const char* what;
        const char* source;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"static local", "int next() { static int n = 0; return ++n; }", {"f:1: a mutable static local"}},
        {"static local in a lambda at namespace scope",
         "const auto f = [] { static std::mutex m; return 1; };", {"f:1: a mutable static local"}},
        {"thread_local", "void f() {\n thread_local std::string s;\n}", {"f:2: a mutable static local"}},
        {"variable in an anonymous namespace", "namespace {\nstd::atomic<std::uint64_t> edges{0};\n}",
         {"f:2: a mutable namespace-scope variable"}},
        {"variable with an initializer", "namespace a::b {\nstd::function<void(int)> sender = nullptr;\n}",
         {"f:2: a mutable namespace-scope variable"}},
        {"static variable at namespace scope", "static std::timed_mutex exclusion;",
         {"f:1: a mutable namespace-scope variable"}},
        {"static data member", "struct S {\n  static std::mutex m;\n  int ordinary;\n};",
         {"f:2: a mutable static data member"}},
        {"pointer to a function", "void (*handler)(int);", {"f:1: a mutable namespace-scope variable"}},
        {"constants", "constexpr int a = 1; inline constexpr const char* b = \"x\"; const std::string c = \"y\";\n"
                      "namespace { const std::map<int, int> d = {{1, 2}}; }\n"
                      "int f() { static constexpr int e = 2; static const std::string g = \"z\"; return e; }",
         {}},
        {"functions, types and aliases",
         "namespace n {\nstruct A { static A make(); int x = 0; void f() const; };\nstatic int helper(int);\n"
         "std::string name(const A& a);\nusing P = std::vector<int>;\nnamespace fs = std::filesystem;\n"
         "class B;\nenum class K { a, b };\ntemplate <class T> T twice(T t) { return t + t; }\n"
         "bool operator<(const A&, const A&);\n"
         "template <typename T>\nconcept Writable = requires(const T& v) {\n  { write(v) };\n};\n}",
         {}},
        {"words in comments and strings",
         "// static int n;\n/* std::mutex m; */\nstd::string t = \"static int n;\";\nvoid f() { g(R\"(static x;)\"); }",
         {"f:3: a mutable namespace-scope variable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(process_state_in("f", c.source), c.found);
    }
}

TEST(ProcessStateSourceTest, TheCloudLayerKeepsNoMutableProcessStateOutsideTheAccount) {
    const char* source = std::getenv("TOLVARIUM_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TOLVARIUM_SOURCE_DIR must name the source tree";
    const std::filesystem::path root(source);
    std::vector<std::string> found;
    std::size_t files = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root / "src" / "cloud")) {
        const std::string extension = item.path().extension().string();
        if (!item.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
        const std::string name = std::filesystem::relative(item.path(), root).generic_string();
        if (name.rfind("src/cloud/account/", 0) == 0) continue;
        std::ifstream in(item.path());
        std::stringstream text;
        text << in.rdbuf();
        for (std::string& finding : process_state_in(name, text.str())) found.push_back(std::move(finding));
        ++files;
    }
    EXPECT_GT(files, 50u) << "the cloud layer's sources were not found";
    EXPECT_EQ(found, std::vector<std::string>{});
}

}  // namespace
}  // namespace tolvarium::testing
