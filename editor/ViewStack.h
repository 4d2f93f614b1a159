#pragma once
#include "editor/CustomDisplay.h"
#include <functional>
#include <memory>

// The switchable views under the knobs (classic, pattern, analyzer,
// randomizer, setup, and the probe scope) with the credits over them: one
// shows at a time. The editor makes the views, places them and tells the
// stack which one to show at each tick.
class ViewStack
{
public:
    // A slot stays empty until its view exists.
    std::unique_ptr<juce::Component> classicView, patternView, analyzerView, waveformView, randomView, setupView;
    std::unique_ptr<CSplashView> splashView;
    bool splashOpen = false;  // the credits cover the views

    // Each view that exists, the credits not among them.
    void forEach(const std::function<void(juce::Component&)>& fn) const;
    // 0 classic .. 4 setup, -1 the probe scope.
    juce::Component* view(int index) const;
    // Shows view `index` alone, or the credits while they are open, and lets
    // the shown views idle. With a picture-only skin (`panelSkin` false) the
    // views keep their visibility.
    void show(int index, bool panelSkin);
    // The credits close and start from the top next time.
    void closeCredits();
    // Deletes the views (the editor does so before its other children).
    void clear();

    static void setScale(juce::Component& view, float scale);
    // The classic view idles from its own timer.
    static void idle(juce::Component& view, bool active);
};
