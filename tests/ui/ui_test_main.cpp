/*
 * Runs the GoogleTest tests inside one offscreen QApplication.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "ui_helpers.h"

int main(int argc, char** argv)
{
    // No display is needed or used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor picks the platform plugin, so QT_QPA_PLATFORM must be set before it.
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    brindle::testing::RefuseQuestions();
    return RUN_ALL_TESTS();
}
