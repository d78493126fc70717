// Test programs whose tests draw on a screen (brv_add_test_folder GL):
// they run on the xcb platform on an X display, and without a usable one
// their tests skip and say why instead of crashing.
#pragma once

#include <string>

namespace brv::test {

// Marks the running program as one that draws (support/drawing_program.cpp,
// compiled only into those programs, calls it before main).
void markProgramDraws();
bool programDraws();

// Why this process cannot draw on a screen, empty where it can: it needs
// the xcb platform, connected to an X display.
std::string whyNoScreen();

// For a drawing program that cannot draw: every test skips as it starts,
// with the reason. Called by main once the application object exists.
void skipTestsWithoutScreen();

}  // namespace brv::test
