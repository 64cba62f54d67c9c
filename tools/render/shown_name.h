// A file name as a message shows it: as it is when every byte prints
// (spaces and UTF-8 included), else quoted as coreutils quotes it for a
// shell, with each control byte spelled out ('a'$'\n''b.wav', an escape as
// $'\033'), so that a message stays one line and nothing in a name reaches
// the terminal as a command.
#pragma once

#include <string>

std::string shownName(const std::string& name);

// Text with each control byte (a NUL among them) spelled as a backslash
// escape (\n, \t, \r, \000), for a quote in a one-line message.
std::string spelledControls(const std::string& text);
