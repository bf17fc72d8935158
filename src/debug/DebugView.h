#pragma once
// What the "Go debug" window shows of the adapter's threads, frames and variables, and where its
// parts go: pure C++ on UTF-8 texts, so that the window only converts and places them.

#include "debug/DapMessages.h"

#include <cstddef>
#include <string>
#include <string_view>

// The most characters of a value a tree node shows; the rest is cut and "…" ends it.
constexpr std::size_t kShownValueChars = 200;

// The first `bound` characters (code points) of a UTF-8 text followed by "…", or the text itself
// when it is no longer; a multi-byte character is never split.
std::string cutAtBound(std::string_view text, std::size_t bound);

// A goroutine in the drop-down: "<id>: <name>", or "<id>" when it has no name.
std::string threadLine(int id, const std::string& name);

// A row of the call stack, the function first so that a narrow window still shows it:
// "main.run  main.go:12"; a frame without source shows only its function.
std::string frameLine(const StackFrame& frame);
// The same frame whole, for the line under the tree: the function, then "path:line" on a line of
// its own when the frame has a source.
std::string frameDetail(const StackFrame& frame);

// A node of the variables' tree: "name = value", then " (type)" when the adapter gave one. The
// value is cut at `bound` characters, and every line end and tab in it becomes a space so that the
// node stays one line.
std::string variableLine(const Variable& variable, std::size_t bound = kShownValueChars);
// The same variable whole (value uncut, its line ends kept), for the line under the tree.
std::string variableDetail(const Variable& variable);

// Where the window's parts go in a client area of width x height pixels: the drop-down at the
// top (its own closed height), the line of details at the bottom, and between them the call stack
// over the variables' tree, which takes the larger share. No part leaves the area or has a negative
// size, however small the area.
struct PartPlace {
    int top = 0;
    int height = 0;
};
struct DebugLayout {
    PartPlace threads, frames, variables, detail;
};
DebugLayout layoutDebugWindow(int height, int threadsHeight, int detailHeight);
