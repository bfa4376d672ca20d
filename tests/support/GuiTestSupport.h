#pragma once
// Helpers shared by the QtTest programs of the windows: controls found by objectName, screenshots
// for scripts/screenshots.sh and the accessibility audit every window must pass.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>

namespace quandrel::test {

// The control of that objectName below w; a missing one stops the test program, naming it.
template <class T = QWidget> T* Find(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(name);
    if (!c) qFatal("no control %s", name);
    return c;
}

// Saves a PNG of the widget as $QUANDREL_SCREENSHOT_DIR/<name>.png; does nothing when the variable
// is not set (an ordinary test run). Returns the file written, or an empty string.
inline QString SaveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("QUANDREL_SCREENSHOT_DIR");
    if (dir.isEmpty() || !widget) return {};
    QDir().mkpath(dir);
    QApplication::processEvents();
    // A run at another scale (QT_SCALE_FACTOR) keeps its own files beside the normal ones.
    QString base = name;
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    if (!scale.isEmpty() && scale != "1" && !name.contains("scale")) base += "_scale" + scale;
    const QString file = QDir(dir).filePath(base + ".png");
    widget->grab().save(file, "PNG");
    return file;
}

// Whether Tab moves the focus out of the view (from its first cell), as it must for a read-only
// grid; an editable one keeps it to walk its cells.
inline bool TabLeaves(QAbstractItemView* view) {
    QApplication::setActiveWindow(view->window());
    if (!QTest::qWaitForWindowActive(view->window())) return false;
    view->setFocus(Qt::TabFocusReason);
    if (view->model() && view->model()->rowCount() > 0)
        view->setCurrentIndex(view->model()->index(0, 0, view->rootIndex()));
    if (QApplication::focusWidget() != view) return false;
    QTest::keyClick(view, Qt::Key_Tab);
    return QApplication::focusWidget() != view;
}

// A control a user can operate: buttons, edits, boxes, lists, grids, trees, sliders.
inline bool IsInteractive(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w) ||
           qobject_cast<QAbstractSlider*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QTextEdit*>(w) || w->inherits("QsciScintillaBase");
}

inline QString Describe(const QString& window, QWidget* w) {
    const QString name = w->objectName().isEmpty() ? QString("<no objectName>") : w->objectName();
    return window + ": " + QString::fromLatin1(w->metaObject()->className()) + " " + name;
}

// What a screen reader meets in the window's grids and lists: a read-only grid that keeps Tab for
// its cells (a keyboard trap), a column hidden from sight but still read out, a heading that ends
// or starts with a blank.
inline QStringList AuditItemViews(QWidget* window, const QString& windowName) {
    QStringList problems;
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (!view->isVisibleTo(window) || !view->model() || qobject_cast<QHeaderView*>(view)) continue;
        if (view->focusPolicy() != Qt::NoFocus && view->tabKeyNavigation() &&
            view->editTriggers() == QAbstractItemView::NoEditTriggers)
            problems << Describe(windowName, view) + " is read-only but keeps Tab for its cells";
        QHeaderView* header = nullptr;
        if (auto* table = qobject_cast<QTableView*>(view)) header = table->horizontalHeader();
        if (auto* tree = qobject_cast<QTreeView*>(view)) header = tree->header();
        const int columns = view->model()->columnCount(view->rootIndex());
        int shown = columns;
        for (int c = 0; c < columns; ++c) {
            const QString heading = view->model()->headerData(c, Qt::Horizontal).toString();
            if (heading != heading.trimmed())
                problems << Describe(windowName, view) +
                                QString(" column heading \"%1\" has a blank at an end").arg(heading);
            if (header && header->isSectionHidden(c)) --shown;
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        QAccessibleTableInterface* table = iface ? iface->tableInterface() : nullptr;
        if (table && table->columnCount() > shown)
            for (int c = 0; c < columns; ++c)
                if (header && header->isSectionHidden(c))
                    problems << Describe(windowName, view) +
                                    QString(" exposes the hidden column \"%1\"")
                                        .arg(view->model()->headerData(c, Qt::Horizontal).toString());
    }
    return problems;
}

// Walks every visible, enabled, focusable control of the window: each must have a non-empty
// accessible name (its own, or a buddy label's text, as QAccessible reports it) without a blank at
// either end; the text field of an editable combo box, which a screen reader meets on its own,
// needs one too. Then follows the tab chain from the first such control: it must visit every one
// of them exactly once before coming back. The grids and lists are checked by AuditItemViews.
// Returns the problems, each naming the window and the control's objectName.
inline QStringList AuditAccessibility(QWidget* window, const QString& windowName) {
    QStringList problems;
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus) continue;
        if (!IsInteractive(w)) continue;
        // Inner widgets of composite controls (a combo's line edit, a spin box's edit) are
        // reached through their owner.
        if (w->focusProxy()) continue;
        QWidget* p = w->parentWidget();
        bool inner = false;
        for (; p && p != window; p = p->parentWidget())
            if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
                qobject_cast<QAbstractItemView*>(p))
                inner = true;
        if (inner) continue;
        controls << w;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        const QString accName = iface ? iface->text(QAccessible::Name) : QString();
        if (accName.trimmed().isEmpty())
            problems << Describe(windowName, w) + " has no accessible name";
        else if (accName != accName.trimmed())
            problems << Describe(windowName, w) + " has the accessible name \"" + accName +
                            "\" with a blank at an end";
        auto* combo = qobject_cast<QComboBox*>(w);
        if (combo && combo->isEditable() && combo->lineEdit()) {
            QAccessibleInterface* text = QAccessible::queryAccessibleInterface(combo->lineEdit());
            if (!text || text->text(QAccessible::Name).trimmed().isEmpty())
                problems << Describe(windowName, w) + " has a text field without an accessible name";
        }
    }
    problems += AuditItemViews(window, windowName);
    // A label naming a control is read out with it.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->buddy() || !label->isVisibleTo(window)) continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
        const QString text = iface ? iface->text(QAccessible::Name) : label->text();
        if (text != text.trimmed())
            problems << Describe(windowName, label->buddy()) + " is named by the label \"" + text +
                            "\" with a blank at an end";
    }
    if (controls.isEmpty()) return problems;
    // The tab chain: Qt's nextInFocusChain restricted to the controls above.
    const QSet<QWidget*> wanted(controls.begin(), controls.end());
    QSet<QWidget*> seen;
    QWidget* start = controls.first();
    QWidget* w = start;
    int guard = 0;
    do {
        if (wanted.contains(w)) {
            if (seen.contains(w)) {
                problems << Describe(windowName, w) + " is visited twice by the tab chain";
                break;
            }
            seen.insert(w);
        }
        w = w->nextInFocusChain();
    } while (w && w != start && ++guard < 10000);
    for (QWidget* c : controls)
        if (!seen.contains(c)) problems << Describe(windowName, c) + " is not on the tab chain";
    return problems;
}

// Controls whose text does not fit the room the layout gave them: a button, check box, label or
// combo narrower or lower than it asks for, and not inside a scroll area (there the user scrolls
// to it). Item views and text edits scroll by themselves and are left out. Returns the problems,
// each naming the window, the control's objectName and both sizes.
inline QStringList ClippedControls(QWidget* window, const QString& windowName) {
    QStringList problems;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        QSize want;
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            // The style widens push buttons to a minimum; what must fit is the text and icon.
            const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            want = QSize(text.width() + icon + 6, text.height());
        } else if (qobject_cast<QAbstractButton*>(w))
            want = w->sizeHint();
        else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->wordWrap()) continue;
            want = label->minimumSizeHint();
        } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                   qobject_cast<QLineEdit*>(w))
            want = w->minimumSizeHint();
        else
            continue;
        // Inside a scroll area, or the inner edit of a combo or spin box (sized by its owner).
        bool scrolled = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(p) || qobject_cast<QComboBox*>(p) ||
                qobject_cast<QAbstractSpinBox*>(p))
                scrolled = true;
        if (scrolled) continue;
        if (want.width() > w->width() + 1 || want.height() > w->height() + 1)
            problems << Describe(windowName, w) + QString(" is clipped: needs %1x%2, has %3x%4")
                                                      .arg(want.width())
                                                      .arg(want.height())
                                                      .arg(w->width())
                                                      .arg(w->height());
    }
    return problems;
}

} // namespace quandrel::test
