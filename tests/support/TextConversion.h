#pragma once
// UTF-8 and UTF-16 for tests, straight through the system's converters: a reference of its own,
// apart from the plugin's text code, so a fault there cannot agree with itself. Invalid input
// becomes U+FFFD, as MultiByteToWideChar makes it.

#include <string>

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& text);
