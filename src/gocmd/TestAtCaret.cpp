/*
 * Turns Go source into a flat token list, finds the top-level function whose extent holds the
 * caret, and builds go test arguments from it. findTestAtCaret scans the whole text first, then
 * steps from declaration to declaration by matching brackets; for a test or benchmark, runsAround
 * descends through the Run calls around the caret. testFunctionFlags takes that result and calls
 * testPattern, which rewrites, splits and escapes the subtest names. Tokens refer to each other by
 * index, and a failed search gives tokens.size(), which the bounds-checked helpers accept. Token
 * text points into the caller's buffer, so that buffer must outlive the tokens; names put in the
 * result are copied.
 */
#include "gocmd/TestAtCaret.h"

#include <cstdint>

namespace {

// Keywords are kIdent too, so "func" or "struct" is told apart by its text. kSemicolon marks only
// the ones lineEnd inserts; a written ';' is kPunct, as is every other single byte of punctuation.
enum class TokenKind { kIdent, kNumber, kString, kRawString, kRune, kPunct, kSemicolon };

struct Token {
    TokenKind kind;
    size_t start;  // byte offset of the first byte
    size_t end;    // byte offset past the last byte
    std::string_view text;
};

// Bytes from 0x80 up count as letters, which keeps a UTF-8 name in one token without decoding it.
bool isIdentStart(unsigned char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isIdentPart(unsigned char c) { return isIdentStart(c) || isDigit(c); }

// Go's tokens as far as the scan needs them, with the semicolons the language puts at line ends
// after a name, a literal, a closing bracket or "++" / "--".
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Moves the list out, so call it once per Scanner.
    std::vector<Token> tokens() {
        while (pos_ < text_.size()) step();
        // A last line without a newline still gets its semicolon.
        lineEnd();
        return std::move(tokens_);
    }

private:
    // Consumes one token, comment or blank byte. Every branch moves pos_ forward, directly or
    // through add, which is what ends the loop in tokens().
    void step() {
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        if (c == '\n') {
            lineEnd();
            ++pos_;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++pos_;
        } else if (c == '/' && next() == '/') {
            const size_t newline = text_.find('\n', pos_);
            // Stops on the newline and not past it, so that the next step runs lineEnd for the
            // line the comment closes.
            pos_ = newline == std::string_view::npos ? text_.size() : newline;
        } else if (c == '/' && next() == '*') {
            const size_t close = text_.find("*/", pos_ + 2);
            const size_t end = close == std::string_view::npos ? text_.size() : close + 2;
            const bool spansLines = text_.substr(pos_, end - pos_).find('\n') != std::string_view::npos;
            pos_ = end;
            if (spansLines) lineEnd();  // a comment over lines acts as a line end
        } else if (c == '"' || c == '\'') {
            quoted(c == '"' ? TokenKind::kString : TokenKind::kRune, static_cast<char>(c));
        } else if (c == '`') {
            const size_t close = text_.find('`', pos_ + 1);
            // A raw string may span lines and has no escapes, so only the next backquote ends it.
            // An unclosed one takes the rest of the text.
            add(TokenKind::kRawString, pos_, close == std::string_view::npos ? text_.size() : close + 1);
        } else if (isDigit(c) || (c == '.' && isDigit(static_cast<unsigned char>(next())))) {
            size_t end = pos_ + 1;
            while (end < text_.size()) {
                const unsigned char d = static_cast<unsigned char>(text_[end]);
                const unsigned char before = static_cast<unsigned char>(text_[end - 1]);
                // A sign belongs to the number only right after an exponent letter: "1e+5" is one
                // token, while "1+5" is three.
                const bool exponentSign = (d == '+' || d == '-') && (before == 'e' || before == 'E' || before == 'p' ||
                                                                     before == 'P');
                if (!isIdentPart(d) && d != '.' && !exponentSign) break;
                ++end;
            }
            add(TokenKind::kNumber, pos_, end);
        } else if (isIdentStart(c)) {
            size_t end = pos_ + 1;
            while (end < text_.size() && isIdentPart(static_cast<unsigned char>(text_[end]))) ++end;
            add(TokenKind::kIdent, pos_, end);
        } else {
            add(TokenKind::kPunct, pos_, pos_ + 1);
        }
    }

    // Gives '\0' at the end of the text, which matches none of the characters step compares it
    // with.
    char next() const { return pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0'; }

    // A string or rune literal: up to its closing quote, or the line's end when it has none.
    void quoted(TokenKind kind, char quote) {
        size_t end = pos_ + 1;
        while (end < text_.size() && text_[end] != quote && text_[end] != '\n') {
            // An escape is skipped as a pair, so the quote in "a\"b" does not end the literal. A
            // backslash before a newline counts alone, which lets the loop stop at the line's end.
            end += text_[end] == '\\' && end + 1 < text_.size() && text_[end + 1] != '\n' ? 2 : 1;
        }
        if (end < text_.size() && text_[end] == quote) ++end;
        add(kind, pos_, end);
    }

    // Also moves pos_ to end, so callers leave it alone. End must lie past start: code that reads
    // text[0] of a token relies on it not being empty.
    void add(TokenKind kind, size_t start, size_t end) {
        tokens_.push_back(Token{kind, start, end, text_.substr(start, end - start)});
        pos_ = end;
    }

    // Inserts a semicolon when the last token can end a statement. It has no width and sits at
    // that token's end. Blank lines add no second one, because a kSemicolon as last token does not
    // qualify.
    void lineEnd() {
        if (tokens_.empty()) return;
        const Token& last = tokens_.back();
        bool ends = last.kind != TokenKind::kPunct && last.kind != TokenKind::kSemicolon;
        if (last.kind == TokenKind::kPunct) {
            const char c = last.text[0];
            ends = c == ')' || c == ']' || c == '}';
            if ((c == '+' || c == '-') && tokens_.size() > 1) {
                const Token& before = tokens_[tokens_.size() - 2];
                // The scanner emits "++" as two '+' tokens, so they count as one operator only
                // when they touch: "i++" ends the line, "a + +" does not.
                ends = before.kind == TokenKind::kPunct && before.text[0] == c && before.end == last.start;
            }
        }
        if (ends) tokens_.push_back(Token{TokenKind::kSemicolon, last.end, last.end, std::string_view()});
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::vector<Token> tokens_;
};

// Any index is accepted, so callers can look ahead, or pass on the tokens.size() of a failed
// search, without checking first.
bool isPunct(const std::vector<Token>& tokens, size_t i, char c) {
    return i < tokens.size() && tokens[i].kind == TokenKind::kPunct && tokens[i].text[0] == c;
}

// With no name given, any identifier matches, keywords included.
bool isIdent(const std::vector<Token>& tokens, size_t i, std::string_view name = std::string_view()) {
    return i < tokens.size() && tokens[i].kind == TokenKind::kIdent && (name.empty() || tokens[i].text == name);
}

// The index of the bracket that closes the one at open, or tokens.size() when none does.
size_t closing(const std::vector<Token>& tokens, size_t open) {
    // One depth serves all three bracket kinds, so it is not checked that a '(' is closed by a
    // ')'. Brackets in strings, runes and comments do not count, as they are never kPunct tokens.
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::kPunct) continue;
        const char c = tokens[i].text[0];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if ((c == ')' || c == ']' || c == '}') && --depth == 0) return i;
    }
    return tokens.size();
}

// After a signature's parameters: the index of the body's "{", or tokens.size() when the
// declaration ends without one. Braces of struct{} and interface{} in a result are skipped.
size_t bodyStart(const std::vector<Token>& tokens, size_t i) {
    while (i < tokens.size()) {
        // In "func f()" at a line's end, the ')' brings the inserted semicolon that shows there is
        // no body.
        if (tokens[i].kind == TokenKind::kSemicolon) return tokens.size();
        if (isIdent(tokens, i, "struct") || isIdent(tokens, i, "interface")) {
            // Lands on the closing brace, and the ++i below steps past it. For "func f() struct{}
            // {" the first brace pair is skipped and the index of the last '{' is returned.
            if (isPunct(tokens, i + 1, '{')) i = closing(tokens, i + 1);
        } else if (isPunct(tokens, i, '(') || isPunct(tokens, i, '[')) {
            i = closing(tokens, i);
        } else if (isPunct(tokens, i, '{')) {
            return i;
        }
        ++i;
    }
    return tokens.size();
}

bool hasPrefixOfTest(std::string_view name, std::string_view prefix) {
    // The name must start with the prefix; the prefix alone, as in "Test", is accepted by the next
    // line.
    if (name.substr(0, prefix.size()) != prefix) return false;
    if (name.size() == prefix.size()) return true;
    const unsigned char next = static_cast<unsigned char>(name[prefix.size()]);
    return !(next >= 'a' && next <= 'z');  // TestMe is a test, Testme is not
}

// The parameters (tokens between the brackets) are exactly one "name *pkg.X" or "*pkg.X".
bool takesOnePointerTo(const std::vector<Token>& tokens, size_t open, size_t close, char type) {
    size_t i = open + 1;
    // For "t *testing.T" this steps from t to the '*', after which both forms read alike. The
    // package name is not compared, so an import under another name still matches.
    if (isIdent(tokens, i) && isPunct(tokens, i + 1, '*')) ++i;
    // The final i + 4 == close rejects further parameters: '*', the package, '.' and the type take
    // i to i + 3, and the bracket must follow.
    return isPunct(tokens, i, '*') && isIdent(tokens, i + 1) && isPunct(tokens, i + 2, '.') &&
           isIdent(tokens, i + 3) && tokens[i + 3].text.size() == 1 && tokens[i + 3].text[0] == type && i + 4 == close;
}

// Does not check the point, so callers keep it at 0x10FFFF or below. For example, U+00E9 becomes
// the bytes C3 A9.
void appendUtf8(std::string& out, uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of a string literal token: a raw string as written (less carriage returns), an
// interpreted one with its escapes applied.
std::string literalValue(const Token& token) {
    std::string value;
    std::string_view body = token.text.substr(1);
    // The closing quote is removed only if present, since the scanner also yields unterminated
    // literals.
    if (!body.empty() && body.back() == token.text[0]) body.remove_suffix(1);
    if (token.kind == TokenKind::kRawString) {
        for (char c : body) {
            if (c != '\r') value += c;
        }
        return value;
    }
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 >= body.size()) {
            value += body[i];
            continue;
        }
        const char e = body[++i];
        // The two strings run in parallel: the character at index k of the first stands for the
        // one at k of the second. An escape must be added to both at the same place.
        const char* const simple = "abfnrtv\\'\"";
        const char* const meaning = "\a\b\f\n\r\t\v\\'\"";
        bool done = false;
        for (int k = 0; simple[k] != '\0'; ++k) {
            if (e == simple[k]) {
                value += meaning[k];
                done = true;
            }
        }
        if (done) continue;
        const size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
        if (digits != 0) {
            uint32_t point = 0;
            size_t k = 0;
            for (; k < digits && i + 1 + k < body.size() && hexValue(body[i + 1 + k]) >= 0; ++k) {
                point = point * 16 + static_cast<uint32_t>(hexValue(body[i + 1 + k]));
            }
            if (k == digits) {
                i += digits;
                if (e == 'x') value += static_cast<char>(point);
                else appendUtf8(value, point > 0x10FFFF ? 0xFFFD : point);
                continue;
            }
        }
        if (e >= '0' && e <= '7' && i + 2 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7' &&
            body[i + 2] >= '0' && body[i + 2] <= '7') {
            // Three octal digits make one byte: "\101" is 1 * 64 + 0 * 8 + 1 = 65, an 'A'.
            const uint32_t point = static_cast<uint32_t>((e - '0') * 64 + (body[i + 1] - '0') * 8 + (body[i + 2] - '0'));
            i += 2;
            value += static_cast<char>(point & 0xFF);
            continue;
        }
        value += '\\';
        value += e;
    }
    return value;
}

// Within [from, to): the Run calls around the caret, each "x.Run(name, ...)", outermost first.
void runsAround(const std::vector<Token>& tokens, size_t from, size_t to, size_t caret, std::vector<std::string>& names) {
    // Each level adds at most one name. A Run call without the caret is jumped over with all it
    // contains; the one holding the caret is named, its func body searched by recursion, and the
    // search ends.
    for (size_t i = from; i + 3 < to; ++i) {
        if (!(isIdent(tokens, i) && isPunct(tokens, i + 1, '.') && isIdent(tokens, i + 2, "Run") && isPunct(tokens, i + 3, '('))) {
            continue;
        }
        const size_t close = closing(tokens, i + 3);
        // A call still being typed has no closing bracket and is taken to reach the last token.
        const size_t end = close < tokens.size() ? tokens[close].end : tokens.back().end;
        if (caret < tokens[i].start || caret > end) {
            i = close < to ? close : to;  // nothing in it holds the caret
            continue;
        }
        const size_t name = i + 4;
        // The comma must follow at once, so that in Run("a"+x, ...) the "a" is not mistaken for
        // the whole name.
        const bool literal = name < tokens.size() &&
                             (tokens[name].kind == TokenKind::kString || tokens[name].kind == TokenKind::kRawString) &&
                             isPunct(tokens, name + 1, ',');
        // The names found so far stay, so the pattern then selects the nearest enclosing level
        // that can be named.
        if (!literal) return;
        names.push_back(literalValue(tokens[name]));
        // A func literal as the subtest: its body may hold deeper subtests.
        if (isIdent(tokens, name + 2, "func") && isPunct(tokens, name + 3, '(')) {
            const size_t body = bodyStart(tokens, closing(tokens, name + 3) + 1);
            // The body's end is capped at the call's own bracket, for a body that is not closed.
            if (body < close) runsAround(tokens, body + 1, std::min(closing(tokens, body), close), caret, names);
        }
        return;
    }
}

bool isAsciiSpace(uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The white space of Go's unicode.IsSpace beyond ASCII.
bool isWideSpace(uint32_t c) {
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence at i; an invalid byte gives U+FFFD and a length of one.
uint32_t decodeAt(std::string_view text, size_t i, size_t& length) {
    // Needs i to be inside the text. Length stays 1 until the whole sequence has passed, so after
    // a bad byte the caller resumes at the very next one.
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    length = 1;
    if (lead < 0x80) return lead;
    size_t need = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // The line above gives leads from 0xF5 up a need of 3; no valid sequence starts with them.
    if (lead >= 0xF5) need = 0;
    if (need == 0 || i + need > text.size()) return 0xFFFD;
    uint32_t point = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < need; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0xFFFD;
        point = (point << 6) | (c & 0x3F);
    }
    const uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
    // Refuses overlong forms, surrogates and points past the Unicode range. E0 80 80, for
    // instance, decodes to 0, below the 0x800 that three bytes must reach.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0xFFFD;
    length = need;
    return point;
}

std::string quoteMeta(std::string_view text) {
    std::string quoted;
    for (char c : text) {
        if (std::string_view("\\.+*?()|[]{}^$").find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    return quoted;
}

}  // namespace

// Walks the top level only, declaration by declaration. The kind stays kNone on every return
// before the signature has matched.
TestAtCaret findTestAtCaret(std::string_view text, size_t caret) {
    TestAtCaret found;
    const std::vector<Token> tokens = Scanner(text).tokens();
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (isPunct(tokens, i, '{') || isPunct(tokens, i, '(') || isPunct(tokens, i, '[')) {
            i = closing(tokens, i);  // no function declaration stands inside brackets
            continue;
        }
        if (!isIdent(tokens, i, "func")) continue;
        const size_t start = tokens[i].start;
        const bool method = isPunct(tokens, i + 1, '(');
        // Params is the index of the bracket after the name. In "func TestX(" that is i + 2; in
        // "func (s *S) Name(" the name comes one past the receiver's ')' and the bracket two past
        // it.
        size_t params = method ? closing(tokens, i + 1) + 2 : i + 2;  // a method's name follows its receiver
        const size_t nameIndex = params - 1;
        // A func literal at top level also gets here, with its parameters read as a receiver. In
        // "var f = func() {" a '{' stands where the name should be, so the walk goes on and skips
        // its brackets.
        if (!isIdent(tokens, nameIndex)) continue;
        const bool generic = isPunct(tokens, params, '[');
        if (generic) params = closing(tokens, params) + 1;
        if (!isPunct(tokens, params, '(')) continue;
        const size_t paramsClose = closing(tokens, params);
        // With the parameter list unclosed, no later bracket can be matched reliably.
        if (paramsClose >= tokens.size()) return found;
        const size_t body = bodyStart(tokens, paramsClose + 1);
        if (body >= tokens.size()) {  // a declaration without a body holds no caret worth a test
            if (caret >= start && caret <= tokens[paramsClose].end) return found;
            i = paramsClose;
            continue;
        }
        const size_t bodyClose = closing(tokens, body);
        // A body without its closing brace runs to the end of the text, so a test that is still
        // being typed is found.
        const size_t end = bodyClose < tokens.size() ? tokens[bodyClose].end : text.size();
        // Declarations come in text order, and those before this one did not hold the caret.
        if (caret < start) return found;  // between declarations
        if (caret > end) {
            i = bodyClose < tokens.size() ? bodyClose : paramsClose;
            continue;
        }
        if (method || generic) return found;
        const std::string_view name = tokens[nameIndex].text;
        // Only a body that opens right after the parameters leaves no room for a result.
        const bool noResult = body == paramsClose + 1;
        if (!noResult) return found;
        if (hasPrefixOfTest(name, "Test") && takesOnePointerTo(tokens, params, paramsClose, 'T')) {
            found.kind = TestKind::kTest;
        } else if (hasPrefixOfTest(name, "Benchmark") && takesOnePointerTo(tokens, params, paramsClose, 'B')) {
            found.kind = TestKind::kBenchmark;
        } else if (hasPrefixOfTest(name, "Fuzz") && takesOnePointerTo(tokens, params, paramsClose, 'F')) {
            found.kind = TestKind::kFuzz;
        } else if (hasPrefixOfTest(name, "Example") && paramsClose == params + 1) {
            found.kind = TestKind::kExample;
        } else {
            return found;
        }
        found.function = std::string(name);
        // Subtests of a fuzz target are its seeds; an example has none.
        if (found.kind == TestKind::kTest || found.kind == TestKind::kBenchmark) {
            runsAround(tokens, body + 1, bodyClose, caret, found.subtests);
        }
        return found;
    }
    return found;
}

// Works on code points: "a b" gives "a_b", and an invalid byte comes out as an encoded U+FFFD.
std::string rewriteSubtestName(std::string_view name) {
    if (name.empty()) return "#00";
    std::string rewritten;
    for (size_t i = 0; i < name.size();) {
        size_t length = 1;
        const uint32_t c = decodeAt(name, i, length);
        if (isAsciiSpace(c) || isWideSpace(c)) {
            rewritten += '_';
        } else if (c < 0x20 || c == 0x7F) {
            const char* const hex = "0123456789abcdef";
            // Tab to carriage return already became '_' above, so among the control characters
            // only 7 and 8 still have a letter escape. The others go to hex: 0x1B becomes the four
            // characters \x1b.
            if (c == 7) rewritten += "\\a";
            else if (c == 8) rewritten += "\\b";
            else rewritten += std::string("\\x") + hex[c >> 4] + hex[c & 0xF];
        } else {
            appendUtf8(rewritten, c);
        }
        i += length;
    }
    return rewritten;
}

// For TestX with the subtest "a b/c" the result is ^TestX$/^a_b$/^c$. Names are rewritten before
// they are escaped, so that backslashes the rewriting adds are matched literally. The function
// name needs no escaping, as an identifier holds no metacharacters.
std::string testPattern(const TestAtCaret& test) {
    if (test.kind == TestKind::kNone) return std::string();
    std::string pattern = "^" + test.function + "$";
    for (const std::string& subtest : test.subtests) {
        const std::string rewritten = rewriteSubtestName(subtest);
        size_t start = 0;
        while (true) {
            const size_t slash = rewritten.find('/', start);
            // At the last part slash is npos; the count is then too large and substr cuts it to
            // the rest.
            pattern += "/^" + quoteMeta(std::string_view(rewritten).substr(start, slash - start)) + "$";
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    return pattern;
}

std::vector<std::string> testFunctionFlags(const TestAtCaret& test) {
    switch (test.kind) {
    case TestKind::kNone:
        return {};
    case TestKind::kBenchmark:
        // "^$" matches no test name, so the benchmark runs without the package's tests.
        return {"-bench", testPattern(test), "-run", "^$"};
    default:
        return {"-run", testPattern(test)};
    }
}

bool isGoTestFileName(std::wstring_view path) {
    constexpr std::wstring_view kSuffix = L"_test.go";
    // A path no longer than the suffix is refused, which also guarantees the character read next
    // exists.
    if (path.size() <= kSuffix.size() || path.substr(path.size() - kSuffix.size()) != kSuffix) return false;
    const wchar_t before = path[path.size() - kSuffix.size() - 1];
    return before != L'\\' && before != L'/';  // "_test.go" alone is ignored by go, as a name starting with '_'
}
