// The administrative templates as the build puts them beside the installers: both files are
// well-formed XML (read with the platform's XML reader, XmlLite), the policy names the key and
// the value Zapper reads and the number that turns it on, its explanation names them too, it
// sits in a category of its own, and every string and presentation the ADMX uses is defined
// in the ADML.
#include "TestSupport.h"
#include "UniqueHandle.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The policy as the suite fixes it.
constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\KESTREL\\Zapper";
constexpr wchar_t kPolicyValue[] = L"MachineTableOnly";

// One element of a document: its local name, attributes (by qualified name) and text, and
// its children.
struct Element {
    std::wstring name;
    std::map<std::wstring, std::wstring> attributes;
    std::wstring text;
    std::vector<std::unique_ptr<Element>> children;

    std::wstring attribute(const std::wstring& attributeName) const {
        const auto found = attributes.find(attributeName);
        return found == attributes.end() ? std::wstring() : found->second;
    }
    // Every element below this one (at any depth) named `elementName`.
    void collect(const std::wstring& elementName, std::vector<const Element*>& found) const {
        for (const auto& child : children) {
            if (child->name == elementName) {
                found.push_back(child.get());
            }
            child->collect(elementName, found);
        }
    }
    std::vector<const Element*> all(const std::wstring& elementName) const {
        std::vector<const Element*> found;
        collect(elementName, found);
        return found;
    }
};

template <typename Interface>
struct ComReleaser {
    void operator()(Interface* object) const { object->Release(); }
};
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, ComReleaser<Interface>>;

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// Reads a whole document; a reader's error (a document that is not well-formed XML) fails the
// test with its code and place.
std::unique_ptr<Element> readDocument(const std::filesystem::path& path) {
    const UniqueModule library(
        ::LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) {
        ADD_FAILURE() << "xmllite.dll cannot be loaded";
        return nullptr;
    }
    const auto create = reinterpret_cast<CreateXmlReaderFunction>(
        reinterpret_cast<void*>(::GetProcAddress(library.get(), "CreateXmlReader")));
    IStream* rawStream = nullptr;
    IXmlReader* rawReader = nullptr;
    if (!create ||
        FAILED(::SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                        FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &rawStream)) ||
        FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&rawReader), nullptr))) {
        ADD_FAILURE() << path << " cannot be opened for reading";
        if (rawStream) {
            rawStream->Release();
        }
        return nullptr;
    }
    const ComPtr<IStream> stream(rawStream);
    const ComPtr<IXmlReader> reader(rawReader);
    // No document type definitions: a template has none.
    if (FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader->SetInput(stream.get()))) {
        ADD_FAILURE() << path << ": the reader cannot take it";
        return nullptr;
    }

    auto document = std::make_unique<Element>();
    std::vector<Element*> open = {document.get()};
    HRESULT result = S_OK;
    XmlNodeType node = XmlNodeType_None;
    while ((result = reader->Read(&node)) == S_OK) {
        const wchar_t* text = nullptr;
        if (node == XmlNodeType_Element) {
            auto element = std::make_unique<Element>();
            (void)reader->GetLocalName(&text, nullptr);
            element->name = text;
            const bool empty = reader->IsEmptyElement() != FALSE;
            for (HRESULT more = reader->MoveToFirstAttribute(); more == S_OK;
                 more = reader->MoveToNextAttribute()) {
                const wchar_t* name = nullptr;
                (void)reader->GetQualifiedName(&name, nullptr);
                (void)reader->GetValue(&text, nullptr);
                // Wine's reader lets a repeated attribute through.
                if (!element->attributes.emplace(name, text).second) {
                    ADD_FAILURE() << path << ": an attribute given twice";
                    return nullptr;
                }
            }
            Element* added = element.get();
            open.back()->children.push_back(std::move(element));
            if (!empty) {
                open.push_back(added);
            }
        } else if (node == XmlNodeType_EndElement) {
            (void)reader->GetLocalName(&text, nullptr);
            if (open.size() < 2 || open.back()->name != text) {
                ADD_FAILURE() << path << ": an end tag that closes no open element";
                return nullptr;
            }
            open.pop_back();
        } else if (node == XmlNodeType_Text || node == XmlNodeType_CDATA) {
            (void)reader->GetValue(&text, nullptr);
            open.back()->text += text;
        }
    }
    if (FAILED(result)) {
        UINT line = 0;
        UINT column = 0;
        (void)reader->GetLineNumber(&line);
        (void)reader->GetLinePosition(&column);
        ADD_FAILURE() << path << ":" << line << ":" << column << ": not well-formed XML (0x"
                      << std::hex << static_cast<unsigned>(result) << ")";
        return nullptr;
    }
    if (open.size() != 1 || document->children.size() != 1) {
        ADD_FAILURE() << path << ": not one whole root element";
        return nullptr;
    }
    return document;
}

std::filesystem::path templates() {
    return std::filesystem::path(windowsPath(POLICY_TEMPLATES));
}

// The names of the resources a template uses, as "$(string.NAME)" or "$(presentation.NAME)"
// in its attributes, by kind.
void collectReferences(const Element& element,
                       std::map<std::wstring, std::set<std::wstring>>& out) {
    for (const auto& [name, value] : element.attributes) {
        (void)name;
        for (size_t at = value.find(L"$("); at != std::wstring::npos;
             at = value.find(L"$(", at + 2)) {
            const size_t dot = value.find(L'.', at);
            const size_t close = value.find(L')', at);
            if (dot != std::wstring::npos && close != std::wstring::npos && dot < close) {
                out[value.substr(at + 2, dot - at - 2)].insert(
                    value.substr(dot + 1, close - dot - 1));
            }
        }
    }
    for (const auto& child : element.children) {
        collectReferences(*child, out);
    }
}

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

} // namespace

TEST(PolicyTemplates, WellFormedNameThePolicyAndUseOnlyDefinedStrings) {
    const std::unique_ptr<Element> admx = readDocument(templates() / L"KestrelButtons.admx");
    const std::unique_ptr<Element> adml =
        readDocument(templates() / L"en-US" / L"KestrelButtons.adml");
    ASSERT_TRUE(admx && adml);
    ASSERT_EQ(L"policyDefinitions", admx->children.front()->name);
    ASSERT_EQ(L"policyDefinitionResources", adml->children.front()->name);

    // The machine policy, its key and value as Zapper reads them, 1 when enabled.
    const std::vector<const Element*> policies = admx->all(L"policy");
    ASSERT_EQ(1u, policies.size());
    const Element& policy = *policies.front();
    EXPECT_EQ(L"Machine", policy.attribute(L"class"));
    EXPECT_EQ(0, ::lstrcmpiW(kPolicyKey, policy.attribute(L"key").c_str()))
        << narrow(policy.attribute(L"key"));
    EXPECT_EQ(kPolicyValue, policy.attribute(L"valueName"));
    const std::vector<const Element*> enabled = policy.all(L"enabledValue");
    ASSERT_EQ(1u, enabled.size());
    const std::vector<const Element*> number = enabled.front()->all(L"decimal");
    ASSERT_EQ(1u, number.size());
    EXPECT_EQ(L"1", number.front()->attribute(L"value"));

    // In a category the template defines.
    std::set<std::wstring> categories;
    for (const Element* category : admx->all(L"category")) {
        categories.insert(category->attribute(L"name"));
    }
    const std::vector<const Element*> parent = policy.all(L"parentCategory");
    ASSERT_EQ(1u, parent.size());
    EXPECT_EQ(1u, categories.count(parent.front()->attribute(L"ref")));

    // Every string and presentation used is defined, once.
    std::map<std::wstring, std::wstring> strings;
    for (const Element* string : adml->all(L"string")) {
        EXPECT_TRUE(strings.emplace(string->attribute(L"id"), string->text).second)
            << "defined twice: " << narrow(string->attribute(L"id"));
    }
    std::set<std::wstring> presentations;
    for (const Element* presentation : adml->all(L"presentation")) {
        presentations.insert(presentation->attribute(L"id"));
    }
    std::map<std::wstring, std::set<std::wstring>> used;
    collectReferences(*admx, used);
    EXPECT_FALSE(used[L"string"].empty());
    for (const auto& [kind, names] : used) {
        for (const std::wstring& name : names) {
            SCOPED_TRACE(narrow(kind + L"." + name));
            if (kind == L"string") {
                EXPECT_EQ(1u, strings.count(name));
            } else if (kind == L"presentation") {
                EXPECT_EQ(1u, presentations.count(name));
            } else {
                ADD_FAILURE() << "a kind of resource an ADML does not hold";
            }
        }
    }

    // The policy's name and explanation are there, and the explanation names the key and value.
    const std::wstring explanation = policy.attribute(L"explainText");
    ASSERT_EQ(0u, explanation.find(L"$(string."));
    const std::wstring explainId = explanation.substr(9, explanation.size() - 10);
    ASSERT_EQ(1u, strings.count(explainId));
    EXPECT_NE(std::wstring::npos, strings[explainId].find(kPolicyValue));
    EXPECT_NE(std::wstring::npos,
              strings[explainId].find(L"HKEY_LOCAL_MACHINE\\" + std::wstring(kPolicyKey)));
}
