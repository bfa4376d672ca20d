/*
 * Holds the process-wide switches and published objects behind TAppGlobals' static accessors. The
 * four flags are std::atomic values, so a read from another thread sees a whole value. The factory
 * pointers and the message pump are plain statics that the application sets and other code reads.
 * Nothing here owns what it points to.
 */
#include "AppGlobals.h"

#include <atomic>

namespace quandrel {

namespace {
std::atomic<bool> GuiMode{false};
std::atomic<int> StepCap{1000};
std::atomic<bool> StandardDateTimeText{false};
std::atomic<bool> ShowLaunch{true};
TDBObjectFactory* SourceDB = nullptr;
TDBObjectFactory* TargetDB = nullptr;
TDBConvertObjectFactory* SourceConvert = nullptr;
TDBConvertObjectFactory* TargetConvert = nullptr;
TConvertSessionObjectFactory* SessionFactory = nullptr;
// A function-local static is constructed on its first use, so SetProcessMessages works even when
// it is called during another file's static initialisation.
std::function<void()>& MessagePump() {
    static std::function<void()> f;
    return f;
}
} // namespace

bool TAppGlobals::IsGuiMode() {
    return GuiMode;
}
void TAppGlobals::SetGuiMode(bool gui) {
    GuiMode = gui;
}
int TAppGlobals::ProgressStepCap() {
    return StepCap;
}
void TAppGlobals::SetProgressStepCap(int cap) {
    StepCap = cap;
}
bool TAppGlobals::UsesStandardDateTimeText() {
    return StandardDateTimeText;
}
void TAppGlobals::SetUsesStandardDateTimeText(bool value) {
    StandardDateTimeText = value;
}
bool TAppGlobals::ShowLaunchDialog() {
    return ShowLaunch;
}
void TAppGlobals::SetShowLaunchDialog(bool show) {
    ShowLaunch = show;
}
TDBObjectFactory* TAppGlobals::SourceDBObjects() {
    return SourceDB;
}
TDBObjectFactory* TAppGlobals::TargetDBObjects() {
    return TargetDB;
}
TDBConvertObjectFactory* TAppGlobals::SourceConvertObjects() {
    return SourceConvert;
}
TDBConvertObjectFactory* TAppGlobals::TargetConvertObjects() {
    return TargetConvert;
}
// All four pointers are replaced together; passing null for a side records that it has none.
void TAppGlobals::PublishDBObjects(TDBObjectFactory* source, TDBObjectFactory* target,
                                   TDBConvertObjectFactory* sourceConvert,
                                   TDBConvertObjectFactory* targetConvert) {
    SourceDB = source;
    TargetDB = target;
    SourceConvert = sourceConvert;
    TargetConvert = targetConvert;
}
TConvertSessionObjectFactory* TAppGlobals::SessionObjectFactory() {
    return SessionFactory;
}
void TAppGlobals::PublishSessionObjectFactory(TConvertSessionObjectFactory* factory) {
    SessionFactory = factory;
}
// With no handler set, or after an empty function was set, the call does nothing.
void TAppGlobals::ProcessMessages() {
    if (auto& f = MessagePump()) f();
}
void TAppGlobals::SetProcessMessages(std::function<void()> handler) {
    MessagePump() = std::move(handler);
}

} // namespace quandrel
