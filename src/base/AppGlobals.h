#pragma once
// What the application object publishes for code that holds no reference to it (every subsystem may
// include this; the objects themselves live in the application).
#include <functional>
#include <string>

namespace quandrel {

class TDBObjectFactory;
class TDBConvertObjectFactory;
class TConvertSessionObjectFactory;

class TAppGlobals {
public:
    // False when no application object exists or it runs the command line.
    static bool IsGuiMode();
    static void SetGuiMode(bool gui);

    // Progress outputs never step by more rows than this (1000 once the application is initialised).
    static int ProgressStepCap();
    static void SetProgressStepCap(int cap);

    static bool UsesStandardDateTimeText();
    static void SetUsesStandardDateTimeText(bool value);

    // From "NotShowLaunch" under "Software\Zentrilo\Quandrel": whether the main window shows the launch
    // dialog.
    static bool ShowLaunchDialog();
    static void SetShowLaunchDialog(bool show);

    // Either database side may be none; the convert factories exist while the application does.
    static TDBObjectFactory* SourceDBObjects();
    static TDBObjectFactory* TargetDBObjects();
    static TDBConvertObjectFactory* SourceConvertObjects();
    static TDBConvertObjectFactory* TargetConvertObjects();
    static void PublishDBObjects(TDBObjectFactory* source, TDBObjectFactory* target,
                                 TDBConvertObjectFactory* sourceConvert,
                                 TDBConvertObjectFactory* targetConvert);

    // The session object factory (of the session layer), none before the application made it.
    static TConvertSessionObjectFactory* SessionObjectFactory();
    static void PublishSessionObjectFactory(TConvertSessionObjectFactory* factory);

    // Lets the user interface process pending events during long runs; does nothing on the command line.
    static void ProcessMessages();
    static void SetProcessMessages(std::function<void()> handler);
};

} // namespace quandrel
