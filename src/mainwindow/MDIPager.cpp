/*
 * Keeps a tab row in step with the subwindows of an MDI area. Each child gets a tag, its own
 * address, which is stored on the subwindow, in its tab's data and as the key of the Children map.
 * A tab change activates its subwindow, and an activated subwindow selects its tab; the Syncing
 * flag stops each side from echoing a change this class made itself. A destroyed subwindow removes
 * its tab, and the row hides when no tabs remain. A right-click menu closes or renames the tab
 * under the pointer.
 */
#include "mainwindow/MDIPager.h"

#include "mainwindow/TabRenameDlg.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>

namespace quandrel {

namespace {
constexpr const char* TagProperty = "quandrelTabTag";
constexpr const char* KeyProperty = "quandrelTabKey";

// The subwindow's address as an integer, used as the key in the tab data and in Children.
quintptr TagOf(QMdiSubWindow* sub) {
    return reinterpret_cast<quintptr>(sub);
}
} // namespace

TMDIPager::TMDIPager(QWidget* mainForm, QMdiArea* area, QTabBar* tabs)
    : QObject(mainForm), MainForm(mainForm), Area(area), TabRow(tabs) {
    Popup = new QMenu(mainForm);
    Popup->setObjectName("pmTab");
    QAction* close = Popup->addAction("&Close");
    close->setObjectName("mniTabClose");
    QAction* rename = Popup->addAction("&Rename");
    rename->setObjectName("mniTabRename");
    connect(close, &QAction::triggered, this, [this] {
        // LastPopupIndex is the tab the menu was opened on; a tab without a live child does
        // nothing.
        if (QMdiSubWindow* sub = ChildOfTab(LastPopupIndex)) sub->close();
    });
    connect(rename, &QAction::triggered, this, [this] { RenameTabWithDialog(LastPopupIndex); });
    TabRow->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TabRow, &QTabBar::customContextMenuRequested, this, &TMDIPager::ShowTabMenu);
    connect(TabRow, &QTabBar::currentChanged, this, &TMDIPager::TabChanged);
    connect(Area, &QMdiArea::subWindowActivated, this, &TMDIPager::SubWindowActivated);
    // Hidden until CreateChild adds the first tab.
    TabRow->hide();
}

TMDIPager::~TMDIPager() = default;

QMdiSubWindow* TMDIPager::CreateChild(const std::function<QWidget*(QWidget*)>& create, const QString& caption,
                                      const QString& key) {
    QWidget* widget = nullptr;
    QString error;
    try {
        // The create function builds the widget with the area as parent; a null result or any
        // exception becomes the error text shown below.
        widget = create ? create(Area) : nullptr;
        if (!widget) error = "The window was not created.";
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    } catch (...) {
        error = "Unknown error.";
    }
    if (!widget) {
        QMessageBox::critical(MainForm, "System Error",
                              "Form create error, please send mail to the Quandrel maintainers (see "
                              "README.md).\n\n" +
                                  error);
        return nullptr;
    }
    widget->setWindowTitle(caption);
    QMdiSubWindow* sub = Area->addSubWindow(widget);
    // Closing destroys the subwindow, and its destroyed signal runs ChildClosed, which drops the
    // tab.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(caption);
    const quintptr tag = TagOf(sub);
    sub->setProperty(TagProperty, QVariant::fromValue(tag));
    // Only keyed children can be found again by IndexOfKey.
    if (!key.isEmpty()) sub->setProperty(KeyProperty, key);
    Children.insert(tag, sub);
    connect(sub, &QObject::destroyed, this, [this, tag] { ChildClosed(tag); });
    // Syncing stops TabChanged from reacting to addTab and setCurrentIndex; the subwindow is
    // activated explicitly below.
    Syncing = true;
    const int index = TabRow->addTab(caption);
    TabRow->setTabData(index, QVariant::fromValue(tag));
    TabRow->setCurrentIndex(index);
    Syncing = false;
    TabRow->show();
    sub->showMaximized();
    Area->setActiveSubWindow(sub);
    return sub;
}

int TMDIPager::Count() const {
    return TabRow->count();
}

int TMDIPager::IndexOfTag(quintptr tag) const {
    for (int i = 0; i < TabRow->count(); ++i)
        if (TabRow->tabData(i).value<quintptr>() == tag) return i;
    return -1;
}

int TMDIPager::IndexOfKey(const QString& key) const {
    // An empty key never matches, so unkeyed children are never reused.
    if (key.isEmpty()) return -1;
    for (int i = 0; i < TabRow->count(); ++i) {
        QMdiSubWindow* sub = ChildOfTab(i);
        if (sub && sub->property(KeyProperty).toString() == key) return i;
    }
    return -1;
}

QMdiSubWindow* TMDIPager::ChildOfTab(int index) const {
    if (index < 0 || index >= TabRow->count()) return nullptr;
    // A tag whose child is gone yields null.
    return Children.value(TabRow->tabData(index).value<quintptr>());
}

void TMDIPager::ChildClosed(quintptr tag) {
    Children.remove(tag);
    if (!TabRow) return;
    const int index = IndexOfTag(tag);
    if (index < 0) return;
    Syncing = true;
    TabRow->removeTab(index);
    Syncing = false;
    if (TabRow->count() == 0) {
        TabRow->hide();
        return;
    }
    // The tab before the closed one; the last tab when the first was closed.
    SelectPage(index > 0 ? index - 1 : TabRow->count() - 1);
}

void TMDIPager::SelectPage(int index) {
    if (index < 0 || index >= TabRow->count()) return;
    Syncing = true;
    TabRow->setCurrentIndex(index);
    Syncing = false;
    if (QMdiSubWindow* sub = ChildOfTab(index)) Area->setActiveSubWindow(sub);
}

void TMDIPager::TabChanged(int index) {
    if (Syncing) return;
    if (QMdiSubWindow* sub = ChildOfTab(index)) Area->setActiveSubWindow(sub);
}

void TMDIPager::SubWindowActivated(QMdiSubWindow* sub) {
    // Null comes when the area has no active subwindow; changes made by this class itself are
    // ignored.
    if (!sub || Syncing) return;
    const int index = IndexOfTag(TagOf(sub));
    if (index < 0 || index == TabRow->currentIndex()) return;
    Syncing = true;
    TabRow->setCurrentIndex(index);
    Syncing = false;
}

void TMDIPager::CloseAll() {
    // Walks from the end, so a tab removed while the loop runs does not shift the ones still to
    // visit.
    for (int i = TabRow->count() - 1; i >= 0; --i)
        if (QMdiSubWindow* sub = ChildOfTab(i)) sub->close();
}

bool TMDIPager::RenameTab(int index, const QString& newName) {
    // A name made only of blanks is refused.
    if (index < 0 || index >= TabRow->count() || newName.trimmed().isEmpty()) return false;
    // The name is taken as typed: blanks around it stay.
    TabRow->setTabText(index, newName);
    if (QMdiSubWindow* sub = ChildOfTab(index)) {
        sub->setWindowTitle(newName);
        if (sub->widget()) sub->widget()->setWindowTitle(newName);
    }
    return true;
}

void TMDIPager::RenameTabWithDialog(int index) {
    if (index < 0 || index >= TabRow->count()) return;
    // Made on first use, parented to the main form, and reused after that.
    if (!RenameDlg) RenameDlg = new TTabRenameDlg(MainForm);
    if (RenameDlg->Execute(TabRow->tabText(index))) RenameTab(index, RenameDlg->NewName());
}

void TMDIPager::ShowTabMenu(const QPoint& pos) {
    int index = TabRow->tabAt(pos);
    if (index < 0) index = TabRow->currentIndex(); // the menu key: the current tab
    if (index < 0) return;
    // Remembered for the Close and Rename actions, which fire after popup() has returned.
    LastPopupIndex = index;
    SelectPage(index);
    Popup->popup(TabRow->mapToGlobal(pos));
}

} // namespace quandrel
