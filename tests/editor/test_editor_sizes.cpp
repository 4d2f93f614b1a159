// The panel's window sizes against the screen: the size menu offers only
// sizes that fit, and a size restored from a state (from a larger screen,
// or damaged) opens fitted, as a dragged size would be, without making
// pictures of the size it named. The suite runs on a 1920 x 1080 screen.
#include "EditorTestHelpers.h"
#include "editor/PanelSize.h"
#include <climits>
#include <cstdio>
#include <unistd.h>

using namespace kov3test;

namespace {

constexpr double aspect = 1508.0 / 552.0;

// Resident memory of this process in bytes.
long long residentBytes()
{
    long long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (long long) sysconf(_SC_PAGESIZE);
}

struct Sizes : ::testing::Test
{
    EditorFixtureFolder folder;
    std::unique_ptr<PluginProcessor> processor = makeProcessor();
    std::unique_ptr<PluginEditor> editor;

    void SetUp() override
    {
        useDataFolder(*processor, folder.path());
        const auto screen = kov3ui::usableScreenArea(nullptr);
        ASSERT_EQ(screen.getWidth(), 1920) << "the suite's screen is 1920 x 1080";
        ASSERT_EQ(screen.getHeight(), 1080);
    }
    void TearDown() override { editor.reset(); }
    void open(int width, int height)
    {
        processor->uiWidth = width;
        processor->uiHeight = height;
        editor.reset(static_cast<PluginEditor*>(processor->createEditor()));
    }
};

}

TEST_F(Sizes, TheMenuOffersOnlySizesThatFitTheScreenAndTicksTheCurrentOne)
{
    open(0, 0);
    juce::StringArray offered;
    for (const auto& e : editor->menu.entries())
        if (e.kind == OptionMenu::Entry::command && e.label.endsWith("GUI Size")) offered.add(e.label);
    EXPECT_EQ(offered, juce::StringArray({ "Small GUI Size", "Default GUI Size", "125% GUI Size" }));

    for (const auto& label : offered) {
        SCOPED_TRACE(label);
        for (const auto& e : editor->menu.entries())
            if (e.label == label) editor->menu.select(e.id);
        EXPECT_LE(editor->getWidth(), 1920);
        EXPECT_LE(editor->getHeight(), 1080);
        EXPECT_NEAR((double) editor->getWidth() / editor->getHeight(), aspect, 0.01);
        int ticked = 0;
        for (const auto& e : editor->menu.entries())
            if (e.label.endsWith("GUI Size") && e.ticked) {
                ++ticked;
                EXPECT_EQ(e.label, label);
            }
        EXPECT_EQ(ticked, 1);
    }
}

TEST_F(Sizes, DraggingStopsAtTheScreen)
{
    open(0, 0);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_LE(constrainer->getMaximumWidth(), 1920);
    EXPECT_LE(constrainer->getMaximumHeight(), 1080);
    juce::Rectangle<int> bounds(0, 0, 2600, 952);
    constrainer->checkBounds(bounds, editor->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds(true),
                             false, false, true, true);
    EXPECT_LE(bounds.getWidth(), 1920);
    EXPECT_LE(bounds.getHeight(), 1080);
}

// A restored size opens as the constrainer would have left a dragged one:
// within the screen, at the panel's aspect, and written back so the next
// saved state holds what the window has.
TEST_F(Sizes, RestoredSizesOpenFittedWithBoundedMemory)
{
    struct Case { int width, height, expectWidth; };
    const Case cases[] = {
        { 4000, 1464, 1920 },       // a size saved on a larger screen
        { 60000, 21963, 1920 },     // a damaged state
        { 60000, 552, 1920 },
        { INT_MAX, INT_MAX, 1920 },
        { -5, -5, 1508 },           // nothing sensible: the default
        { 0, 0, 1508 },
        { -60000, 552, 1508 },
        { 1000, 366, 1000 },        // a size that fits stays
        { 20, 7, 150 },             // below the smallest a drag allows
    };
    // The first editor of the process loads fonts and the skin once.
    open(0, 0);
    editor.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        const auto before = residentBytes();
        open(c.width, c.height);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        EXPECT_EQ(editor->getWidth(), c.expectWidth);
        EXPECT_LE(editor->getWidth(), 1920);
        EXPECT_LE(editor->getHeight(), 1080);
        EXPECT_NEAR(editor->getHeight(), editor->getWidth() / aspect, 1.0);
        EXPECT_EQ(processor->uiWidth, editor->getWidth());
        EXPECT_EQ(processor->uiHeight, editor->getHeight());
        juce::MemoryBlock state;
        processor->getStateInformation(state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int) state.getSize());
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getIntAttribute("uiWidth"), editor->getWidth());
        // A panel picture at 60000 px would take gigabytes; the fitted one
        // takes tens of megabytes.
        EXPECT_LT(residentBytes() - before, 200LL << 20);
        editor.reset();
    }
}

TEST_F(Sizes, TooltipsAndMenusScaleWithThePanel)
{
    open(0, 0);
    auto& look = editor->panelLook;
    const auto area = juce::Rectangle<int>(0, 0, 1920, 1080);
    const float menuFont = look.getPopupMenuFont().getHeight();
    const auto tip = look.getTooltipBounds("Cutoff 62 %", { 100, 100 }, area);
    EXPECT_EQ(&editor->getLookAndFeel(), &look);

    editor->setSize(1885, 690);
    EXPECT_NEAR(look.getPopupMenuFont().getHeight(), menuFont * 1.25f, 0.01f);
    const auto bigTip = look.getTooltipBounds("Cutoff 62 %", { 100, 100 }, area);
    EXPECT_NEAR((double) bigTip.getHeight() / tip.getHeight(), 1.25, 0.15);
    EXPECT_GT(bigTip.getWidth(), tip.getWidth());
}
