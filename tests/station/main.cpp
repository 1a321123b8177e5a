#include "testregistry.h"

#include "platform/desktopconventions.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The windows are tested with the conventions the program runs with.
    pesavanti::installDesktopConventions(app);
    return pesavanti::test::runAll(argc, argv);
}
