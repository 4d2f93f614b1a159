// The editor tests need the framework's GUI side (desktop, message manager)
// for the whole run; CTest starts them on a virtual X display.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "tests/support/WindowManagerAtoms.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    kov3test::internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    return RUN_ALL_TESTS();
}
