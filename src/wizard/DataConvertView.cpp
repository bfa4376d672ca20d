/*
 * Lets a page view mute the signals of the controls it watches and pass their changes on through
 * OnChange. Suspend and resume nest by a counter. Only the outermost suspend records each
 * control's blocked state under "objectName.eventName" and blocks it, and only the matching
 * outermost resume restores those states.
 */
#include "wizard/DataConvertView.h"

#include "wizard/WizardMessages.h"

#include <QWidget>

namespace quandrel {

namespace {
std::string KeyOf(QObject* control, const std::string& eventName) {
    return control->objectName().toStdString() + "." + eventName;
}
} // namespace

void TDataConvertView::WatchEvent(QObject* control, const std::string& eventName) {
    if (control) WatchedEvents.emplace_back(control, eventName);
}

void TDataConvertView::SuspendEvents() {
    // Nested calls only count, so two suspends need two resumes.
    if (Suspended++ > 0) return;
    EventMap.Clear();
    for (auto& [control, name] : WatchedEvents) {
        if (!control) continue;
        const std::string key = KeyOf(control, name);
        EventMap.Put(key, control->signalsBlocked());
        control->blockSignals(true);
    }
}

void TDataConvertView::ResumeEvents() {
    // A resume with no suspend pending is ignored, so the counter never goes below zero.
    if (Suspended == 0 || --Suspended > 0) return;
    for (auto& [control, name] : WatchedEvents)
        if (control) control->blockSignals(EventMap.Get(KeyOf(control, name)));
}

void TDataConvertView::Changed(QObject* sender) {
    // Changes that arrive while suspended are dropped, not queued.
    if (EventsSuspended()) return;
    if (OnChange) OnChange(sender);
}

// The message is parented to the window holding the focus control, and focus then moves to that
// control.
void TDataConvertView::Fail(QWidget* focus, const std::string& message) {
    TWizardMessages::Show(focus ? focus->window() : nullptr, message);
    if (focus) focus->setFocus();
}

} // namespace quandrel
