// Positions and ranges read from the server's JSON, and file addresses back to Windows paths.

#include "lsp/Locations.h"
#include "lsp/Workspace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

// Each test runs fixed literals through one conversion and compares whole results, so rows and
// tests share no state and can be read alone. An address becomes a UTF-8 Windows path or an empty
// string, and two addresses are compared directly and through their keys. JSON ranges feed the
// place lists, so what the range reader refuses is also what drops out of a list. Failures print
// the input itself, which identifies the row.
TEST(LocationsTest, FileAddressesToWindowsPaths) {
    // An empty path stands for a refused address. Escapes are decoded before the drive is
    // recognised: z%3A becomes z:, and the letter keeps its case. A bare C: gains its root
    // backslash, while C:a.go, relative to the drive's current directory, gives nothing.
    struct Case {
        const char* uri;
        std::string path;
    } cases[] = {
        {"file:///C:/dir/a%20b.go", "C:\\dir\\a b.go"},
        {"file:///Z:/home/me/proj/main.go", "Z:\\home\\me\\proj\\main.go"},  // what gopls answers under Wine
        {"file:///z%3A/x/y.go", "z:\\x\\y.go"},                     // an escaped drive colon
        {"FILE:///C:/x", "C:\\x"},
        {"file://server/share/x.go", "\\\\server\\share\\x.go"},
        {"file://localhost/C:/x.go", "C:\\x.go"},
        {"file:///C:/a/%C3%A9%E2%82%AC.go", "C:\\a\\\xC3\xA9\xE2\x82\xAC.go"},  // UTF-8 bytes kept
        {"file:///C:/x.go#L3", "C:\\x.go"},
        {"file:///C:/x.go?query", "C:\\x.go"},
        {"file:///C:", "C:\\"},
        // Not a Windows file.
        {"http://host/C:/a.go", ""},
        {"file:///usr/lib/go/src/fmt/print.go", ""},
        {"file:///C:/a%2", ""},
        {"file:///C:/a%zz.go", ""},
        {"file:///C:/a%00b.go", ""},
        {"file://", ""},
        {"file:///Cx/a.go", ""},
        {"file:///C:a.go", ""},
        {"file://server", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(windowsPathOfFileUri(c.uri), c.path) << c.uri;
}

// The second row needs escaping on the way out. A raw # would start a fragment and cut the path to
// D:\a b\, and a raw % followed by a slash would be a malformed escape, giving an empty path. The
// + has to come back as itself, not as a space.
TEST(LocationsTest, AddressesMadeFromPathsGiveThePathsBack) {
    struct Case {
        const wchar_t* path;
        std::string utf8;
    } cases[] = {
        {L"C:\\work\\src\\hello\\main.go", "C:\\work\\src\\hello\\main.go"},
        {L"D:\\a b\\#1 50%\\x+y.go", "D:\\a b\\#1 50%\\x+y.go"},
        {L"C:\\d\\\u00e9\u20ac\\f.go", "C:\\d\\\xC3\xA9\xE2\x82\xAC\\f.go"},
        {L"\\\\server\\share\\pkg\\x.go", "\\\\server\\share\\pkg\\x.go"},
    };
    for (const Case& c : cases) EXPECT_EQ(windowsPathOfFileUri(fileUri(c.path)), c.utf8) << c.utf8;
}

// gopls answers with addresses of its own making: the same file whatever the escapes or the case.
TEST(LocationsTest, AddressesOfTheSameFile) {
    // The last row has malformed escapes, so neither side names a file and the two are compared as
    // plain text, where zz and ZZ differ.
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"file:///C:/w/R%26D/a.go", "file:///C:/w/R&D/a.go", true},  // gopls leaves & + , ; = @ $ raw
        {"file:///C:/w/a%2Bb%2C%3B%3D%40%24.go", "file:///C:/w/a+b,;=@$.go", true},
        {"file:///C:/w/a%20b.go", "file:///c%3A/w/a%20b.go", true},  // the drive as gopls writes it
        {"file:///C:/W/Main.go", "file:///c:/w/main.go", true},       // Windows names regardless of case
        {"file:///C:/w/%C3%A9.go", "file:///C:/w/\xC3\xA9.go", true},
        {"file://server/share/x.go", "file://SERVER/share/x.go", true},
        {"file:///C:/w/R&D/a.go", "file:///C:/w/R&E/a.go", false},
        {"file:///C:/w/a.go", "file:///D:/w/a.go", false},
        {"file:///C:/w/a.go", "file:///C:/w/a.go/b", false},
        {"untitled:1", "untitled:1", true},                           // not a file: as the same text
        {"untitled:1", "untitled:2", false},
        {"file:///C:/w/a%zz.go", "file:///C:/w/a%ZZ.go", false},
    };
    // Asked in both directions because the answer must not depend on argument order. Keys must be
    // equal exactly when the addresses are the same file, or a lookup by key would disagree with
    // the direct comparison.
    for (const Case& c : cases) {
        EXPECT_EQ(sameFileUri(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(sameFileUri(c.b, c.a), c.same) << c.b << " " << c.a;
        EXPECT_EQ(fileUriKey(c.a) == fileUriKey(c.b), c.same) << c.a << " " << c.b;
    }
}

// What gopls's own documentation server answers from, and what only looks like it.
TEST(LocationsTest, PagesOnTheLoopbackAddress) {
    struct Case {
        const char* uri;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:51234/gopls/abc/pkg/example.com/m?view=1#main", true},
        {"http://localhost:8080/", true},
        {"HTTP://LocalHost/x", true},
        {"http://[::1]:6060/pkg/", true},
        {"http://127.0.0.1", true},
        {"https://pkg.go.dev/fmt", false},
        {"https://127.0.0.1/", false},  // gopls serves http only
        {"http://127.0.0.1@example.com/", false},
        {"http://user:pw@localhost/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://127.0.0.1:80x/", false},
        {"http://127.0.0.1\\@example.com/", false},
        {"http://127.0.0.2/", false},
        {"http://[::2]/", false},
        {"http://%31%32%37.0.0.1/", false},
        {"file:///C:/x.go", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isLoopbackWebAddress(c.uri), c.loopback) << c.uri;
}

TEST(LocationsTest, PositionsAndRanges) {
    LspPosition start, end;
    ASSERT_TRUE(readRange(json::parse(R"({"start":{"line":3,"character":7},"end":{"line":4,"character":0}})"), start, end));
    EXPECT_EQ(start, (LspPosition{3, 7}));
    EXPECT_EQ(end, (LspPosition{4, 0}));

    // An end before its start is the start.
    ASSERT_TRUE(readRange(json::parse(R"({"start":{"line":3,"character":7},"end":{"line":3,"character":2}})"), start, end));
    // The end at character 2 is raised to the start at 7, leaving an empty range instead of a
    // reversed one.
    EXPECT_EQ(end, (LspPosition{3, 7}));

    // Each row spoils one thing: a missing end, a negative, fractional or quoted line, a missing
    // character, or a value that is no object. Either end being unreadable refuses the whole
    // range.
    const char* broken[] = {
        R"(null)",
        R"({"start":{"line":3,"character":7}})",
        R"({"start":{"line":-1,"character":7},"end":{"line":4,"character":0}})",
        R"({"start":{"line":1.5,"character":7},"end":{"line":4,"character":0}})",
        R"({"start":{"line":"1","character":7},"end":{"line":4,"character":0}})",
        R"({"start":{"line":1},"end":{"line":4,"character":0}})",
        R"([{"line":1,"character":0},{"line":1,"character":1}])",
    };
    for (const char* text : broken) {
        // Reset for each row, so a value written by an earlier row cannot pass for this one's. The
        // row with a good start and no end shows that nothing may be stored until both ends are
        // read.
        start = end = LspPosition{9, 9};
        EXPECT_FALSE(readRange(json::parse(text), start, end)) << text;
        EXPECT_EQ(start, (LspPosition{9, 9})) << "a broken range leaves the output alone: " << text;
    }
}

// Every place of a list, in its order, Locations and LocationLinks mixed; the malformed left out.
TEST(LocationsTest, PlacesOfALocationList) {
    // Of the six entries three survive. The first b.go has no range, the next has an empty
    // address, and 7 is not an object; none of them stops the reading of those that follow.
    const json answer = json::parse(R"([
        {"uri":"file:///C:/w/a.go","range":{"start":{"line":3,"character":5},"end":{"line":3,"character":8}}},
        {"uri":"file:///C:/w/b.go"},
        {"uri":"","range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}}},
        {"targetUri":"file:///C:/w/c.go","targetRange":{"start":{"line":1,"character":0},"end":{"line":4,"character":1}},
         "targetSelectionRange":{"start":{"line":1,"character":5},"end":{"line":1,"character":9}}},
        7,
        {"uri":"file:///C:/w/b.go","range":{"start":{"line":10,"character":1},"end":{"line":10,"character":4}}}])");
    const std::vector<ServerPlace> places = locationPlaces(answer);
    // Fatal on a mismatch, since the lines below index the three places.
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].uri, "file:///C:/w/a.go");
    EXPECT_EQ(places[0].position, (LspPosition{3, 5}));
    EXPECT_EQ(places[1].uri, "file:///C:/w/c.go");
    // A LocationLink gives the start of its targetSelectionRange, the name at 1:5, not the start
    // of the whole declaration at 1:0.
    EXPECT_EQ(places[1].position, (LspPosition{1, 5}));
    EXPECT_EQ(places[2].uri, "file:///C:/w/b.go");
    EXPECT_EQ(places[2].position, (LspPosition{10, 1}));
    // Null and a bare object are both answers without places, not errors.
    EXPECT_TRUE(locationPlaces(nullptr).empty());
    EXPECT_TRUE(locationPlaces(json::object()).empty());
}

}  // namespace
