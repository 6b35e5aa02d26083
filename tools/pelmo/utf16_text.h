#pragma once
// Moving text between the command line, files and the engines: the tree's
// UTF-8 codec (platform/utf8.h), byte-order marks (platform/byte_order_mark.h)
// and whole-file reader (platform/whole_file.h) for every command of the tool,
// JSON strings, and the output's last check.
#include <string>

#include "platform/byte_order_mark.h"
#include "platform/utf8.h"
#include "platform/whole_file.h"
#include "platform/wide_string.h"

// One JSON string literal: quotes, backslashes and control characters escaped
// (\b \f \n \r \t, others as \u00XX), other text as UTF-8; a lone surrogate,
// which UTF-8 cannot carry, as \uXXXX.
std::string JsonString(const WideString& text);

// Flushes standard output now; a failure is kept for FinishOutput.
void FlushOutput();

// Flushes standard output; false with "cannot write the output: REASON" in
// `error` when any write to it failed.
bool FinishOutput(std::string& error);
