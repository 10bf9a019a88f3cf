// The table's registry rows for the package, as tablecheck --wix writes them: each name and
// text escaped in three layers, the installer's formatted text inside the package compiler's
// preprocessor inside XML, so that the registry gets it exactly (the package test installs a
// table of such characters and reads it back). What XML cannot carry is refused.
#include "TableSource.h"
#include "WixInclude.h"

#include <gtest/gtest.h>

using namespace tablecheck;

namespace {

Key readTable(const std::wstring& text) {
    Key root;
    std::vector<Finding> findings;
    readTableText(text, L"t.txt", root, findings);
    EXPECT_TRUE(findings.empty());
    return root;
}

} // namespace

TEST(WixInclude, WritesEveryValueWithTheThreeLayersOfEscapes) {
    const Key root =
        readTable(L"DelayAfterResume = 0xFFFFFFFF\n"
                  L"[A$(x)[{&}Setting] = 1\n"
                  L"Run,8D,FFBC,88,0,0,0,0,,0,100,\"R.exe\" $$ $(var.V) <a> [b] 'c'\td\n"
                  L"Key,8E,FFBC,88,0,0,0,0,,0,200,41\n");
    std::wstring include;
    std::wstring problem;
    ASSERT_TRUE(wixInclude(root, L"SOFTWARE\\KESTREL\\Zapper", L"a--b.txt", include, problem));
    const std::wstring set = L"A[\\$$](x)[\\[][\\{]&amp;[\\}]Setting";
    EXPECT_EQ(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              L"<!-- The button table's registry rows, made from a- -b.txt by tablecheck at "
              L"build time. -->\n"
              L"<Include>\n"
              L"  <RegistryValue Id=\"ButtonTableRow0001\" Root=\"HKLM\" "
              L"Key=\"SOFTWARE\\KESTREL\\Zapper\" Name=\"DelayAfterResume\" Type=\"integer\" "
              L"Value=\"-1\"/>\n"
              L"  <RegistryValue Id=\"ButtonTableRow0002\" Root=\"HKLM\" "
              L"Key=\"SOFTWARE\\KESTREL\\Zapper\" Name=\"" +
                  set +
                  L"\" Type=\"integer\" Value=\"1\"/>\n"
                  L"  <RegistryValue Id=\"ButtonTableRow0003\" Root=\"HKLM\" "
                  L"Key=\"SOFTWARE\\KESTREL\\Zapper\\" +
                  set +
                  L"\" Name=\"Line001\" Type=\"string\" "
                  L"Value=\"Run,8D,FFBC,88,0,0,0,0,,0,100,&quot;R.exe&quot; [\\$$][\\$$] "
                  L"[\\$$](var.V) &lt;a&gt; [\\[]b[\\]] 'c'&#9;d\"/>\n"
                  L"  <RegistryValue Id=\"ButtonTableRow0004\" Root=\"HKLM\" "
                  L"Key=\"SOFTWARE\\KESTREL\\Zapper\\" +
                  set +
                  L"\" Name=\"Line002\" Type=\"string\" "
                  L"Value=\"Key,8E,FFBC,88,0,0,0,0,,0,200,41\"/>\n"
                  L"</Include>\n",
              include);
}

// Characters XML 1.0 does not allow, and a half of a surrogate pair, cannot reach the
// registry through the package: the include is refused and the place named. A whole pair (a
// character beyond U+FFFF) goes through.
TEST(WixInclude, RefusesWhatXmlCannotCarry) {
    struct Case {
        const char* what;
        std::wstring line;
        bool written;
    };
    const Case cases[] = {
        {"a control character", std::wstring(L"Key,8E,FFBC,88,0,0,0,0,,0,200,41\x01"), false},
        {"an escape character", std::wstring(L"Key,8E,FFBC,88,0,0,0,0,,0,200,\x1B") + L"41", false},
        {"a lone high surrogate", std::wstring(L"Key,8E,FFBC,88,0,0,0,0,,0,200,41\xD83D"), false},
        {"a lone low surrogate", std::wstring(L"Key,8E,FFBC,88,0,0,0,0,,0,200,41\xDE00"), false},
        {"U+FFFF", std::wstring(L"Key,8E,FFBC,88,0,0,0,0,,0,200,41\xFFFF"), false},
        {"a surrogate pair", std::wstring(L"Key,8E,FFBC,88,0,0,0,0,,0,200,41\xD83D\xDE00"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Key root = readTable(L"[ASetting] = 1\n" + c.line + L"\n");
        std::wstring include = L"unchanged";
        std::wstring problem;
        EXPECT_EQ(c.written,
                  wixInclude(root, L"SOFTWARE\\KESTREL\\Zapper", L"t.txt", include, problem));
        if (c.written) {
            EXPECT_NE(std::wstring::npos, include.find(c.line.substr(c.line.size() - 4)));
        } else {
            EXPECT_EQ(L"unchanged", include);
            EXPECT_EQ(0u, problem.find(L"t.txt:2: the character U+"))
                << std::string(problem.begin(), problem.end());
        }
    }
}
