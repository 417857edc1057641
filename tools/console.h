#pragma once

// What tessellink-join needs of its system to speak with the user: its arguments, its output,
// its error output and its standard input, all as UTF-8 text.

#include <string>
#include <vector>

namespace tl::tools {

// The program's arguments, the program's own name first. Windows hands a narrow main
// look-alikes for characters outside the system's code page ("Ωmega.flv" arrives as
// "Omega.flv", naming another file), so there the wide command line is read.
std::vector<std::string> Arguments(int argc, char** argv);

// Write text to the standard output and to the error output so that it reads right: a console
// is given its characters, anything else (a file, a pipe to the window) gets the UTF-8 bytes.
void WriteOutput(const std::string& text);
void WriteError(const std::string& text);

// Whether the error output is a console or terminal, where a line can be redrawn in place.
bool ErrorIsTerminal();

// Reads all of standard input into `text`, byte for byte (no line ends converted); false when
// a read fails.
bool ReadStandardInput(std::string& text);

} // namespace tl::tools
