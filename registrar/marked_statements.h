#pragma once
// For tools: the Delete, ForceRemove and NoRemove statements of a walk, each
// with the full path of the key it names, gathered from the walk's statement
// observer.
#include <cstddef>
#include <vector>

#include "platform/wide_string.h"
#include "registrar/statement_observer.h"

enum class StatementMark { Delete, ForceRemove, NoRemove };

struct MarkedStatement {
    StatementMark mark;
    platform::RegistryKey root;
    WideString path;     // below the root: the names as the script gives them, joined by '\'
    std::size_t offset;  // the keyword's place in the script text as given
    bool protectedKey;   // CLSID or TypeLib: ForceRemove and Delete never delete it
};

class MarkedStatements final : public StatementObserver {
public:
    void OnKeyStatement(const KeyStatement& statement) override;

    // In the order the walk read them; a statement with two marks gives two.
    std::vector<MarkedStatement> marks;

private:
    std::vector<WideString> names_;  // the path of the latest key statement, level by level
};
