// The wizard's pages at QT_SCALE_FACTOR=2 (set by the test's environment): they open at their
// usual size, their work area scrolls instead of cutting controls off, and they stay accessible.
#include "GuiTestSupport.h"
#include "wizard/ConvertWizard.h"
#include "wizard/schema/SchemaWizard.h"

#include <QScrollArea>
#include <QtTest>

using namespace quandrel;
using namespace quandrel::test;

class WizardScale : public QObject {
    Q_OBJECT
private slots:
    void pagesScrollAtDoubleScale() {
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
        // No database here: the pages open empty.
        auto w = NewConvertWizard(false);
        const QStringList names{"source", "target", "summary", "convert"};
        for (int i = 0; i < 4; ++i) {
            TWizardDlg* d = w->Dialogs[i];
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            auto* scroll = d->findChild<QScrollArea*>("sbWork");
            QVERIFY(scroll);
            QVERIFY(scroll->widgetResizable());
            QCOMPARE(AuditAccessibility(d, names[i]), QStringList());
            SaveScreenshot(d, "wizard-" + names[i] + "-scale2");
            d->hide();
        }
    }

    // The pages of "Import 1 File to a Schema" the same way, before any profile.
    void schemaPagesScrollAtDoubleScale() {
        TSchemaImportWizard w;
        const QStringList names{"source", "profile", "tables", "convert"};
        for (int i = 0; i < 4; ++i) {
            TWizardDlg* d = w.Pages[i];
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            auto* scroll = d->findChild<QScrollArea*>("sbWork");
            QVERIFY(scroll);
            QVERIFY(scroll->widgetResizable());
            QCOMPARE(AuditAccessibility(d, "schema " + names[i]), QStringList());
            SaveScreenshot(d, "schema-wizard-" + names[i] + "-scale2");
            d->hide();
        }
    }
};

QTEST_MAIN(WizardScale)
#include "WizardScaleTest.moc"
