// The editor's frame: skin files, layout, view switching, the logo, file
// drops and the window size.
#include "EditorTestHelpers.h"
#include "editor/PanelSize.h"
#include <sys/stat.h>
#include <functional>
#include "editor/SkinConfig.h"
#include "editor/SkinInstall.h"
#include "tests/processor/TestHelpers.h"
#include <malloc.h>

using namespace kov3test;

namespace {

struct EditorFrame : ::testing::Test
{
    // A fresh data folder for each test, so skin files and Gui.ini start empty.
    EditorFixtureFolder folder;
    std::unique_ptr<PluginProcessor> processor;

    void SetUp() override
    {
            processor = makeProcessor();
        // The processor reads and writes skins and Gui.ini in this folder.
        useDataFolder(*processor, folder.path());
    }

    // Each call builds a new editor, which reads the folder's files as they are at that moment.
    std::unique_ptr<PluginEditor> open()
    {
        return std::unique_ptr<PluginEditor>(static_cast<PluginEditor*>(processor->createEditor()));
    }

    // A file or folder directly under the data folder.
    juce::File data(const char* name) const { return folder.root.getChildFile(name); }
};

TEST_F(EditorFrame, AFreshDataFolderGetsTheDefaultSkin)
{
    auto editor = open();
    EXPECT_EQ(juce::String(editor->skinDir), "KOV3-SilverBox-2.kov3skin");
    EXPECT_EQ(juce::String(editor->graphicsDir), folder.path() + "KOV3-SilverBox-2/");
    EXPECT_TRUE(editor->isKov3Skin);
    EXPECT_FALSE(editor->isKov2Skin);
    // Opening with an empty folder writes the default skin's pictures to disk.
    EXPECT_TRUE(data("KOV3-SilverBox-2/background.png").existsAsFile());
    EXPECT_TRUE(editor->background.isValid());
    EXPECT_EQ(editor->findWidget("cutoffKnob")->frames, 63);
    // The cutoff strip has 63 frames, each 90 pixels high.
    EXPECT_EQ(editor->findWidget("cutoffKnob")->frameHeight, 90);
}

TEST_F(EditorFrame, ColoursKeepTheirDefaultsWhenNeitherFileSetsThem)
{
    // A user's own copy of the skin file without colour entries.
    data("KOV3-SilverBox-2.kov3skin").replaceWithText("Skin = \"KOV3-SilverBox-2.kov3skin\"\n");
    auto editor = open();
    // Yellow text, white lit and grey unlit are the values used when no file sets a colour.
    EXPECT_EQ(editor->textColour(), juce::Colour(255, 255, 0));
    EXPECT_EQ(editor->litColour(), juce::Colour(255, 255, 255));
    EXPECT_EQ(editor->unlitColour(), juce::Colour(140, 140, 140));
    EXPECT_EQ(juce::String(editor->graphicsDir), folder.path() + "KOV3-SilverBox-2/");
}

TEST_F(EditorFrame, AMissingSkinFileFallsBackToTheDefaultSkin)
{
    data("Gui.ini").replaceWithText("Skin = \"Gone.kov3skin\"\n");
    auto editor = open();
    EXPECT_EQ(juce::String(editor->skinDir), "KOV3-SilverBox-2.kov3skin");
    EXPECT_EQ(juce::String(editor->skinName), "KOV3-SilverBox-2");
    EXPECT_TRUE(editor->isKov3Skin);
}

TEST_F(EditorFrame, GuiIniSelectsAnotherSkinAndIsWrittenBackAsThreeLines)
{
    // The file mixes a comment line, varied spacing and two entries on one line; the colour check
    // below shows that both entries on that line are read.
    data("Other.kov3skin").replaceWithText("; a user's skin\nSkin = \"Other.kov3skin\"\nTextColorR = 10\n"
                                           "TextColorG=20 TextColorB = 30\nLitColorR = 1\nSKIN_SCALE = 1.5\n");
    data("Gui.ini").replaceWithText("Skin = \"Other.kov3skin\"\nTextColorA = 128\n");
    { auto first = open(); }  // installs the default pictures, which Other copies
    // Other gets a full set of pictures copied from the default skin.
    data("KOV3-SilverBox-2").copyDirectoryTo(data("Other"));
    // Written again because the first editor rewrote Gui.ini when it closed and dropped the
    // TextColorA line.
    data("Gui.ini").replaceWithText("Skin = \"Other.kov3skin\"\nTextColorA = 128\n");
    {
        auto editor = open();
        EXPECT_EQ(juce::String(editor->skinName), "Other");
        EXPECT_EQ(juce::String(editor->graphicsDir), folder.path() + "Other/");
        // The RGB comes from the skin file and the alpha from Gui.ini.
        EXPECT_EQ(editor->textColour(), juce::Colour(10, 20, 30).withAlpha((juce::uint8) 128));
        EXPECT_EQ(editor->LitColorR, 1);
        EXPECT_FLOAT_EQ(editor->skinScale, 1.5f);
        // The processor's LastSkinName still names the default skin while this editor is open.
        EXPECT_EQ(processor->LastSkinName, "KOV3-SilverBox-2");
    }
    juce::StringArray lines;
    lines.addLines(data("Gui.ini").loadFileAsString());
    lines.removeEmptyStrings();
    // Once the editor closes, Gui.ini holds exactly the skin, an empty background and the scale
    // printed to six decimals. The alpha entry is not kept.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Skin = \"Other.kov3skin\"");
    EXPECT_EQ(lines[1], "Background = \"\"");
    EXPECT_EQ(lines[2], "SKIN_SCALE = 1.500000");
}

TEST_F(EditorFrame, BrokenConfigurationFilesNeverStopTheEditor)
{
    const std::pair<const char*, std::string> cases[] = {
        { "garbage", std::string("\x01\xff = = ;;\n\"unterminated\n Skin = \"", 25) },
        { "10 MB line", std::string(10 * 1024 * 1024, 'x') },
        { "overlong skin name", "Skin = \"" + std::string(500, 'a') + ".kov3skin\"" },
        { "unknown extension", "Skin = \"KOV3-SilverBox-2.txt\"" },
    };
    // Each file must still let the editor open with a width and survive a timer tick.
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
            data("Gui.ini").replaceWithData(text.data(), text.size());
        auto editor = open();
        EXPECT_GT(editor->getWidth(), 0);
        editor->timerCallback();
    }
    // A skin without a known extension shows no panel but still works.
    data("Plain.txt").replaceWithText("Skin = \"Plain.txt\"");
    data("Gui.ini").replaceWithText("Skin = \"Plain.txt\"");
    auto editor = open();
    EXPECT_FALSE(editor->isKov3Skin);
    EXPECT_FALSE(editor->isKov2Skin);
    // A skin with an unknown extension is neither the kov2 nor the kov3 kind, so the knobs and the
    // display stay hidden.
    EXPECT_FALSE(editor->findWidget("cutoffKnob")->isVisible());
    EXPECT_FALSE(editor->patchDisplay->isVisible());
}

TEST_F(EditorFrame, AnOlderPictureOnlySkinShowsItsSwitchboard)
{
    { auto first = open(); }
    // With no stored size the editor chooses its own size for the skin.
    processor->uiWidth = processor->uiHeight = 0;
    data("Old").createDirectory();
    // Only the switchboard picture is copied, which is all a kov2 skin needs here.
    data("KOV3-SilverBox-2/Switchboard_Back_x4.png").copyFileTo(data("Old/Switchboard_Back_x4.png"));
    data("Old.kov2skin").replaceWithText("Skin = \"Old.kov2skin\"\n");
    data("Gui.ini").replaceWithText("Skin = \"Old.kov2skin\"\n");
    auto editor = open();
    EXPECT_TRUE(editor->isKov2Skin);
    EXPECT_FALSE(editor->isKov3Skin);
    ASSERT_NE(editor->kov2Display, nullptr);
    EXPECT_TRUE(editor->kov2Display->isVisible());
    EXPECT_TRUE(editor->kov2Display->switchboard.isValid());
    EXPECT_FALSE(editor->findWidget("cutoffKnob")->isVisible());
    // The panel opens at 400 pixels wide and cannot be made wider.
    EXPECT_EQ(editor->getWidth(), 400);
    EXPECT_EQ(editor->getConstrainer()->getMaximumWidth(), 400);
    editor->timerCallback();
}

TEST_F(EditorFrame, ASkinWithoutPicturesGivesTheDefaultSkinAndSaysSo)
{
    // A skin whose graphics folder was never made.
    data("Bare.kov3skin").replaceWithText("Skin = \"Bare.kov3skin\"\n");
    data("Gui.ini").replaceWithText("Skin = \"Bare.kov3skin\"\n");
    {
        auto editor = open();
        EXPECT_TRUE(editor->isKov3Skin);
        EXPECT_EQ(juce::String(editor->skinName), "KOV3-SilverBox-2");
        EXPECT_TRUE(editor->background.isValid());
        EXPECT_GT(editor->findWidget("cutoffKnob")->frameWidth, 0);
        for (int i = 0; i < 100; ++i) editor->timerCallback();
        // The notice reaches the display within 100 ticks.
        EXPECT_TRUE(editor->patchDisplay->message.contains("damaged")) << editor->patchDisplay->message;
    }
    // The user's choice stays in Gui.ini for when the skin is mended.
    EXPECT_TRUE(data("Gui.ini").loadFileAsString().contains("Bare.kov3skin"));
}

// Damaged pictures of the kinds a user's disk or download produces. The
// framework's decoder crashed on every one of them.
struct DamagedPicture { const char* what; std::function<juce::MemoryBlock(const juce::MemoryBlock&)> damage; };
// Damage functions that each take a good PNG and return a broken copy.
std::vector<DamagedPicture> damagedPictures()
{
    return {
        { "truncated", [](const juce::MemoryBlock& m) { return juce::MemoryBlock(m.getData(), m.getSize() / 2); } },
        { "one flipped byte (CRC error)",
          [](const juce::MemoryBlock& m) { auto c = m; static_cast<char*>(c.getData())[c.getSize() / 3] ^= 0x5a; return c; } },
        { "header claims 65535 x 65535",
          [](const juce::MemoryBlock& m) {
              auto c = m;
              auto* b = static_cast<unsigned char*>(c.getData());
              // In a PNG the width and height are big-endian words at bytes 16 and 20; setting
              // each to 0x0000ffff claims 65535 by 65535.
              b[16] = b[20] = 0; b[17] = b[21] = 0; b[18] = b[22] = 0xff; b[19] = b[23] = 0xff;
              return c;
          } },
        { "zero bytes", [](const juce::MemoryBlock&) { return juce::MemoryBlock(); } },
        { "only the signature", [](const juce::MemoryBlock& m) { return juce::MemoryBlock(m.getData(), 8); } },
    };
}

TEST_F(EditorFrame, DamagedPicturesOfAUserSkinGiveTheDefaultSkinAndAMessage)
{
    { auto first = open(); }
    const auto good = data("KOV3-SilverBox-2/background.png");
    juce::MemoryBlock original;
    ASSERT_TRUE(good.loadFileAsData(original));
    for (const char* picture : { "background.png", "kb03d.png" }) {
        for (const auto& d : damagedPictures()) {
            SCOPED_TRACE(juce::String(picture) + ": " + d.what);
            // Each case starts from a fresh copy of the default skin, so only one picture is
            // damaged at a time.
            data("Mine").deleteRecursively();
            data("KOV3-SilverBox-2").copyDirectoryTo(data("Mine"));
            juce::MemoryBlock source;
            ASSERT_TRUE(data("Mine").getChildFile(picture).loadFileAsData(source));
            const auto bad = d.damage(source);
            data("Mine").getChildFile(picture).replaceWithData(bad.getData(), bad.getSize());
            data("Mine.kov3skin").replaceWithText("Skin = \"Mine.kov3skin\"\n");
            data("Gui.ini").replaceWithText("Skin = \"Mine.kov3skin\"\n");
            // Cleared so that a picture decoded in an earlier pass cannot be served again for the
            // same path.
            juce::ImageCache::releaseUnusedImages();
            auto editor = open();
            EXPECT_EQ(juce::String(editor->skinName), "KOV3-SilverBox-2");
            EXPECT_TRUE(editor->background.isValid());
            EXPECT_GT(editor->findWidget("cutoffKnob")->frameWidth, 0);
            // The editor falls back to the default skin and says why in its start-up notice.
            EXPECT_TRUE(editor->startupNotice.contains("damaged"));
        }
    }
}

TEST_F(EditorFrame, DamagedPicturesOfTheDefaultSkinAreMadeGoodFromTheProgram)
{
    for (const auto& d : damagedPictures()) {
        SCOPED_TRACE(d.what);
        // Deleted, then an editor is opened and closed so the default pictures are written again
        // before this case damages them.
        data("KOV3-SilverBox-2").deleteRecursively();
            { auto first = open(); }  // installs the default pictures afresh
        for (const char* picture : { "background.png", "kb02d.png", "Switchboard_Back_x4.png" }) {
            const auto file = data("KOV3-SilverBox-2").getChildFile(picture);
            juce::MemoryBlock source;
            ASSERT_TRUE(file.loadFileAsData(source));
            const auto bad = d.damage(source);
            file.replaceWithData(bad.getData(), bad.getSize());
        }
            juce::ImageCache::releaseUnusedImages();
        auto editor = open();
        // The editor still gets a background, knob frames and the switchboard even though the
        // copies on disk are damaged.
        EXPECT_TRUE(editor->background.isValid());
        EXPECT_GT(editor->findWidget("cutoffKnob")->frameWidth, 0);
        EXPECT_TRUE(editor->switchboardImage.isValid());
    }
}

TEST_F(EditorFrame, PipesInsteadOfFilesAreRefusedAtOnce)
{
    { auto first = open(); }
    const auto pipe = data("pipe.png");
    // mkfifo makes a named pipe, and opening one for reading can block until something writes to
    // it.
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    data("Gui.ini").replaceWithText("Background = \"" + pipe.getFullPathName() + "\"\n");
    const auto started = juce::Time::getMillisecondCounter();
    auto editor = open();
    // The editor must open within 5 seconds; the pipe is refused rather than read.
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 5000u);
    EXPECT_TRUE(editor->background.isValid()) << "the skin's own background instead";
    editor.reset();
    // A pipe as Gui.ini itself.
    data("Gui.ini").deleteFile();
    ASSERT_EQ(mkfifo(data("Gui.ini").getFullPathName().toRawUTF8(), 0600), 0);
    editor = open();
    // With Gui.ini itself a pipe, the editor still opens with a kov3 skin.
    EXPECT_TRUE(editor->isKov3Skin);
}

TEST_F(EditorFrame, LongGuiIniValuesAreKeptWholeOrLeftAlone)
{
    { auto first = open(); }
    juce::Image own(juce::Image::ARGB, 8, 8, true);
    own.clear(own.getBounds(), juce::Colours::red);
    // Twelve copies of the 19-character folder name make a 228-character path before the file
    // name.
    const auto deep = data(juce::String::repeatedString("a-long-folder-name/", 12).toRawUTF8()).getChildFile("mine.png");
    deep.getParentDirectory().createDirectory();
    {
        juce::FileOutputStream out(deep);
        juce::PNGImageFormat().writeImageToStream(own, out);
    }
    ASSERT_GT(deep.getFullPathName().length(), 200);
    data("Gui.ini").replaceWithText("Skin = \"KOV3-SilverBox-2.kov3skin\"\nBackground = \"" + deep.getFullPathName() + "\"\n");
    { auto editor = open(); EXPECT_EQ(editor->background.getWidth(), 8); }
    // The long path is written back in full, not cut short.
    EXPECT_TRUE(data("Gui.ini").loadFileAsString().contains(deep.getFullPathName())) << "written back whole";

    // Longer than the editor can hold: refused, and the file is not rewritten.
    const auto text = "Skin = \"KOV3-SilverBox-2.kov3skin\"\nBackground = \"/" + juce::String::repeatedString("x", 3000) + "\"\n";
    data("Gui.ini").replaceWithText(text);
    const auto before = data("Gui.ini").loadFileAsString();
    { auto editor = open(); EXPECT_TRUE(editor->background.isValid()); }
    // The 3000-character path is refused, the skin's own background is used, and Gui.ini is left
    // exactly as it was.
    EXPECT_TRUE(data("Gui.ini").loadFileAsString() == before);
}

TEST_F(EditorFrame, ADataFolderThatIsAFileStillGivesTheWholePanel)
{
    const auto blocked = data("not-a-folder");
    blocked.replaceWithText("in the way");
    // The data folder path names a file, so nothing can be installed there.
    useDataFolder(*processor, blocked.getFullPathName() + "/");
    auto editor = open();
    EXPECT_TRUE(editor->isKov3Skin);
    EXPECT_TRUE(editor->background.isValid());
    // Without a writable folder, the whole panel still comes up with a background and knob frames.
    EXPECT_GT(editor->findWidget("cutoffKnob")->frameWidth, 0);
    EXPECT_TRUE(editor->startupNotice.contains("not writable")) << editor->startupNotice;
    for (int i = 0; i < 100; ++i) editor->timerCallback();
    // The notice appears in the start-up notice and reaches the display within 100 ticks.
    EXPECT_TRUE(editor->patchDisplay->message.contains("not writable")) << editor->patchDisplay->message;
}

TEST_F(EditorFrame, BackgroundEntryReplacesOnlyTheBackground)
{
    { auto first = open(); }
    juce::Image own(juce::Image::ARGB, 20, 10, true);
    own.clear(own.getBounds(), juce::Colours::red);
    const auto ownFile = folder.root.getChildFile("mine.png");
    {
        juce::FileOutputStream out(ownFile);
        juce::PNGImageFormat().writeImageToStream(own, out);
    }
    data("Gui.ini").replaceWithText("Background = \"" + ownFile.getFullPathName() + "\"\n");
    auto editor = open();
    // Only the background takes the user's 20-pixel picture.
    EXPECT_EQ(editor->background.getWidth(), 20);
    // The overlay is checked only when the program holds it; it keeps the skin's 1508-pixel width.
    if (kov3ui::findEmbeddedSkinFile("KOV3-SilverBox-2/overlay.png") != nullptr)
        EXPECT_EQ(editor->overlay.getWidth(), 1508);
}

TEST_F(EditorFrame, LayoutFollowsTheWidth)
{
    auto editor = open();
    // The default panel is 1508 by 552.
    EXPECT_EQ(editor->getWidth(), 1508);
    EXPECT_EQ(editor->getHeight(), 552);
    EXPECT_EQ(editor->patchDisplay->getBounds(), juce::Rectangle<int>(488, 12, 432, 50));
    EXPECT_EQ(editor->patternDigits->getBounds(), juce::Rectangle<int>(920, 12, 102, 50));
    EXPECT_EQ(editor->views.splashView->getBounds(), juce::Rectangle<int>(132, 260, 1244, 266));
    // Knob rows are film-strip sizes at double resolution.
    EXPECT_EQ(editor->findWidget("cutoffKnob")->getBounds(), juce::Rectangle<int>(525, 122, 91, 90));
    EXPECT_EQ(editor->findWidget("highpassKnob")->getBounds(), juce::Rectangle<int>(1314, 6, 61, 60));

    // At half the width every bound halves. The cutoff knob's edges, 525 to 616, become 262 to
    // 308, so its width comes out 46, not 45.
    editor->setSize(754, 276);
    EXPECT_EQ(editor->patchDisplay->getBounds(), juce::Rectangle<int>(244, 6, 216, 25));
    EXPECT_EQ(editor->findWidget("cutoffKnob")->getBounds(), juce::Rectangle<int>(262, 61, 46, 45));
    EXPECT_EQ(editor->statusLight->getBounds(), juce::Rectangle<int>(567, 15, 8, 8));
    // The new size reaches the processor only on a timer tick.
    editor->timerCallback();
    EXPECT_EQ(processor->uiWidth, 754);
    EXPECT_EQ(processor->uiHeight, 276);

    // The window size travels with the project.
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    auto restored = makeProcessor();
    restored->setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(restored->uiWidth, 754);
    EXPECT_EQ(restored->uiHeight, 276);
}

TEST_F(EditorFrame, ResizerKeepsTheAspectAndLimits)
{
    auto editor = open();
    auto* c = editor->getConstrainer();
    ASSERT_NE(c, nullptr);
    // Twice the default, or the screen's width when that is less.
    EXPECT_EQ(c->getMaximumWidth(), std::min(3016, kov3ui::usableScreenArea(editor.get()).getWidth()));
    EXPECT_EQ(c->getMinimumWidth(), 150);
    // The resizer keeps the default panel's shape, 1508 by 552.
    EXPECT_NEAR(c->getFixedAspectRatio(), 1508.0 / 552.0, 1e-9);
}

TEST_F(EditorFrame, LogoClickOpensTheCreditsAndAClickClosesThem)
{
    auto editor = open();
    // The default panel is at double resolution, so base coordinates are doubled; the added half
    // pixel puts each point in the middle of its pixel.
    const float s = 2.0f;
    struct Case { float x, y; bool opens; };
    // The logo takes clicks from x 20 to 104 and y 55 to 98 inclusive; the other four points lie
    // one unit outside each edge.
    const Case cases[] = { { 20, 55, true }, { 104, 98, true }, { 19, 55, false }, { 105, 55, false },
                           { 60, 54, false }, { 60, 99, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.x) + "," + juce::String(c.y));
        editor->views.splashOpen = false;
        editor->mouseDown(mouseAt(*editor, c.x * s + 0.5f, c.y * s + 0.5f));
        EXPECT_EQ(editor->views.splashOpen, c.opens);
    }
    // Setting splashOpen is enough; the next tick shows the credits view.
    editor->views.splashOpen = true;
    editor->timerCallback();
    EXPECT_TRUE(editor->views.splashView->isVisible());
    const int frames = editor->views.splashView->frameCount;
    editor->timerCallback();
    // The credits view counts one frame per tick while it is open.
    EXPECT_EQ(editor->views.splashView->frameCount, frames + 1);
    click(*editor->views.splashView, 10, 10);
    // A click asks for the credits to close, and the next tick closes and hides them.
    editor->timerCallback();
    EXPECT_FALSE(editor->views.splashOpen);
    EXPECT_FALSE(editor->views.splashView->isVisible());
}

TEST_F(EditorFrame, ViewNamesAreClickableAndTheSelectorMovesOnePositionPerShortDragOrNotch)
{
    auto editor = open();
    editor->setSize(754, 276);  // base units are pixels
    auto* selector = editor->findWidget("selectViewKnob");
    ASSERT_NE(selector, nullptr);
    // Lets the asynchronous view change reach the processor.
    auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); };
    // Each printed name, clicked on the panel or where it reaches into the
    // knob, selects its view.
    struct Name { const char* what; float x, y; int view; };
    for (const Name n : { Name { "CLASSIC", 138, 54, 0 }, { "PATTERN", 166, 63, 1 }, { "ANALYZER", 175, 72, 2 },
                          { "RANDOM", 172, 88, 3 }, { "SETUP", 170, 99, 4 }, { "PATTERN inside the knob", 159.5f, 63, 1 },
                          { "CLASSIC while the knob already stands there", 138, 54, 0 } }) {
        // For the last case the processor's view is set to 3 and the knob is not moved first, so
        // the click itself must write view 0.
        if (n.view == 0 && juce::String(n.what).contains("already")) processor->SelectedView = 3;
        // The knob is first put somewhere else, at 0.5 or at 0.0 for the analyzer, whose position
        // is 0.5, so each click has to change the view.
        if (!juce::String(n.what).contains("already")) selector->setValue(n.view == 2 ? 0.0 : 0.5, juce::sendNotificationSync);
        if (juce::String(n.what).contains("inside")) {
            // The knob passes its presses to the panel as a mouse listener.
            const auto at = editor->getLocalPoint(selector, juce::Point<float>(0, 0));
            editor->mouseDown(mouseAt(*selector, n.x - at.x, n.y - at.y));
        } else {
            click(*editor, n.x, n.y);
        }
        settle();
        EXPECT_EQ((int) processor->SelectedView, n.view) << n.what;
    }
    // Between the names nothing changes.
    selector->setValue(0.25, juce::sendNotificationSync);
    click(*editor, 200, 120);
    settle();
    EXPECT_EQ((int) processor->SelectedView, 1);

    // About 20 pixels of drag move one view.
    selector->setValue(0.0, juce::sendNotificationSync);
    // 22 pixels up move from view 0 to view 1, and 20 pixels down move back.
    drag(*selector, { 10, 30 }, { 10, 8 });
    EXPECT_EQ((int) processor->SelectedView, 1);
    drag(*selector, { 10, 30 }, { 10, 50 });
    EXPECT_EQ((int) processor->SelectedView, 0);
    // One wheel notch, one view.
    juce::MouseWheelDetails notch {};
    notch.deltaY = 50.0f / 256.0f;  // one notch of an X11 wheel
    // Builds a wheel event stamped the given number of milliseconds ahead, so the two notches
    // carry different times; each notch must move one view.
    const auto turn = [&](int ms) {
        const auto when = juce::Time::getCurrentTime() + juce::RelativeTime::milliseconds(ms);
        selector->mouseWheelMove(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), { 10, 10 }, {},
                                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, selector, selector, when, { 10, 10 },
                                                  when, 0, false),
                                 notch);
    };
    turn(1);
    EXPECT_EQ((int) processor->SelectedView, 1);
    turn(2);
    EXPECT_EQ((int) processor->SelectedView, 2);
}

TEST_F(EditorFrame, SelectorKnobChoosesTheViewWithinOneTick)
{
    auto editor = open();
    auto* selector = editor->findWidget("selectViewKnob");
    ASSERT_NE(selector, nullptr);
    selector->setValue(1.0, juce::sendNotificationSync);
    // Setting the knob to 1.0 selects the last view, Setup, and its name is shown at once.
    EXPECT_EQ((int) processor->SelectedView, 4);
    EXPECT_EQ(editor->patchDisplay->message, "Preferences / Setup");
    // A double-click returns the knob to its middle: the analyzer.
    selector->mouseDoubleClick(mouseAt(*selector, 10, 10, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_DOUBLE_EQ(selector->getValue(), 0.5);
    EXPECT_EQ((int) processor->SelectedView, 2);
    EXPECT_EQ(editor->patchDisplay->message, "Audio Analyzer");
    // So does an alt-click.
    selector->setValue(0.0, juce::sendNotificationSync);
    // An alt-click also returns the knob to the analyzer.
    selector->mouseDown(mouseAt(*selector, 10, 10,
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
    selector->mouseUp(mouseAt(*selector, 10, 10));
    EXPECT_EQ((int) processor->SelectedView, 2);

    // Leaving the randomizer switches its generation off.
    processor->SelectedView = 3;
    // The tick must see view 3 first, so that the next tick sees the randomizer being left.
    editor->timerCallback();
    processor->randomizerSettings.apply = 1;
    processor->SelectedView = 1;
    editor->timerCallback();
    EXPECT_EQ((int) processor->randomizerSettings.apply, 0);
}

TEST_F(EditorFrame, DroppedFilesFillConsecutiveSlotsUpTo127)
{
    auto editor = open();
    // The fixture patterns are found through the KOV3X_SOURCE_DIR environment variable.
    const auto fixtures = juce::File(juce::String(std::getenv("KOV3X_SOURCE_DIR"))).getChildFile("tests/fixtures/patterns");
    const juce::StringArray files { fixtures.getChildFile("old-notation.pat").getFullPathName(),
                                    fixtures.getChildFile("meta-pairs.pat").getFullPathName(),
                                    fixtures.getChildFile("header-four-eight-lines.pat").getFullPathName() };
    // Starting at slot 126, the three files fill 126 and 127; the third finds no slot and is
    // dropped.
    processor->synth->currentPattern = 126;
    // Slot 125 is copied so that a byte-for-byte comparison afterwards can show it was not
    // touched.
    const auto before125 = processor->synth->patterns[125];
    editor->filesDropped(files, 10, 10);
    // Dropping the files does not change the current pattern.
    EXPECT_EQ((int) processor->synth->currentPattern, 126);
    EXPECT_TRUE(processor->patternNames[126].endsWith("old-notation.pat"));
    EXPECT_TRUE(processor->patternNames[127].endsWith("meta-pairs.pat"));
    for (int slot = 0; slot < 126; ++slot)
        EXPECT_TRUE(processor->patternNames[slot].isEmpty()) << slot;
    // Slot 125 is compared byte for byte with its copy.
    EXPECT_EQ(std::memcmp(&before125, &processor->synth->patterns[125], sizeof(before125)), 0);
}

TEST_F(EditorFrame, InstallingTheSkinNeverOverwritesAUsersFiles)
{
    // The test is skipped when the program holds no skin data.
    if (kov3ui::findEmbeddedSkinFile("KOV3-SilverBox-2.kov3skin") == nullptr)
        GTEST_SKIP() << "built without the skin data";
    data("KOV3-SilverBox-2").createDirectory();
    // A user's own background, which the install must leave alone.
    data("KOV3-SilverBox-2/background.png").replaceWithText("mine");
    const int written = kov3ui::installDefaultSkin(folder.path().toStdString());
    // The install returns how many files it wrote; more than ten are expected here.
    EXPECT_GT(written, 10);
    EXPECT_EQ(data("KOV3-SilverBox-2/background.png").loadFileAsString(), "mine");
    EXPECT_TRUE(data("KOV3-SilverBox-2/kb03d.png").existsAsFile());
    // The program's built-in image is not written into the data folder.
    EXPECT_FALSE(data(kov3ui::builtinImageName).exists());
    // A second install finds every file present and writes nothing.
    EXPECT_EQ(kov3ui::installDefaultSkin(folder.path().toStdString()), 0);
}

// Pictures that decode well but together would hold gigabytes: the skin is
// refused from the pictures' headers, the panel opens with the default
// skin and a message, and what it holds stays within the skin budget.
TEST_F(EditorFrame, ASkinOfOversizedPicturesIsRefusedFromItsHeaders)
{
    { auto first = open(); }
    data("KOV3-SilverBox-2").copyDirectoryTo(data("Huge"));
    // An all-black picture of 2048 by 2048 compresses to a small file but holds over four million
    // pixels once decoded.
    juce::Image big(juce::Image::RGB, 2048, 2048, true);
    juce::MemoryOutputStream png;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(big, png));
    const auto write = [&](const char* name) {
        ASSERT_TRUE(data("Huge").getChildFile(name).replaceWithData(png.getData(), png.getDataSize()));
    };
    write("background.png");
    // The same large PNG replaces the background and every front widget's strip.
    for (const auto& row : widgets_front) write(row.image);
    data("Huge.kov3skin").replaceWithText("Skin = \"Huge.kov3skin\"\n");
    data("Gui.ini").replaceWithText("Skin = \"Huge.kov3skin\"\n");
    juce::ImageCache::releaseUnusedImages();
    // mallinfo2's uordblks counts heap bytes in use, and hblkhd counts bytes in blocks taken
    // straight from mmap; together they show what opening the editor allocates.
    const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    auto editor = open();
    const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
    EXPECT_EQ(juce::String(editor->skinName), "KOV3-SilverBox-2");
    EXPECT_TRUE(editor->startupNotice.contains("damaged")) << editor->startupNotice;
    EXPECT_GT(editor->findWidget("cutoffKnob")->frameWidth, 0);
    // Opening the editor may add less than 300 MiB, which shows the oversized pictures were never
    // decoded.
    EXPECT_LT((double) after - (double) before, 300.0 * 1024 * 1024);
}

TEST_F(EditorFrame, OpeningAndClosingFiftyTimesKeepsTheHeapFlat)
{
    // Three editors are opened first so that caches filled on the first open are not counted as
    // growth.
    for (int i = 0; i < 3; ++i) open();  // caches warm up
    // Only the main heap's bytes in use are measured here.
    const auto inUse = [] { return mallinfo2().uordblks; };
    const size_t before = inUse();
    // Fifty editors are built, ticked once and destroyed in turn.
    for (int i = 0; i < 50; ++i) {
        auto editor = open();
        editor->timerCallback();
    }
    const size_t after = inUse();
    // One leaked editor holds megabytes of pictures and components.
    EXPECT_LT((double) after, (double) before + 512.0 * 1024.0) << before << " -> " << after;
}

}
