#include "registrar/marked_statements.h"

void MarkedStatements::OnKeyStatement(const KeyStatement& s) {
    // A statement at level n follows the statement of its parent key at level
    // n - 1 (or starts a root block): the names above it are the latest ones.
    names_.resize(s.depth > 0 ? s.depth - 1 : 0);
    names_.emplace_back(s.name);
    if (s.deleteAt == kNoMark && s.forceRemoveAt == kNoMark && s.noRemoveAt == kNoMark) return;
    WideString path;
    for (const WideString& name : names_) {
        if (!path.empty()) path.push_back(u'\\');
        path += name;
    }
    const struct {
        StatementMark mark;
        std::size_t at;
    } found[] = {{StatementMark::Delete, s.deleteAt},
                 {StatementMark::ForceRemove, s.forceRemoveAt},
                 {StatementMark::NoRemove, s.noRemoveAt}};
    for (const auto& f : found) {
        if (f.at != kNoMark) marks.push_back({f.mark, s.root, path, f.at, s.protectedKey});
    }
}
