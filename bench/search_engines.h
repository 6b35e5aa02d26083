#pragma once
// The ways the benchmark finds the language in a settings file: the floor,
// our whole path, our search (fast and plain), and the engines a developer
// could have picked instead. Each does the whole job from the file's path to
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

// Compiles what `engine` searches with (once per process), so that the timed
// iterations do not include it.
void PrepareEngine(Engine engine);

// What one run of an engine gives back.
struct EngineAnswer {
    WideString found;            // the group's text (empty without a match); for the floor, the text's length in decimal
    std::size_t stackBytes = 0;  // our backtracking stack's peak size (0 for the other engines)
    std::size_t textUnits = 0;   // units of the text searched
};

// One whole job, as a caller of that engine would do it: read the file, widen
// it to what the engine searches (RE2 searches the bytes as read), search, and
// copy the group's text out.
void RunEngine(Engine engine, const std::string& path, EngineAnswer& answer);
