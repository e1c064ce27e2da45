// A small start screen drawn through the screen and keyboard layers; the
// program shows it until Esc is pressed.
#pragma once

namespace xbase {

class Screen;
class Keyboard;

// Draws the start screen and waits until Esc; other keys are named on it.
void runStartScreen(Screen& screen, Keyboard& keys);

}  // namespace xbase
