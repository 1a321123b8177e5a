/*
 * Sets up a Qt application, then returns what the registered test runner reports.
 */
#include "testregistry.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return pesavanti::test::runAll(argc, argv);
}
