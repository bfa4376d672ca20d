// The window run's main window (offscreen).
#include "mainwindow/MainForm.h"

#include <QApplication>
#include <QMdiArea>
#include <gtest/gtest.h>

TEST(MainForm, TitledQuandrelWithAnMdiArea) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "quandrel";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    quandrel::TMainForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QString("Quandrel"));
    EXPECT_NE(qobject_cast<QMdiArea*>(form.centralWidget()), nullptr);
}
