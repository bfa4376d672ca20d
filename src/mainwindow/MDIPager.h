#pragma once
// The tab row over the MDI area: one tab per child window, matched to its child only through a
// tag (the child's sub-window), the "Close"/"Rename" pop-up and the activation order on closing.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTabBar>
#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;
class QWidget;

namespace quandrel {

class TTabRenameDlg;

class TMDIPager : public QObject {
    Q_OBJECT
public:
    TMDIPager(QWidget* mainForm, QMdiArea* area, QTabBar* tabs);
    ~TMDIPager() override;

    // Creates the child through `create` (its parent is the MDI area), shows it maximised with a
    // tab captioned `caption`. A failing or empty creation shows the "System Error" box and
    // leaves no tab; the result is then null.
    // A key names what the child shows, so the same thing is not opened twice (IndexOfKey).
    QMdiSubWindow* CreateChild(const std::function<QWidget*(QWidget* parent)>& create, const QString& caption,
                               const QString& key = {});
    // The tab of the child created with that key; -1 when none is open.
    int IndexOfKey(const QString& key) const;
    int Count() const;
    void SelectPage(int index);
    // Closes every child, from the last to the first.
    void CloseAll();
    // Sets the caption of tab and child unless the trimmed name is empty; false then.
    bool RenameTab(int index, const QString& newName);
    // The "Rename" command: the "Rename Tab Name" dialog for the tab.
    void RenameTabWithDialog(int index);
    QMdiSubWindow* ChildOfTab(int index) const;
    QTabBar* Tabs() const { return TabRow; }
    QMenu* PopupMenu() const { return Popup; }
    // The tab last right-clicked, -1 before that.
    int PopupIndex() const { return LastPopupIndex; }

private:
    QWidget* MainForm;
    QMdiArea* Area;
    QPointer<QTabBar> TabRow; // gone first when the main window is destroyed with children open
    QMenu* Popup;
    TTabRenameDlg* RenameDlg = nullptr;
    int LastPopupIndex = -1;
    bool Syncing = false;
    QHash<quintptr, QPointer<QMdiSubWindow>> Children;

    int IndexOfTag(quintptr tag) const;
    void ChildClosed(quintptr tag);
    void TabChanged(int index);
    void SubWindowActivated(QMdiSubWindow* sub);
    void ShowTabMenu(const QPoint& pos);
};

} // namespace quandrel
