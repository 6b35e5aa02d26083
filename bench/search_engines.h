#pragma once
// The ways the benchmark finds the language in a settings file: the floor,
// our whole path, our search (fast and plain), and the engines a developer
// could have picked instead. Each is given what it searches and answers with
// the text of the group, so every answer can be checked before it is timed.
#include <cstddef>
#include <string>

#include "platform/wide_string.h"

enum class Engine { Floor, Whole, Search, Plain, StdRegex, Pcre2, Pcre2Jit, Re2 };

constexpr Engine kEngines[] = {Engine::Floor, Engine::Whole,    Engine::Search,   Engine::Plain,
                               Engine::StdRegex, Engine::Pcre2, Engine::Pcre2Jit, Engine::Re2};

const char* EngineName(Engine engine);       // "floor", "whole", ...
const char* EngineTitle(Engine engine);      // for the table
bool EngineFromName(const std::string& name, Engine& engine);

// What one file gives the engines: its path, and the forms they search.
struct SearchInput {
    std::string path;
    std::string bytes;      // the file's bytes (RE2)
    WideString text;        // widened as ReadTextFile does (our search, PCRE2)
    std::wstring wideText;  // the same units as wchar_t (std::regex)
};

// Fills what `engine` needs (nothing for the floor and the whole path, which
// read the file themselves).
void PrepareInput(Engine engine, SearchInput& input);

// One search. `found` receives the group's text (empty without a match; for
// the floor, the widened text's length in decimal). `stackBytes` receives the
// peak size of our backtracking stack (0 for the other engines).
void RunEngine(Engine engine, const SearchInput& input, WideString& found, std::size_t& stackBytes);
