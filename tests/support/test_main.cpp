#include <QApplication>

#include <gtest/gtest.h>

// Every test program runs with a QApplication (offscreen unless the test sets a display), so
// widgets, timers and queued channel messages all work.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VelmoraQuibTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
