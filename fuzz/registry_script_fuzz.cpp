// Fuzz target: run any registry script, in both modes, against an in-memory
// registry that already holds a random tree, with and without replacements, and
// optionally with one registry call failing.
//
// Input: byte 0 flags (bit 0: give the replacements MODULE and NAME; bit 1: fail
// one registry call), byte 1 the number of the call to fail, bytes 2-3 the seed
// of the preloaded tree, then the script, one UTF-16 code unit per byte.
//
// After every run: no handle is left open, the result is one the registrar
// gives, a failed replacement pass changed nothing, and every change touched
// only a root and names that the expanded script spells out (forced deletion
// may also delete what lies below such a name).
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pelmo_script_identity.h"
#include "platform/registry_memory.h"
#include "registrar/expand_replacements.h"
#include "registrar/marked_statements.h"
#include "registrar/run_script.h"
#include "registrar/script_tables.h"

namespace {
constexpr std::size_t kMaxScriptUnits = 4096;
// Names the module's own script uses (corpus seed03 is that script), so that its
// keys meet preloaded ones.
const char16_t* const kNames[] = {u"A", u"b", u"CLSID", u"Interface", u"TypeLib", u"ToolBand.PelmoBtn",
                                  u"InprocServer32", u"Sub", PELMO_SCRIPT_CLSID_TEXT};

WideString Upper(WideString text) {
    for (char16_t& c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
    }
    return text;
}

// A few keys under HKCR and HKCU, some with values, some write-protected.
void Preload(platform::MemoryRegistry& registry, std::uint32_t seed) {
    std::mt19937 random(seed);
    const platform::RegistryKey roots[] = {platform::kClassesRoot, platform::kCurrentUser};
    const int keys = static_cast<int>(random() % 12);
    for (int i = 0; i < keys; ++i) {
        WideString path;
        const int depth = 1 + static_cast<int>(random() % 3);
        for (int level = 0; level < depth; ++level) {
            if (level > 0) path += u'\\';
            path += kNames[random() % (sizeof(kNames) / sizeof(kNames[0]))];
        }
        const platform::RegistryKey root = roots[random() % 2];
        platform::RegistryKey key = platform::kNoKey;
        if (registry.CreateKey(root, path.c_str(), platform::kKeyAllAccess, key) != 0) continue;
        if (random() % 2 == 0) {
            const char16_t data[] = u"old";
            (void)registry.SetValue(key, random() % 2 ? u"" : u"N", platform::kRegSz, data, sizeof(data));
        }
        (void)registry.CloseKey(key);
        if (random() % 8 == 0) (void)registry.SetWriteProtected(root, path, true);
    }
}

// The texts a change may name: the expanded script, with doubled quotes and
// doubled percent signs also read as single ones.
struct NamedText {
    std::vector<WideString> variants;
    bool Names(const WideString& name) const {
        const WideString wanted = Upper(name);
        for (const WideString& v : variants) {
            if (v.find(wanted) != WideString::npos) return true;
        }
        return false;
    }
};

WideString Collapse(const WideString& text, char16_t c) {
    WideString out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == c && i + 1 < text.size() && text[i + 1] == c) ++i;
    }
    return out;
}

std::vector<WideString> SplitPath(const WideString& path) {
    std::vector<WideString> parts(1);
    for (char16_t c : path) {
        if (c == u'\\') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

void CheckChange(const platform::RegistryChange& change, const NamedText& named) {
    using Kind = platform::RegistryChange::Kind;
    const std::vector<WideString> parts = SplitPath(change.keyPath);
    // The root: its long or short name is in the script.
    bool rootNamed = false;
    platform::RegistryKey root = platform::kNoKey;
    for (const RootKeyRow& row : RootKeyTable) {
        if (Upper(row.name) == Upper(parts[0])) root = row.key;
    }
    FUZZ_CHECK(root != platform::kNoKey);
    for (const RootKeyRow& row : RootKeyTable) {
        if (row.key == root && named.Names(row.name)) rootNamed = true;
    }
    FUZZ_CHECK(rootNamed);
    // A deleted subtree hangs below a named key; anything else is named level by level.
    const std::size_t levels = change.kind == Kind::DeleteKey ? (parts.size() > 1 ? 2 : 1) : parts.size();
    for (std::size_t i = 1; i < levels; ++i) FUZZ_CHECK(named.Names(parts[i]));
    if (change.kind == Kind::SetValue || change.kind == Kind::DeleteValue) {
        FUZZ_CHECK(change.valueName.empty() || named.Names(change.valueName));
    }
}

void RunOnce(const WideString& script, const ReplacementMap& map, bool registering, std::uint32_t seed,
             int failCall) {
    WideString expanded;
    const HResult expansion = ExpandReplacements(script.c_str(), map, expanded);
    NamedText named;
    named.variants = {Upper(expanded), Upper(Collapse(expanded, u'\''))};

    platform::MemoryRegistry registry;
    Preload(registry, seed);
    FUZZ_CHECK(registry.OpenHandleCount() == 0);
    const std::size_t base = registry.CallCount();
    if (failCall > 0) {
        registry.SetFailureHook([base, failCall](const platform::RegistryCall& call) -> std::uint32_t {
            return call.number == base + static_cast<std::size_t>(failCall) ? platform::kErrorAccessDenied : 0;
        });
    }
    std::size_t changes = 0;
    registry.SetObserver([&named, &changes](const platform::RegistryChange& change) {
        ++changes;
        CheckChange(change, named);
    });
    const HResult hr = RunScript(script.c_str(), map, registering ? ScriptMode::Register : ScriptMode::Unregister, registry);
    FUZZ_CHECK(hr == kResultOk || hr == kResultDispException || hr == kResultFail || hr == kResultOutOfMemory);
    FUZZ_CHECK(registry.OpenHandleCount() == 0);
    if (expansion != kResultOk) {
        FUZZ_CHECK(hr == expansion);
        FUZZ_CHECK(changes == 0);
    }
    // A second run in the other mode over what the first left: still no leak.
    // Its marked statements name keys of the text, at places inside the script.
    registry.SetObserver([&named](const platform::RegistryChange& change) { CheckChange(change, named); });
    MarkedStatements marks;
    (void)RunScript(script.c_str(), map, registering ? ScriptMode::Unregister : ScriptMode::Register, registry,
                    nullptr, &marks);
    FUZZ_CHECK(registry.OpenHandleCount() == 0);
    for (const MarkedStatement& mark : marks.marks) {
        FUZZ_CHECK(mark.offset < script.size());
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = mark.path.find(u'\\', start);
            FUZZ_CHECK(named.Names(mark.path.substr(start, end == WideString::npos ? WideString::npos : end - start)));
            if (end == WideString::npos) break;
            start = end + 1;
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t flags = data[0];
    const int failCall = (flags & 2) != 0 ? data[1] + 1 : 0;
    const std::uint32_t seed = static_cast<std::uint32_t>(data[2] | (data[3] << 8));
    WideString script;
    for (std::size_t i = 4; i < size && script.size() < kMaxScriptUnits && data[i] != 0; ++i) script += data[i];

    ReplacementMap map;
    if ((flags & 1) != 0) {
        FUZZ_CHECK(map.Add(u"MODULE", u"C:\\PROGRA~1\\Zolva\\PELMOH~1.DLL") == kResultOk);
        FUZZ_CHECK(map.Add(u"Name", u"Pelmo'Btn") == kResultOk);
    }
    RunOnce(script, map, true, seed, failCall);
    RunOnce(script, map, false, seed, failCall);
    return 0;
}
