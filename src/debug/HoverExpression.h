#pragma once
// What the mouse rests on, as an expression for the debugger to evaluate: the name under it with
// the selectors before it ("p.Inner.X" when it rests on X), on one line's UTF-8 bytes. Pure C++.

#include <cstddef>
#include <string>
#include <string_view>

// Empty when the byte at column is no part of a name (a blank, an operator, a keyword, a literal).
std::string hoverExpression(std::string_view line, size_t column);
