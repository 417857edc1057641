#pragma once

#include "app/form1.h"
#include "os/platform.h"

#include <memory>

namespace tl {

// The name of the program's desktop entry (org.marrowind.tessellink.desktop), by which the
// desktop ties the running window to its menu entry and icon.
inline constexpr auto kDesktopEntryName = "org.marrowind.tessellink";

// What the program does before its event loop runs: it tells the desktop which entry its window
// belongs to, then loads and shows the main window with the files named on the command line in
// the list, in their order. Needs the QApplication of the process.
std::unique_ptr<Form1> StartUp(Platform& platform);

} // namespace tl
