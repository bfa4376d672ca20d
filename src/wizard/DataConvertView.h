#pragma once
// A view drives the existing controls of one page. While its controller fills the controls the
// view suspends the change events it watches, so nothing is written back half-filled.
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace quandrel {

// "ControlName.EventName" -> whether the control's signals were blocked before suspension.
class TNotifyEventMap {
public:
    void Put(const std::string& name, bool blocked) { Map[name] = blocked; }
    bool Get(const std::string& name) const {
        auto it = Map.find(name);
        return it != Map.end() && it->second;
    }
    void Clear() { Map.clear(); }

private:
    std::map<std::string, bool> Map;
};

class TDataConvertView : public QObject {
    Q_OBJECT
public:
    TDataConvertView() = default;
    ~TDataConvertView() override = default;

    std::function<void(QObject* sender)> OnChange;

    // True in the base; a page shows its own message, focuses the control and returns false.
    virtual bool Validate() { return true; }

    void WatchEvent(QObject* control, const std::string& eventName);
    void SuspendEvents();
    void ResumeEvents();
    bool EventsSuspended() const { return Suspended > 0; }
    // Fires OnChange unless events are suspended.
    void Changed(QObject* sender);

    // Shows a page message and gives the control the focus.
    static void Fail(QWidget* focus, const std::string& message);

    // Scoped suspension.
    struct TSuspend {
        explicit TSuspend(TDataConvertView* v) : View(v) {
            if (View) View->SuspendEvents();
        }
        ~TSuspend() {
            if (View) View->ResumeEvents();
        }
        TDataConvertView* View;
    };

protected:
    TNotifyEventMap EventMap;
    std::vector<std::pair<QPointer<QObject>, std::string>> WatchedEvents;
    int Suspended = 0;
};

} // namespace quandrel
