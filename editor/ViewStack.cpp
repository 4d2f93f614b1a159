/*
 * Holds the editor's switchable views and the credits view, and decides on each call which of them
 * are visible and which idle as active. forEach and view both reach the six view slots and skip
 * empty ones. show uses them in one of three ways: it hides everything behind open credits, shows
 * a single indexed view, or leaves visibility alone. It then passes each view's state to idle.
 * setScale and idle act only on views whose dynamic type they handle.
 */
#include "editor/ViewStack.h"
#include "editor/ClassicView.h"

void ViewStack::forEach(const std::function<void(juce::Component&)>& fn) const
{
    for (auto* v : { classicView.get(), patternView.get(), analyzerView.get(), waveformView.get(), randomView.get(),
                     setupView.get() })
        if (v != nullptr) fn(*v);
}

juce::Component* ViewStack::view(int index) const
{
    // Index order differs from member order: 3 is randomView and -1 is waveformView, and any other
    // index gives nullptr.
    switch (index) {
        case 0: return classicView.get();
        case 1: return patternView.get();
        case 2: return analyzerView.get();
        case 3: return randomView.get();
        case 4: return setupView.get();
        case -1: return waveformView.get();
        default: return nullptr;
    }
}

void ViewStack::show(int index, bool panelSkin)
{
    // Every view is hidden first, so the later loop over visible views finds none, and only the
    // splash is idled.
    if (splashOpen) {
        forEach([](juce::Component& c) { c.setVisible(false); });
        if (splashView != nullptr) {
            splashView->setVisible(true);
            splashView->onIdle(true);
        }
        forEach([](juce::Component& c) { if (c.isVisible()) idle(c, true); });
    } else if (panelSkin) {
        // For example, index 2 leaves only analyzerView visible, and an index outside 0..4 and -1
        // hides every view.
        for (int i : { 0, 1, 2, 3, 4, -1 })
            if (auto* c = view(i)) c->setVisible(i == index);
        if (splashView != nullptr) splashView->setVisible(false);
        for (int i : { 0, 1, 2, 3, 4, -1 })
            if (auto* c = view(i)) idle(*c, c->isVisible());
    } else {
        // Visibility stays as the views left it; hidden views get no idle call at all.
        forEach([](juce::Component& c) { if (c.isVisible()) idle(c, true); });
    }
}

void ViewStack::closeCredits()
{
    splashOpen = false;
    if (splashView != nullptr) {
        splashView->scrollOffset = 0;
        splashView->frameCount = 0;
    }
}

void ViewStack::clear()
{
    classicView.reset();
    patternView.reset();
    analyzerView.reset();
    waveformView.reset();
    randomView.reset();
    setupView.reset();
    splashView.reset();
}

void ViewStack::setScale(juce::Component& v, float s)
{
    // A view of any other type is left at its current scale.
    if (auto* d = dynamic_cast<MyCustomDisplay*>(&v)) d->setScale(s);
    else if (auto* c = dynamic_cast<CClassicView*>(&v)) c->setScale(s);
}

void ViewStack::idle(juce::Component& v, bool active)
{
    if (auto* d = dynamic_cast<MyCustomDisplay*>(&v)) d->onIdle(active);
}
