#include "registrar/run_script.h"

#include "platform/allocation_failure.h"
#include "registrar/expand_replacements.h"
#include "registrar/script_cursor.h"
#include "registrar/script_tables.h"
#include "registrar/walk_block.h"

namespace {

HResult WalkRootBlocks(ScriptWalk& walk, ScriptMode mode) {
    ScriptCursor& cursor = walk.cursor;
    for (;;) {
        cursor.SkipBlanks();
        if (*cursor.position == 0) return kResultOk;
        HResult hr = cursor.ReadToken(walk.token);
        if (Failed(hr)) return hr;
        platform::RegistryKey root = LookupRootKey(walk.token.units);
        if (root == platform::kNoKey) {
            cursor.failures.AtToken(cursor.tokenStart, u"", walk.token.units,
                                    u" is not a root key name", Kind::NotARootKey);
            return kResultDispException;
        }
        hr = cursor.ReadToken(walk.token);
        if (Failed(hr)) return hr;
        if (walk.token.units[0] != u'{') {
            cursor.failures.At(cursor.tokenStart, u"root key name not followed by '{'");
            return kResultDispException;
        }
        walk.root = root;
        if (mode == ScriptMode::Register) {
            const char16_t* blockStart = cursor.position;
            hr = WalkBlock(walk, root, WalkMode::Register);
            if (Failed(hr)) {
                // Roll back: a removal walk of the same block; its own result
                // is not the run's.
                cursor.position = blockStart;
                (void)WalkBlock(walk, root, WalkMode::Remove);
                return hr;
            }
        } else {
            hr = WalkBlock(walk, root, WalkMode::Remove);
            if (Failed(hr)) return hr;
        }
    }
}

}  // namespace

HResult RunScript(const char16_t* text, const ReplacementMap& map, ScriptMode mode,
                  platform::Registry& registry, ScriptDiagnostics* diagnostics,
                  StatementObserver* observer) {
    return platform::OnAllocationFailure(kResultOutOfMemory, [&]() -> HResult {
        WideString expanded;
        ExpansionMap segments;
        HResult hr = ExpandReplacements(text, map, expanded,
                                        diagnostics != nullptr || observer != nullptr ? &segments : nullptr,
                                        diagnostics);
        if (Failed(hr)) return hr;

        ScriptCursor cursor;
        cursor.position = expanded.c_str();
        // The recorder keeps pointers to the text and the segments, so both must outlive the
        // cursor's use. With neither diagnostics nor observer the segments stay empty.
        cursor.failures = ScriptFailureRecorder(diagnostics, expanded.c_str(), &segments);
        TokenBuffer token;
        char16_t valueName[kValueNameUnits] = {};
        TokenBuffer scratch;
        unsigned char bytes[kBinaryValueBytes];
        ScriptWalk walk{cursor, token, valueName, scratch, bytes, registry};
        walk.observer = observer;
        return WalkRootBlocks(walk, mode);
    });
}
