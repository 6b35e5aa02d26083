#pragma once
// The COM fuzzer's sequences: generated from a chooser or played from a file,
// written out when a rule breaks, shrunk to fewer lines.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/com/com_fuzz_choice.h"
#include "fuzz/com/com_fuzz_steps.h"

namespace com_fuzz {

// The sequence as played so far, one line per step, for the replay file.
struct SequenceLog {
    std::uint64_t seed = 0;
    std::string mode;
    std::vector<std::string> lines;
    std::string outDir = ".";
};
extern SequenceLog g_log;

// Writes the sequence played so far as OUT\com-SEED.seq; its path (or a note
// that it could not be written).
std::string WriteSequence(const std::string& failure);

// Inside a box: steps chosen by the sequence's chooser (generation, while
// g_chooser is set) or the lines given (replay).
extern Chooser* g_chooser;
void PlayGenerated(std::uint32_t count, int depth);
void PlayLines(const std::vector<StepLineRecord>& lines, int depth);

// One generated sequence from `seed` (or from the bytes of a libFuzzer-style
// input); whether every rule held.
bool PlaySeeded(std::uint64_t seed, std::uint32_t maxSteps, const std::vector<std::uint8_t>* bytes);
// One sequence file replayed; whether it could be read and every rule held.
bool PlayFile(const char* path);
// Shortens a failing sequence file into OUT\com-SEED.min.seq; the exit code.
int ShrinkFile(const char* path);

}  // namespace com_fuzz
