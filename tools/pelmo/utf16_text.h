#pragma once
// Moving text between the command line, files and the engines: one UTF-8
// decoder and one file reader for every command of the tool.
#include <string>

#include "platform/wide_string.h"

// UTF-8 to UTF-16. Each invalid sequence (the longest start of one that could
// still have been valid) becomes one U+FFFD, so "a\xE2\x82b" is three units.
// False when anything was replaced. With `encodedSurrogates`, the three bytes
// of a surrogate code point give that unit (how ToUtf8 writes a lone one).
bool DecodeUtf8(const std::string& bytes, WideString& text, bool encodedSurrogates = false);

// The same, for text where a replacement is no error.
WideString Utf16FromUtf8(const std::string& text);

// One JSON string literal: quotes, backslashes and control characters escaped
// (\b \f \n \r \t, others as \u00XX), other text as UTF-8; a lone surrogate,
// which UTF-8 cannot carry, as \uXXXX.
std::string JsonString(const WideString& text);

// The whole file's bytes; "-" is standard input. False with
// "cannot read 'PATH': REASON" (the system's reason) in `error`.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Replaces the file's bytes (a new file where there is none); false when it
// cannot be written in full.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Flushes standard output now; a failure is kept for FinishOutput.
void FlushOutput();

// Flushes standard output; false with "cannot write the output: REASON" in
// `error` when any write to it failed.
bool FinishOutput(std::string& error);
