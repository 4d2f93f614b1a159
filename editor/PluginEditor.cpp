#include "editor/PluginEditor.h"
#include "editor/PanelSize.h"
#include "editor/SkinConfig.h"
#include "editor/SkinInstall.h"
#include "editor/SafeImage.h"
#include "editor/ClassicView.h"
#include "editor/PatternView.h"
#include "editor/SetupView.h"
#include "editor/RandomizerView.h"
#include "editor/AnalyzerView.h"
#include "processor/PluginProcessor.h"
#include "processor/ParameterTable.h"
#include "files/FactoryPatterns.h"
#include "engine/Synth303.h"
#include "sequencer/PatternOperations.h"

using namespace kov3ui;

namespace {

constexpr const char* defaultSkinName = "KOV3-SilverBox-2";

// Decoded pictures stay in the framework's cache for a while, so closing
// and reopening the window does not decode the skin again. Decoding goes
// through our own reader: a damaged picture gives an invalid image, never
// a crash.
// Every picture draws on its skin's pixel budget, cached or not, so one
// skin can never hold more than the budget however its pictures are sized.
juce::Image loadImage(const juce::String& path, SkinPixelBudget& budget)
{
    const juce::File f(path);
    if (!f.existsAsFile()) return {};
    const auto key = (path + "|" + juce::String(f.getLastModificationTime().toMilliseconds()) + "|"
                      + juce::String(f.getSize())).hashCode64();
    auto image = juce::ImageCache::getFromHashCode(key);
    if (!image.isValid()) {
        image = loadSkinImage(f, budget.left);
        if (image.isValid()) juce::ImageCache::addImageToCache(image, key);
    }
    return budget.take(image) ? image : juce::Image();
}

// The default skin's picture of that name as the program carries it.
juce::Image embeddedDefaultPicture(const juce::String& fileName)
{
    const auto relative = juce::String(defaultSkinName) + "/" + fileName;
    if (const auto* e = findEmbeddedSkinFile(relative.toRawUTF8()))
        return decodeSkinImage(e->begin, (size_t) (e->end - e->begin));
    return {};
}

// Whether every picture a skin of the panel kind needs can be decoded.
bool skinPicturesReadable(const juce::String& graphics)
{
    SkinPixelBudget budget;
    if (!loadImage(graphics + "background.png", budget).isValid()) return false;
    for (const auto& row : widgets_front)
        if (!loadImage(graphics + row.image, budget).isValid()) return false;
    return true;
}

// A parameter's value, short, for its control's tooltip ("Cutoff 50 %").
juce::String valueTip(int i, float p)
{
    const auto& row = kov3::parameterTable[i];
    const juce::String name = row.name;
    switch (row.text) {
        case kov3::ValueText::tuning: return juce::String::formatted("%s %+.1f semitones", row.name, (p - 0.5) * 24.0);
        case kov3::ValueText::waveform:
        case kov3::ValueText::distMode: return name + " " + kov3::valueWord(row.text, p);
        case kov3::ValueText::decibels: return name + juce::String::formatted(" %+.1f dB", p * 12.0 - 6.0);
        case kov3::ValueText::percent: break;
    }
    return name + " " + juce::String((int) std::lround(p * 100)) + " %";
}

const char* const viewNames[5] = { "Classic Edit", "Pattern Edit", "Audio Analyzer", "Advanced Randomizer",
                                   "Preferences / Setup" };

juce::String dataFolderOf(const PluginProcessor& p) { return juce::String::fromUTF8(p.dataFolder); }

}

// ---------------------------------------------------------------- Kov2Display

void Kov2Display::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    if (switchboard.isValid())
        g.drawImage(switchboard, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

// ---------------------------------------------------------------- construction

PluginEditor::PluginEditor(PluginProcessor& owner)
    : juce::AudioProcessorEditor(owner), processor(owner), synth(owner.synth), messages(owner), dialogs(*this),
      menu(*this)
{
    // A fresh install has no skin in the data folder yet: the program
    // carries the default one and puts it there, leaving a user's files be.
    installDefaultSkin(processor.dataFolder);
    {
        // A data folder that cannot be written (read-only, or a file in the
        // way) still gets the whole panel: pictures then come from memory.
        const juce::File data(juce::String::fromUTF8(processor.dataFolder));
        if (!data.isDirectory() || !data.hasWriteAccess())
            startupNotice = "Data folder not writable: " + data.getFullPathName();
    }
    // Likewise a set of factory lines with their sounds in the pattern
    // folder, so a first start has something to load and explore.
    kov3::installFactoryPatterns(processor.patternFolder.getFullPathName().toStdString());

    // 2. Defaults; "Gfx" never opens, so a Gui.ini without a skin falls
    // back to the default skin below.
    std::snprintf(skinDir, sizeof(skinDir), "%s", "Gfx");
    skinScale = 1.0f;

    // 3. Gui.ini
    {
        SkinSettings gui = skinSettings();
        if (readSkinConfigFile(std::string(processor.dataFolder) + "Gui.ini", gui)) {
            // A value too long to keep must not be replaced by what we write.
            if (gui.overlongValue) keepGuiConfig = true;
            takeSkinSettings(gui);
            if (gui.haveBackground)
                std::snprintf(backgroundFilename, sizeof(backgroundFilename), "%s", gui.background.c_str());
        }
    }

    // 4.
    processor.LastSkinName = juce::String::fromUTF8(skinName);

    // 5.
    if (!ReadSkinConfig(skinDir)) {
        std::snprintf(skinDir, sizeof(skinDir), "%s", "KOV3-SilverBox-2.kov3skin");
        if (!ReadSkinConfig(skinDir)) readEmbeddedDefaultSkinConfig();
    }

    // 6.
    const auto ext = extensionOf(skinDir);
    isKov2Skin = ext == ".kov2skin" || ext == ".skn";
    isKov3Skin = ext == ".kov3skin";

    // 7.
    {
        std::string name(skinDir);
        const auto dot = name.find_last_of('.');
        if (dot != std::string::npos) name.resize(dot);
        std::snprintf(skinName, sizeof(skinName), "%s", name.c_str());
        skinFile = juce::File(dataFolderOf(processor)).getChildFile(juce::String::fromUTF8(skinDir));
        std::snprintf(graphicsDir, sizeof(graphicsDir), "%s%s/", processor.dataFolder, skinName);
    }

    // A user's skin whose pictures cannot be read falls back to the
    // default one, with a word on the display; the choice in Gui.ini stays.
    if (isKov3Skin && juce::String(skinName) != defaultSkinName
        && !skinPicturesReadable(juce::String::fromUTF8(graphicsDir))) {
        startupNotice = "Skin " + juce::String::fromUTF8(skinName) + " is damaged: using the default skin";
        keepGuiConfig = true;
        std::snprintf(skinDir, sizeof(skinDir), "%s.kov3skin", defaultSkinName);
        std::snprintf(skinName, sizeof(skinName), "%s", defaultSkinName);
        std::snprintf(graphicsDir, sizeof(graphicsDir), "%s%s/", processor.dataFolder, skinName);
        skinFile = juce::File(dataFolderOf(processor)).getChildFile(juce::String::fromUTF8(skinDir));
        backgroundFilename[0] = 0;
        if (!ReadSkinConfig(skinDir)) readEmbeddedDefaultSkinConfig();
    }
    usingDefaultSkin = isKov3Skin && juce::String(skinName) == defaultSkinName;

    // 8.
    dialogs.startListing();

    // 9.
    const juce::String graphics = juce::String::fromUTF8(graphicsDir);
    if (backgroundFilename[0] != 0) {
        background = loadImage(juce::String::fromUTF8(backgroundFilename), pixelBudget);
        if (!background.isValid()) startupNotice = "Background picture could not be read";
    }
    if (!background.isValid()) background = skinPicture("background.png");
    backgroundScaled = background;
    overlay = skinPicture("overlay.png");
    overlayScaled = overlay;

    // 10.
    createWidgets();

    // 11.
    switchboardImage = skinPicture("Switchboard_Back_x4.png");
    if (isKov2Skin) {
        kov2Display = std::make_unique<Kov2Display>();
        kov2Display->switchboard = switchboardImage;
        kov2Display->synth = synth;
        kov2Display->setBounds(100, 20, 400, 400);
        addAndMakeVisible(*kov2Display);
    }

    // 12. Views, hidden until selected.
    {
        auto classic = std::make_unique<CClassicView>();
        classic->editor = this;
        classic->setSynth(synth);
        classic->background = switchboardImage;
        classic->startTimer(50);
        views.classicView = std::move(classic);
        auto grid = std::make_unique<CPatternView>();
        grid->editor = this;
        grid->setSynth(synth);
        views.patternView = std::move(grid);
        auto analyzer = std::make_unique<CPatternAnalyzer>(this);
        analyzer->setSynth(synth);
        views.analyzerView = std::move(analyzer);
        auto scope = std::make_unique<CWaveformDisplay>(this);
        scope->setSynth(synth);
        views.waveformView = std::move(scope);
        auto random = std::make_unique<CAdvancedRandomView>(this);
        random->setSynth(synth);
        views.randomView = std::move(random);
        auto setup = std::make_unique<CSetupView>(this);
        setup->setSynth(synth);
        // Bound knobs also report here, for the learn target and the value
        // messages; shuffle and tempo post their own.
        for (auto* slider : setup->sliders)
            if (kov3::parameterOfControl(slider->getName().toRawUTF8()) >= 0) slider->addListener(this);
        views.setupView = std::move(setup);
    }
    logoImage = skinPicture("KOV3-Logo-White.png");
    views.splashView = std::make_unique<CSplashView>();
    views.splashView->editor = this;
    views.splashView->setSynth(synth);
    views.splashView->logo = logoImage;
    views.forEach([this](juce::Component& v) {
        v.setBounds(66, 130, 622, 133);
        addChildComponent(v);
    });
    addChildComponent(*views.splashView);
    views.splashView->setBounds(66, 130, 622, 133);

    // The MIDI drag handle.
    midiDragHandle = std::make_unique<MidiDragHandle>();
    midiDragHandle->fileName = [this] { return dialogs.currentPatternName(); };
    midiDragHandle->fileBytes = [this] { return processor.exportMidiBytes(); };
    midiDragHandle->colour = textColour();
    addChildComponent(*midiDragHandle);
    chainStrip = std::make_unique<ChainStrip>(*this);
    addChildComponent(*chainStrip);

    // 13.
    statusLight = std::make_unique<CMovieBitmap>(nullptr, 1);
    statusLight->setName("statusLight");
    statusLight->setRange(0.0, 1.0, 0.0);
    statusLight->setInterceptsMouseClicks(false, false);
    statusLight->setBounds(559, 7, 16, 16);
    addChildComponent(*statusLight);
    statusLight->setVisible(isKov3Skin);

    // 14.
    if (auto* builtin = findEmbeddedSkinFile(builtinImageName))
        builtinImage = decodeSkinImage(builtin->begin, (size_t) (builtin->end - builtin->begin));
    if (auto* classic = dynamic_cast<CClassicView*>(views.classicView.get())) classic->sprite = builtinImage;

    // 15.
    patchDisplay = std::make_unique<CPatchDisplay>();
    messages.setDisplay(patchDisplay.get());
    patchDisplay->editor = this;
    patchDisplay->setSynth(synth);
    patchDisplay->listener = this;
    patchDisplay->textColour = textColour();
    addChildComponent(*patchDisplay);
    patchDisplay->setVisible(isKov3Skin);
    patternDigits = std::make_unique<CPatternDigits>();
    patternDigits->editor = this;
    patternDigits->setSynth(synth);
    patternDigits->textColour = textColour();
    addChildComponent(*patternDigits);
    patternDigits->setVisible(isKov3Skin);
    menuButton = std::make_unique<CBitmapButton>(nullptr, 1);
    menuButton->setName("Menu");
    menuButton->setComponentID("Menu");
    menuButton->setRange(0.0, 1.0, 0.0);
    menuButton->setBounds(0, 0, 64, 64);
    menuButton->addListener(this);
    addAndMakeVisible(*menuButton);

    // 16.
    if (auto* selector = findWidget("selectViewKnob"))
        selector->setValue((int) processor.SelectedView * 0.25, juce::dontSendNotification);

    // 17. Line widths follow the screen (kov3ui::lineThickness).

    // 18.
    resizer = std::make_unique<juce::ResizableCornerComponent>(this, &constrainer);
    addAndMakeVisible(*resizer);
    // Nothing larger than the screen's usable area, dragged or restored.
    const auto screen = kov3ui::usableScreenArea(this);
    if (isKov3Skin) {
        const auto largest = kov3ui::fittedPanelSize(kov3ui::maxPanelWidth, kov3ui::maxPanelWidth, screen);
        constrainer.setSizeLimits(kov3ui::minPanelWidth, kov3ui::minPanelHeight, largest.getWidth(), largest.getHeight());
        constrainer.setFixedAspectRatio((double) kov3ui::defaultPanelWidth / kov3ui::defaultPanelHeight);
        if (processor.uiWidth == 0 && processor.uiHeight == 0) {
            processor.uiWidth = kov3ui::defaultPanelWidth;
            processor.uiHeight = kov3ui::defaultPanelHeight;
        }
    } else if (isKov2Skin) {
        constrainer.setSizeLimits(150, 50, kov2Display->getWidth(), kov2Display->getHeight());
        if (processor.uiWidth == 0 && processor.uiHeight == 0) {
            processor.uiWidth = kov2Display->getWidth();
            processor.uiHeight = kov2Display->getHeight();
        }
    }
    setConstrainer(&constrainer);

    // 19.
    messages.suppressed = true;
    createAttachments();
    messages.suppressed = false;

    // 20. A restored size is taken as a dragged one would be: a state's
    // size (huge, negative, from a larger screen) never opens a window at
    // nothing or beyond the screen, nor makes pictures of that size.
    juce::Rectangle<int> size;
    if (isKov3Skin) {
        size = kov3ui::fittedPanelSize(processor.uiWidth, processor.uiHeight, screen);
    } else {
        const int w = processor.uiWidth > 0 ? processor.uiWidth : kov3ui::defaultPanelWidth;
        const int h = processor.uiHeight > 0 ? processor.uiHeight : kov3ui::defaultPanelHeight;
        size = { juce::jlimit(1, juce::jmax(1, screen.getWidth()), w), juce::jlimit(1, juce::jmax(1, screen.getHeight()), h) };
    }
    processor.uiWidth = size.getWidth();
    processor.uiHeight = size.getHeight();
    setLookAndFeel(&panelLook);
    setBounds(getX(), getY(), size.getWidth(), size.getHeight());
    // The panel takes the computer keyboard once clicked; every control
    // names its value after a short hover.
    setWantsKeyboardFocus(true);
    tooltipWindow = std::make_unique<juce::TooltipWindow>(this, 600);
    refreshTooltips();
    timerCallback();
    startTimer(50);
}

void PluginEditor::createWidgets()
{
    const juce::String graphics = juce::String::fromUTF8(graphicsDir);
    for (const auto& row : widgets_front) {
        auto* strip = strips.add(new juce::Image(skinPicture(row.image)));
        auto w = createFrontWidget(row, strip);
        w->setName(row.name);
        w->setComponentID(row.name);
        if (row.type == 3) {
            auto* rocker = static_cast<CBitmapRocker*>(w.get());
            rocker->listener = this;
            rocker->tag = 1000;
        } else {
            w->addListener(this);
        }
        if (std::strcmp(row.name, "selectViewKnob") == 0) {
            // Five detents: a short drag or one wheel notch moves one view.
            w->setRange(0.0, 1.0, 0.25);
            w->setMouseDragSensitivity(80);
            w->setDoubleClickReturnValue(true, 0.5, juce::ModifierKeys::altModifier);
            w->addMouseListener(this, false);
        }
        addChildComponent(*w);
        w->setVisible(isKov3Skin);
        widgets[widgetCount++] = std::move(w);
    }
}

void PluginEditor::createAttachments()
{
    auto find = [](juce::Component* parent, const char* name) -> juce::Slider* {
        if (parent == nullptr || name == nullptr) return nullptr;
        for (auto* child : parent->getChildren())
            if (child->getComponentID() == name)
                if (auto* slider = dynamic_cast<juce::Slider*>(child)) return slider;
        return nullptr;
    };
    for (const auto& row : kov3::parameterTable)
        for (auto* slider : { find(this, row.frontWidget), find(views.setupView.get(), row.setupWidget) })
            if (slider != nullptr)
                attachments.push_back(std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
                    processor.parameters, row.id, *slider));
}

// ---------------------------------------------------------------- destruction

juce::Image PluginEditor::skinPicture(const char* fileName)
{
    auto image = loadImage(juce::String::fromUTF8(graphicsDir) + fileName, pixelBudget);
    // The default skin never goes without its pictures: missing or damaged
    // files, or a data folder it could not be written to, are made good
    // from the copy the program carries.
    if (!image.isValid() && usingDefaultSkin) image = embeddedDefaultPicture(fileName);
    return image;
}

void PluginEditor::readEmbeddedDefaultSkinConfig()
{
    const auto name = juce::String(defaultSkinName) + ".kov3skin";
    if (const auto* e = findEmbeddedSkinFile(name.toRawUTF8())) {
        SkinSettings skin = skinSettings();
        parseSkinConfig(std::string(reinterpret_cast<const char*>(e->begin), (size_t) (e->end - e->begin)), skin);
        takeSkinSettings(skin);
    }
}

PluginEditor::~PluginEditor()
{
    setLookAndFeel(nullptr);
    messages.setDisplay(nullptr);
    processor.scopeVisible = 0;
    // The edit history lives as long as the panel that made it.
    processor.edits.clear();
    if (!keepGuiConfig) WriteGUIConfig();
    stopTimer();
    for (auto& a : attachments) a.reset();
    attachments.clear();
    for (auto& w : widgets) {
        if (w != nullptr) w->removeListener(this);
        w.reset();
    }
    strips.clear();
    resizer.reset();
    if (auto* setup = dynamic_cast<CSetupView*>(views.setupView.get()))
        for (auto* slider : setup->sliders) slider->removeListener(this);
    views.clear();
    kov2Display.reset();
    patchDisplay.reset();
    patternDigits.reset();
    statusLight.reset();
    if (menuButton != nullptr) menuButton->removeListener(this);
    menuButton.reset();
    setConstrainer(nullptr);
}

// ---------------------------------------------------------------- skin files

bool PluginEditor::ReadSkinConfig(const char* name)
{
    SkinSettings skin = skinSettings();
    if (!readSkinConfigFile(std::string(processor.dataFolder) + name, skin)) return false;
    takeSkinSettings(skin);
    return true;
}

// The editor's colours and scale as the skin reader fills them, so a file
// that leaves an entry out keeps the value it had.
SkinSettings PluginEditor::skinSettings() const
{
    SkinSettings s;
    const int text[4] = { TextColorR, TextColorG, TextColorB, TextColorA };
    const int lit[4] = { LitColorR, LitColorG, LitColorB, LitColorA };
    const int unlit[4] = { UnlitColorR, UnlitColorG, UnlitColorB, UnlitColorA };
    std::copy(text, text + 4, s.textColour);
    std::copy(lit, lit + 4, s.litColour);
    std::copy(unlit, unlit + 4, s.unlitColour);
    s.skinScale = skinScale;
    return s;
}

void PluginEditor::takeSkinSettings(const SkinSettings& s)
{
    int* const text[4] = { &TextColorR, &TextColorG, &TextColorB, &TextColorA };
    int* const lit[4] = { &LitColorR, &LitColorG, &LitColorB, &LitColorA };
    int* const unlit[4] = { &UnlitColorR, &UnlitColorG, &UnlitColorB, &UnlitColorA };
    for (int c = 0; c < 4; ++c) {
        *text[c] = s.textColour[c];
        *lit[c] = s.litColour[c];
        *unlit[c] = s.unlitColour[c];
    }
    skinScale = s.skinScale;
    if (s.haveSkin) std::snprintf(skinDir, sizeof(skinDir), "%s", s.skin.c_str());
}

bool PluginEditor::WriteGUIConfig()
{
    // Written beside the old file and moved over it, so a full disk or a
    // failed write leaves the user's Gui.ini as it was.
    const std::string path = std::string(processor.dataFolder) + "Gui.ini";
    const std::string temp = path + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) return false;
    const auto text = guiConfigText(skinDir, backgroundFilename, skinScale);
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    keepGuiConfig = false;
    return true;
}

juce::Colour PluginEditor::textColour() const
{
    const int c[4] = { TextColorR, TextColorG, TextColorB, TextColorA };
    return juce::Colour(SkinSettings::pack(c));
}

juce::Colour PluginEditor::litColour() const
{
    const int c[4] = { LitColorR, LitColorG, LitColorB, LitColorA };
    return juce::Colour(SkinSettings::pack(c));
}

juce::Colour PluginEditor::unlitColour() const
{
    const int c[4] = { UnlitColorR, UnlitColorG, UnlitColorB, UnlitColorA };
    return juce::Colour(SkinSettings::pack(c));
}

void PluginEditor::applySkinFile(const juce::File& file)
{
    std::snprintf(skinDir, sizeof(skinDir), "%s", file.getFileName().toRawUTF8());
    backgroundFilename[0] = 0;
    if (WriteGUIConfig()) {
        postMessage("Please reopen the GUI", 50);
        juce::AlertWindow::showMessageBoxAsync(
            juce::MessageBoxIconType::InfoIcon, "Quorvane Kov 3",
            "Please close and re-open the plug-in for the selected skin  to take effect. You can access the option "
            "menu in the upper left corner of the screen.");
    } else {
        postMessage("Problem writing Gui.ini", 50);
    }
}

// ---------------------------------------------------------------- layout and painting

juce::Component* PluginEditor::view(int index) const { return views.view(index); }

void PluginEditor::resized()
{
    const float s = layoutScale();
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0) return;
    panelLook.setPanelScale((float) w / kov3ui::defaultPanelWidth);
    // A fine rescale of the panel picture takes long at large sizes; while
    // the corner is dragged the picture is drawn stretched instead, and the
    // fine one is made once the drag ends (timerCallback).
    if (resizer != nullptr && resizer->isMouseButtonDown()) panelPictureStale = true;
    else rescalePanelPicture();

    auto scaledRect = [s](float x, float y, float rw, float rh) {
        return juce::Rectangle<int>((int) (x * s), (int) (y * s), (int) (rw * s), (int) (rh * s));
    };
    if (patchDisplay != nullptr) {
        patchDisplay->setBounds(scaledRect(244, 6, 216, 25));
        patchDisplay->setScale(s);
    }
    if (patternDigits != nullptr) {
        patternDigits->setBounds(scaledRect(460, 6, 51, 25));
        patternDigits->setScale(s);
    }
    if (statusLight != nullptr) {
        const int left = (int) std::floor(567.4f * s), top = (int) std::floor(15.5f * s);
        const int right = (int) std::ceil(567.4f * s + 7 * s), bottom = (int) std::ceil(15.5f * s + 7 * s);
        statusLight->setBounds(left, top, right - left, bottom - top);
        statusLight->dot[0] = 567.4f * s; statusLight->dot[1] = 15.5f * s;
        statusLight->dot[2] = 7 * s; statusLight->dot[3] = 7 * s;
    }
    if (resizer != nullptr) resizer->setBounds(w - 16, h - 16, 16, 16);
    if (midiDragHandle != nullptr) {
        midiDragHandle->setBounds(scaledRect(695, 236, 50, 18));
        midiDragHandle->scale = s;
    }
    if (chainStrip != nullptr) {
        chainStrip->setBounds(scaledRect(66, 112, 530, 15)); // clear of the volume scale
        chainStrip->scale = s;
    }
    views.forEach([&](juce::Component& v) {
        ViewStack::setScale(v, s);
        v.setBounds(scaledRect(66, 130, 622, &v == views.patternView.get() ? 137.0f : 133.0f));
    });
    if (auto* grid = dynamic_cast<CPatternView*>(views.patternView.get())) grid->update();
    if (views.splashView != nullptr) {
        views.splashView->setScale(s);
        views.splashView->setBounds(scaledRect(66, 130, 622, 133));
    }
    for (int i = 0; i < widgetCount; ++i) {
        const auto& row = widgets_front[i];
        float x = row.x, y = row.y;
        // The sticker stays where the user left it.
        if (row.type == 4) { x = (float) (int) processor.StickerX; y = (float) (int) processor.StickerY; }
        const int left = (int) std::floor(x * s), top = (int) std::floor(y * s);
        const int right = (int) std::ceil(x * s + row.w * s / 2), bottom = (int) std::ceil(y * s + row.h * s / 2);
        widgets[i]->setBounds(left, top, right - left, bottom - top);
    }
    repaint();
}

void PluginEditor::rescalePanelPicture()
{
    panelPictureStale = false;
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0) return;
    if (background.isValid() && (backgroundScaled.getWidth() != 2 * w || backgroundScaled.getHeight() != 2 * h))
        backgroundScaled = background.rescaled(2 * w, 2 * h, juce::Graphics::highResamplingQuality);
    if (overlay.isValid() && (overlayScaled.getWidth() != 2 * w || overlayScaled.getHeight() != 2 * h))
        overlayScaled = overlay.rescaled(2 * w, 2 * h, juce::Graphics::highResamplingQuality);
    repaint();
}

void PluginEditor::paint(juce::Graphics& g)
{
    if (!isKov3Skin) {
        g.fillAll(juce::Colours::black);
        return;
    }
    g.fillAll(juce::Colour(0xff202226));
    const auto area = getLocalBounds().toFloat();
    if (panelPictureStale) {
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        if (background.isValid()) g.drawImage(background, area, juce::RectanglePlacement::stretchToFit);
        if (overlay.isValid()) g.drawImage(overlay, area, juce::RectanglePlacement::stretchToFit);
        return;
    }
    if (backgroundScaled.isValid()) g.drawImage(backgroundScaled, area, juce::RectanglePlacement::stretchToFit);
    if (overlayScaled.isValid()) g.drawImage(overlayScaled, area, juce::RectanglePlacement::stretchToFit);
}

void PluginEditor::mouseDown(const juce::MouseEvent& e)
{
    const float s = layoutScale();
    if (s <= 0) return;
    // The selector passes its clicks here too: its names reach into it.
    const auto here = e.getEventRelativeTo(this);
    const int label = viewLabelAt(here.position / s);
    if (label >= 0) selectView(label);
    if (e.eventComponent != this) return;
    const int x = (int) ((float) e.x / s), y = (int) ((float) e.y / s);
    if (x >= 20 && x <= 104 && y >= 55 && y <= 98) views.splashOpen = true;
}

void PluginEditor::selectView(int index)
{
    if (auto* selector = findWidget("selectViewKnob")) {
        selector->setValue(index * 0.25, juce::sendNotificationSync);
        // The knob may already stand there while another view shows (one
        // chosen from the menu or a restored project).
        if ((int) processor.SelectedView != index) {
            processor.SelectedView = index;
            postMessage(viewNames[index], 50);
        }
    }
}

int PluginEditor::viewLabelAt(juce::Point<float> p)
{
    // The names printed around the view selector (base units): an arc from
    // 12 o'clock in 30 degree steps, 29 units from the knob's centre; the
    // first is centred on its point, the others start just right of it.
    const juce::Point<float> centre { 138.0f, 86.0f };
    const char* const names[5] = { "CLASSIC", "PATTERN", "ANALYZER", "RANDOM", "SETUP" };
    for (int k = 0; k < 5; ++k) {
        const float a = juce::degreesToRadians(30.0f * (float) k);
        const juce::Point<float> d { std::sin(a), -std::cos(a) };
        const auto at = centre + d * 29.0f;
        const float width = 3.8f * (float) std::strlen(names[k]);
        const float baseline = at.y + (d.y < -0.95f ? 0.5f : d.y < -0.7f ? 5.5f : 2.75f);
        const float left = k == 0 ? at.x - width / 2 : at.x + 1.5f;
        if (juce::Rectangle<float>(left - 2.0f, baseline - 8.0f, width + 4.0f, 10.0f).contains(p)) return k;
    }
    return -1;
}

int PluginEditor::getControlParameterIndex(juce::Component& c)
{
    // Hosts highlight only these three, as the instrument always had it.
    const auto id = c.getComponentID();
    for (const char* answered : { "waveformSwitch", "tuningKnob", "cutoffKnob" })
        if (id == answered) return kov3::parameterOfControl(answered);
    return -1;
}

CBitmapSlider* PluginEditor::findWidget(const juce::String& name) const
{
    for (int i = 0; i < widgetCount; ++i)
        if (widgets[i]->getName() == name) return widgets[i].get();
    return nullptr;
}

// ---------------------------------------------------------------- files

void PluginEditor::filesDropped(const juce::StringArray& files, int, int)
{
    int slot = juce::jlimit(0, 127, (int) synth->currentPattern);
    for (const auto& path : files) {
        if (slot > 127) break;
        dialogs.importInto(juce::File(path), slot++);
    }
}

// ---------------------------------------------------------------- engine actions

void PluginEditor::toggleSequencer()
{
    processor.handOver.apply([s = synth] {
        if (s->running != 0) s->stopSequencer();
        else s->startSequencer();
    });
    if (patternDigits != nullptr) patternDigits->repaint();
}

void PluginEditor::toggleNoteMode()
{
    processor.edits.toggleSetting("MidiMode");
}

void PluginEditor::stepPattern(float value)
{
    if (value == 1.0f) return;
    const int p = synth->currentPattern;
    int next;
    if (value < 1.0f) next = p < 0 ? 0 : juce::jmin(p, 126) + 1;
    else next = juce::jmax(juce::jmin(p, 128) - 1, 0);
    processor.selectPattern(next);
    if (patternDigits != nullptr) {
        patternDigits->digits = juce::String::formatted("%03d", next);
        patternDigits->repaint();
        patternDigits->updatePatchDisplay();
    }
}

// ---------------------------------------------------------------- undo

juce::String PluginEditor::undoLabel() const { return processor.edits.canUndo() ? processor.edits.undoName() : juce::String(); }
juce::String PluginEditor::redoLabel() const { return processor.edits.canRedo() ? processor.edits.redoName() : juce::String(); }

void PluginEditor::undo()
{
    if (processor.edits.undo()) repaint();
}

void PluginEditor::redo()
{
    if (processor.edits.redo()) repaint();
}

// ---------------------------------------------------------------- pattern chain

void PluginEditor::setChainUndoably(const std::vector<int>& chain, const juce::String& label)
{
    int slots[PluginProcessor::maxChainLength];
    const int count = (int) std::min<size_t>(chain.size(), PluginProcessor::maxChainLength);
    for (int i = 0; i < count; ++i) slots[i] = juce::jlimit(0, 127, chain[(size_t) i]);
    processor.edits.edit(label, [slots, count](kov3::Synth303& s) { s.setChain(slots, count); });
    if (chainStrip != nullptr) chainStrip->refresh();
}

void PluginEditor::chainAddCurrent()
{
    auto chain = processor.getPatternChain();
    if ((int) chain.size() >= PluginProcessor::maxChainLength) {
        postMessage("The chain holds 64 patterns", 50);
        return;
    }
    chain.push_back(juce::jlimit(0, 127, (int) synth->currentPattern));
    setChainUndoably(chain, "Add to Chain");
}

void PluginEditor::chainRemoveEntry(int entry)
{
    auto chain = processor.getPatternChain();
    if (chain.empty()) return;
    const int at = entry < 0 || entry >= (int) chain.size() ? (int) chain.size() - 1 : entry;
    chain.erase(chain.begin() + at);
    setChainUndoably(chain, "Remove from Chain");
}

void PluginEditor::chainClear()
{
    if (processor.getPatternChain().empty()) return;
    setChainUndoably({}, "Clear Chain");
}

// ---------------------------------------------------------------- computer keyboard

namespace {
// The lower two rows of a QWERTY keyboard as a piano octave, C to C.
constexpr char pianoKeys[] = "AWSEDFTGYHUJK";
}

bool PluginEditor::keyPressed(const juce::KeyPress& key)
{
    auto* classic = dynamic_cast<CClassicView*>(views.classicView.get());
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const int upper = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    if (mods.isCommandDown() || mods.isCtrlDown()) {
        if (upper == 'Z' && mods.isShiftDown()) { redo(); return true; }
        if (upper == 'Z') { undo(); return true; }
        if (upper == 'Y') { redo(); return true; }
        return false;
    }
    if (code == juce::KeyPress::spaceKey) {
        toggleSequencer();
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) {
        processor.edits.patternOperation(code == juce::KeyPress::leftKey ? kov3::opBack : kov3::opNext);
        return true;
    }
    if (classic == nullptr) return false;
    if (upper == 'Z' || upper == 'X') {
        classic->pressKey(upper == 'Z' ? 13 : 14);  // the DOWN and UP keys
        classic->releaseKey();
        return true;
    }
    for (int k = 0; pianoKeys[k] != 0; ++k)
        if (upper == pianoKeys[k]) {
            if (heldNoteKey == upper) return true;  // the key's own repeat
            if (heldNoteKey >= 0) classic->releaseKey();
            classic->pressKey(k, mods.isShiftDown());
            heldNoteKey = upper;
            return true;
        }
    return false;
}

bool PluginEditor::keyStateChanged(bool isKeyDown)
{
    if (!isKeyDown && heldNoteKey >= 0 && !juce::KeyPress::isKeyCurrentlyDown(heldNoteKey)
        && !juce::KeyPress::isKeyCurrentlyDown(heldNoteKey - 'A' + 'a')) {
        if (auto* classic = dynamic_cast<CClassicView*>(views.classicView.get())) classic->releaseKey();
        heldNoteKey = -1;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- hover values

juce::String PluginEditor::valueTooltip(int i) const
{
    if (i < 0 || i >= kov3::kNumParameters) return {};
    const auto* param = processor.parameters.getParameter(kov3::parameterTable[i].id);
    if (param == nullptr) return {};
    return valueTip(i, param->getValue());
}

void PluginEditor::refreshTooltips()
{
    auto tip = [this](juce::Slider& slider) {
        const auto name = slider.getName();
        juce::String text = valueTooltip(kov3::parameterOfControl(name.toRawUTF8()));
        if (name == "patternUpDown") {
            const int c = juce::jlimit(0, 127, (int) synth->currentPattern);
            text = "Pattern " + juce::String(c + 1).paddedLeft('0', 3) + " (" + kov3ui::patternNoteName(c) + ")";
        } else if (name == "selectViewKnob") {
            const int v = juce::jlimit(0, 4, (int) std::lround(slider.getValue() * 4));
            text = processor.SelectedView == -1 ? juce::String("View: Probe Scope") : juce::String("View: ") + viewNames[v];
        } else if (name == "shuffleKnob") {
            text = "Shuffle " + juce::String((int) (slider.getValue() * 127.0));
        } else if (name == "tempoKnob") {
            // From the knob, which the setup view keeps at the tempo: while
            // it is turned, the tip follows it before the setting does.
            text = "Tempo " + juce::String((slider.getValue() - 0.5) * 119.0 + 120.0, 1) + " bpm";
        } else if (name == "Menu") {
            text = "Menu";
        }
        if (text != slider.getTooltip()) slider.setTooltip(text);
    };
    for (int i = 0; i < widgetCount; ++i) tip(*widgets[i]);
    if (menuButton != nullptr) tip(*menuButton);
    if (auto* setup = dynamic_cast<CSetupView*>(views.setupView.get()))
        for (auto* slider : setup->sliders) tip(*slider);
}

// ---------------------------------------------------------------- messages

void PluginEditor::postMessage(const juce::String& text, int hold) { messages.post(text, hold); }
void PluginEditor::endMessageHold() { messages.endHold(); }

// ---------------------------------------------------------------- listeners

void PluginEditor::sliderDragStarted(juce::Slider* slider) { userSlider = slider; }

void PluginEditor::sliderDragEnded(juce::Slider* slider)
{
    if (userSlider == slider) userSlider = nullptr;
}

void PluginEditor::sliderValueChanged(juce::Slider* slider)
{
    const auto name = slider->getName();
    // Only a control the user moves (drag, click or wheel) becomes the learn
    // target and shows its value: a host or a restored state moving knobs
    // behind the user's back must not put a stale value on the display.
    const bool byUser = slider == userSlider;
    refreshTooltips();
    // While a control is dragged its tip follows the value.
    if (byUser && tooltipWindow != nullptr && slider->getTooltip().isNotEmpty() && slider->isShowing())
        tooltipWindow->displayTip(slider->localPointToGlobal(juce::Point<int>(slider->getWidth() / 2, 0)),
                                  slider->getTooltip());
    if (byUser) {
        // Every control of a parameter, front or setup, makes it the target.
        const int parameter = kov3::parameterOfControl(name.toRawUTF8());
        if (parameter >= 0) processor.midiLearnTarget = parameter;
    }

    const double v = slider->getValue();
    if (name == "selectViewKnob") {
        const int view = (int) (4.0 * v);
        processor.SelectedView = view;
        postMessage(view >= 0 && view <= 4 ? viewNames[view] : "", 50);
    } else if (name == "sticker00005") {
        if (auto* classic = dynamic_cast<CClassicView*>(views.classicView.get())) classic->stickerDragging = v > 0.0;
        if (v <= 0.0) {
            if (views.classicView != nullptr) views.classicView->repaint();
            const float s = layoutScale();
            if (s > 0) {
                processor.StickerX = (int) ((float) slider->getX() / s);
                processor.StickerY = (int) ((float) slider->getY() / s);
            }
        }
    } else if (name == "Menu") {
        // The button latches on a click; it is let go again at once so the
        // next click opens the menu too, not every second one.
        if (v == 1.0) {
            slider->setValue(0.0, juce::dontSendNotification);
            menu.show();
        }
    }

    if (processor.midiLearnActive != 0 || !byUser) return;
    if (name == "selectViewKnob" || name == "Menu" || name == "sticker00005") return;
    // The setup view's pattern shuffle and tempo are settings: it names their values itself.
    if (name == "shuffleKnob" || name == "tempoKnob") return;
    messages.showValue(processor.midiLearnTarget);
}

void PluginEditor::valueChanged(int tag, float value)
{
    if (tag == 1001) {
        if (value > 0) menu.show();
    } else if (tag == 1000) {
        if (value == 1.0f) return;
        stepPattern(value);
        patternRepeat = 10;
    }
}

// ---------------------------------------------------------------- refresh

void PluginEditor::leaveView(int previous)
{
    if (previous == 3) processor.randomizerSettings.apply = 0;
    views.closeCredits();
}

void PluginEditor::timerCallback()
{
    // 1.
    if (processor.uiWidth > 0 && processor.uiHeight > 0) {
        processor.uiWidth = getWidth();
        processor.uiHeight = getHeight();
    }
    if (panelPictureStale && (resizer == nullptr || !resizer->isMouseButtonDown())) rescalePanelPicture();
    if (++tooltipTicks % 10 == 0) refreshTooltips();  // host moves and the tempo
    if (midiDragHandle != nullptr) {
        const int shown = processor.SelectedView;
        midiDragHandle->setVisible(isKov3Skin && (shown == 0 || shown == 1));
        chainStrip->setVisible(isKov3Skin && shown == 1);
        if (chainStrip->isVisible()) chainStrip->refresh();
    }
    // A damaged project is told of once, whether the panel was open when it
    // was restored or opened later.
    if (startupNotice.isEmpty()) {
        if (const int repaired = processor.stateRepairs.exchange(0); repaired > 0)
            startupNotice = "Project damaged: " + juce::String(repaired) + (repaired == 1 ? " value" : " values") + " reset";
    }
    // A word about the skin or the data folder, once the start-up text is over.
    if (startupNotice.isNotEmpty() && messages.startupOver()) {
        postMessage(startupNotice, 100);
        startupNotice.clear();
    }
    const int v = processor.SelectedView;
    // 2.
    if (v != previousView) leaveView(previousView);
    // 3.
    if (statusLight != nullptr) {
        const double lit = processor.midiActivity.load() > 0 ? 1.0 : 0.0;
        if (statusLight->getValue() != lit) {
            statusLight->setValue(lit, juce::dontSendNotification);
            statusLight->repaint();
        }
    }
    // 4.
    const auto now = juce::Time::currentTimeMillis();
    timerInterval = lastTimerTime != 0 ? now - lastTimerTime : 0;
    lastTimerTime = now;
    // 5.
    if (auto* sticker = findWidget("sticker00005"))
        sticker->setVisible(isKov3Skin && processor.ShowSticker != 0);
    // 6.
    if (viewsChange.changed(processor.changeGeneration) && isKov3Skin)
        views.forEach([](juce::Component& c) { c.repaint(); });
    // 7.
    views.show(v, isKov3Skin);
    previousView = v;
    // The selector has no position for the probe scope: while the scope is
    // shown it fades, instead of pointing at the view that was left.
    if (auto* selector = findWidget("selectViewKnob")) {
        const float alpha = v == -1 ? 0.35f : 1.0f;
        if (selector->getAlpha() != alpha) selector->setAlpha(alpha);
    }
    // The voice records its probe only while someone looks at it.
    processor.scopeVisible = views.waveformView != nullptr && views.waveformView->isVisible() ? 1 : 0;
    // 8.
    const int c = patternRepeat--;
    if (auto* rocker = dynamic_cast<CBitmapRocker*>(findWidget("patternUpDown")))
        if (rocker->position != 1.0 && c <= 0) {
            stepPattern((float) rocker->position);
            patternRepeat = 1;
        }
    // 9.
    const int shownPattern = synth->currentPattern, shownRunning = synth->running;
    if (shownPattern != lastShownPattern || shownRunning != lastShownRunning || synth->stepRecord != 0) {
        if (views.classicView != nullptr) views.classicView->repaint();
        if (views.patternView != nullptr) views.patternView->repaint();
        if (patternDigits != nullptr) patternDigits->repaint();
        lastShownPattern = shownPattern;
        lastShownRunning = shownRunning;
    }
    // 10.
    for (int i = 0; i < widgetCount; ++i) {
        auto& w = *widgets[i];
        if (w.paramIndex < 0) continue;
        juce::String text = "N/A";
        for (int cc = 0; cc < 128; ++cc)
            if (processor.midiCCMap[cc] == w.paramIndex) { text = "#" + juce::String(cc); break; }
        const bool show = processor.midiLearnActive != 0;
        if (text != w.text || show != w.showText) {
            w.text = text;
            w.showText = show;
            w.repaint();
        }
    }
    // 11.
    if (patternDigits != nullptr) {
        const auto digits = juce::String::formatted("%03d", (int) synth->currentPattern);
        if (digits != patternDigits->digits) {
            patternDigits->digits = digits;
            patternDigits->repaint();
        }
    }
    // 12.
    messages.tick();
}
